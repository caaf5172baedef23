// Feeds arbitrary bytes to the settings file reader, then checks that the
// settings it left behind are written as a file that reads back.
#include <cstdint>
#include <cstdlib>

#include "app/hooks.h"
#include "db/settings/registry.h"
#include "db/settings/settings_file.h"
#include "db/settings/settings_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    // Secret settings are encrypted under the key the settings themselves give.
    install_hooks();
    init_registry();
    return true;
  }();
  (void)ready;
  set_registry_value(reg_random, str("AAECAwQFBgcICQoLDA0ODw=="));
  load_settings_text(str(reinterpret_cast<const char*>(data), static_cast<int32_t>(size)));
  if (!load_settings_text(settings_file_text())) abort();
  return 0;
}
