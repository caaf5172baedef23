#include "app/server_hooks.h"

#include <gtest/gtest.h>

#include "app/restart.h"
#include "db/accounts/domain_log_levels.h"
#include "db/data/config_backup.h"
#include "server/sip_packet_log_standin.h"

namespace {

// The lower layers reach the program only through these pointers: one left
// unset at start-up would silently skip the restart after a restore or leave
// the packet logging on old domain settings.
TEST(ServerHooks, StartUpConnectsEveryHookToItsOwner) {
  restart_after_restore = nullptr;
  forget_domain_sip_log_hook = nullptr;
  install_server_hooks();
  EXPECT_EQ(restart_after_restore, &system_restart);
  EXPECT_EQ(forget_domain_sip_log_hook, &forget_domain_sip_log_settings);
  restart_after_restore = nullptr;
  forget_domain_sip_log_hook = nullptr;
}

}  // namespace
