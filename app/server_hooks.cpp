#include "app/server_hooks.h"

#include "app/restart.h"
#include "db/accounts/domain_log_levels.h"
#include "db/data/config_backup.h"
#include "server/sip_packet_log_standin.h"

void install_server_hooks() {
  restart_after_restore = system_restart;
  forget_domain_sip_log_hook = forget_domain_sip_log_settings;
}
