// Feeds arbitrary text to the setting-name lookup (names come from web and
// REST forms, scripts and the settings file) and, as the codec preference,
// to the codec list read back normalised. Nothing may crash; a name found
// must equal the catalogue's name but for ASCII case, and the normalised
// list holds no empty entry.
#include <cstdint>
#include <cstdlib>

#include "db/settings/registry.h"
#include "foundation/str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str text = str::str_bytes(data, static_cast<int32_t>(size));
  int index = find_registry_index(text);
  if (index != registry_no_index && !get_registry_name(index).equals_nocase(text)) abort();
  if (index < 0 || index > registry_no_index) abort();
  set_registry_value(reg_codec_preference, text);
  str list = ctrl_read_registry(reg_codec_preference);
  if (!list.empty() && (list.at(0) == ' ' || list.at(list.length() - 1) == ' ' || list.find(str("  ")) >= 0))
    abort();
  return 0;
}
