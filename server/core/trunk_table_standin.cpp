#include "server/core/trunk_table_standin.h"

std::map<str, trunk> trunk_table;
