#include "pbx/user_macs.h"

// Empty until the index of the accounts' phones is kept here.
std::map<int32_t, resultset> user2mac;
