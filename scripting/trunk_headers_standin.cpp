#include "scripting/trunk_headers_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"

void (*trunk_headers_script_hook)(int32_t trunk, std::map<str, str>& headers) = nullptr;

bool js_trunk_headers(int32_t trunk, int32_t, int32_t, bool, const str&, const str&, const str&, const str&,
                      std::map<str, str>& headers) {
  if (trunks.get(trunk, col_trunks_code).empty()) return false;
  if (trunk_headers_script_hook) trunk_headers_script_hook(trunk, headers);
  return true;
}
