#include "provisioning/provisioning_history_standin.h"

std::map<int32_t, std::map<int32_t, int>> provisioning_history;
