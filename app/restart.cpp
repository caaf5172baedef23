// The restart, in its fixed order: calls first (both sides), then the data,
// then the ports, then the announcement.
#include "app/restart.h"

#include <vector>

#include "bus/down_queue.h"
#include "db/database_load_standin.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "mail/notification_standin.h"
#include "pbx/call_object.h"
#include "pbx/co_lines.h"
#include "server/listeners_standin.h"
#include "system/startup_standin.h"

namespace {

constexpr int setting_email_restart_system = 49;

}  // namespace

void system_restart() {
  std::vector<int32_t> old_legs;
  for (int32_t id = legs.first(); id != 0; id = legs.next(id)) old_legs.push_back(id);
  legs.clear();
  cobjs.clear();
  clear_cobj_timeouts();
  for (int32_t id : old_legs) release_leg_co_lines(id);
  post_reset();
  load_failover();
  load_database();
  http_set_port();
  open_tftp_sockets();
  open_sip_udp_sockets();
  send_system_notification(-1, setting_email_restart_system, str("Restart"), str("System restart"), str());
  if (should_log(log_cat_general, 0))
    log_add_message_global(log_cat_general, 0, 0, str("Restart"), empty_str);
}
