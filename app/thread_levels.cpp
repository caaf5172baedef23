#include "app/thread_levels.h"

#include <pthread.h>

#include <cstdio>
#include <vector>

#include "app/startup.h"
#include "app/threads.h"
#include "db/settings/registry.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/net_info.h"
#include "foundation/str_util.h"
#include "server/media_files.h"

namespace {

bool create_platform_thread(thread_entry entry) {
  pthread_t thread;
  return pthread_create(&thread, nullptr, entry, nullptr) == 0;
}

struct thread_start {
  const char* name;  // for the failure line
  thread_entry entry;
};

const thread_start thread_starts[] = {
    {"media", rtp_thread_main},         {"SIP DNS", sip_thread_main},
    {"SIP timer", sip_timer_thread_main}, {"callback", cthread_func},
    {"logging", logging_thread_main},   {"file writer", file_writer_thread},
};

}  // namespace

bool (*create_thread)(thread_entry entry) = create_platform_thread;

void set_thread_levels(const str& text) {
  if (!single_threaded) return;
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
  net_info_mutex.set_check_level(ip);
  str::set_thread_level(pool);
}

void apply_thread_levels(const str& text) { set_thread_levels(text); }

void start_threads() {
  if (should_log(log_cat_general, 5))
    log_add_message_global(log_cat_general, 5, 0, str("Starting threads"), empty_str);
  str::set_thread_level(0);
  ctrl_run_mutex.set_name("ctrl_run_mutex");
  srv_run_mutex.set_name("srv_run_mutex");
  apply_thread_levels(ctrl_read_registry(reg_thread_level));
  single_threaded = false;
  for (const thread_start& start : thread_starts) {
    if (create_thread(start.entry)) continue;
    fprintf(stderr, "Could not start the %s thread\n", start.name);
    fflush(stderr);
    // Other threads may already run: leave without the exit handlers.
    end_process_now(1);
  }
}
