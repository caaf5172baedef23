#include "web/plug_and_play_standin.h"

#include "db/accounts/account_actions.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "foundation/clock.h"
#include "foundation/time_text.h"

void set_plug_and_play(int32_t account, int32_t minutes, const web_session& origin) {
  if (!is_extension(account)) return;
  if (minutes < 1) {
    set_account_setting(account, str("pnp_open"), str());
    extlog_add(account, origin, str("Stop plug and play"));
    return;
  }
  const uint64_t until = now_ns() + static_cast<uint64_t>(minutes) * 60 * 1000000000ull;
  set_account_setting(account, str("pnp_open"), time_to_hex(until));
  extlog_add(account, origin, str("Open for plug and play"));
}
