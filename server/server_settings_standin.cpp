#include "server/server_settings_standin.h"

#include "db/settings/registry.h"

str srv_read_registry(int index) { return read_registry_unchecked(index); }
