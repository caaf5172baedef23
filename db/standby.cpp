#include "db/standby.h"

namespace {

bool no_standby() { return false; }

}  // namespace

bool (*is_passive_standby)() = no_standby;
