#include "server/server_settings_standin.h"

namespace {

str no_setting(int) { return str(); }

}  // namespace

str (*srv_settings_source)(int index) = no_setting;

str srv_read_registry(int index) { return srv_settings_source(index); }
