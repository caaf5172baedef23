#include "bus/setting_numbers.h"
#include "foundation/program_info.h"
#include "server/call_port/signalling.h"
#include "server/core/server_settings.h"

str user_agent_value() {
  str product = srv_read_registry(reg_app_ua);
  if (product.empty()) product = str("Brixa-PBX");
  return str::format("%s/%s", fmt_str(product), fmt_cstring(tellmar_version));
}
