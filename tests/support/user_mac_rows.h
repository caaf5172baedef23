// The account's MAC rows as a value, for checks in one expression.
#pragma once

#include <cstdint>

#include "pbx/user_macs.h"

inline resultset user_mac_rows(uint32_t account) {
  resultset rows;
  get_user_macs(account, rows);
  return rows;
}
