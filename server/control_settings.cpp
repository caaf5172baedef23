#include "server/control_settings.h"

namespace {

str no_setting(int) { return str(); }

}  // namespace

str (*read_listener_setting)(int index) = no_setting;
