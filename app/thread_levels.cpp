#include "app/thread_levels.h"

#include <vector>

#include "app/threads.h"
#include "db/registry.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/net_info.h"
#include "foundation/str_util.h"

namespace {

constexpr int setting_thread_level = 376;

}  // namespace

void set_thread_levels(const str& text) {
  uint32_t ctrl = 0, srv = 0, log = 0, pool = 0, ip = 0;
  for (const str& word : split_to_vector(text, ' ')) {
    int32_t eq = word.find_char('=');
    str name = eq < 0 ? word : word.left(eq);
    uint32_t level = eq < 0 ? 0 : static_cast<uint32_t>(word.substr_from(eq + 1).to_int());
    if (name.equals_cstring("ctrl"))
      ctrl = level;
    else if (name.equals_cstring("srv"))
      srv = level;
    else if (name.equals_cstring("log"))
      log = level;
    else if (name.equals_cstring("str"))
      pool = level;
    else if (name.equals_cstring("ip"))
      ip = level;
    // "bw" and "tls" are known words without a mutex of their own here;
    // anything else is ignored as well.
  }
  ctrl_run_mutex.set_check_level(ctrl);
  srv_run_mutex.set_check_level(srv);
  log_mutex.set_check_level(log);
  str::set_thread_level(pool);
  net_info_mutex.set_check_level(ip);
}

void start_threads() {
  if (should_log(log_cat_general, 5))
    log_add_message_global(log_cat_general, 5, 0, str("Starting threads"), empty_str);
  str::set_thread_level(0);
  ctrl_run_mutex.set_name("ctrl_run_mutex");
  srv_run_mutex.set_name("srv_run_mutex");
  set_thread_levels(registry_value(setting_thread_level));
  single_threaded = false;
}
