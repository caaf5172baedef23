// The restart, in its fixed order: calls first (both sides), then the data,
// then the ports, then the announcement.
#include "app/restart.h"

#include "bus/post_maintenance.h"
#include "db/data/database_load.h"
#include "db/settings/registry.h"
#include "foundation/log.h"
#include "mail/notification_standin.h"
#include "server/listeners.h"
#include "system/startup_standin.h"

void system_restart() {
  discard_call_state();
  post_reset();
  load_failover();
  load_database();
  http_set_port();
  open_tftp_sockets();
  open_sip_udp_sockets();
  send_system_notification(-1, reg_email_restart_system, str("Restart"), str("System restart"), str());
  if (should_log(log_cat_general, 0))
    log_add_message_global(log_cat_general, 0, 0, str("Restart"), empty_str);
}
