#include "server/call_port/responses_standin.h"

#include "bus/setting_numbers.h"
#include "foundation/program_info.h"
#include "server/core/server_settings.h"

str user_agent_value() {
  const str configured = srv_read_registry(reg_app_ua);
  if (!configured.empty()) return str::format("%s/%s", fmt_str(configured), fmt_str(str(tellmar_version)));
  return str::format("Brixa-PBX/%s", fmt_str(str(tellmar_version)));
}
