#include "bus/post_setting_standin.h"

#include "bus/down_queue_standin.h"
#include "foundation/mutex.h"

namespace {

void post_text(const str& message) {
  down_queue_mutex.lock("post_setting", 1);
  down_queue.push_back(message);
  down_queue_mutex.unlock("post_setting", 2);
}

}  // namespace

void post_setting(const str& name, const str& value) {
  str message = str::format("60\t%s\t%s", fmt_str(name), fmt_str(value));
  post_text(message);
}

void post_domain_log_level(int32_t domain, const str& text) {
  str message = str::format("77\t%d\t%s", fmt_int(domain), fmt_str(text));
  post_text(message);
}
