#include "pbx/wakeup_elements_standin.h"

#include <ctime>
#include <vector>

#include "foundation/clock.h"

namespace {

struct wakeup_element {
  uint64_t time_ms;
  int32_t account;
  str kind;
};

std::vector<wakeup_element> wakeup_elements;

}  // namespace

void add_wakeup_element(uint64_t time_ms, int32_t account, const str& kind, const str&,
                        const str&) {
  wakeup_elements.push_back({time_ms, account, kind});
}

void remove_wakeup_elements(int32_t account, const str& kind) {
  std::erase_if(wakeup_elements,
                [&](const wakeup_element& e) { return e.account == account && e.kind == kind; });
}

uint64_t next_wakeup_time(const str& time_of_day, const str& /*time_zone*/) {
  uint64_t now = now_ms();
  time_t seconds = static_cast<time_t>(now / 1000);
  struct tm local {};
  localtime_r(&seconds, &local);
  int minutes = (time_of_day.field(0, ':').to_int() - local.tm_hour) * 60 +
                (time_of_day.field(1, ':').to_int() - local.tm_min);
  if (minutes < 0) minutes += 1440;
  ms_add_seconds(now, minutes * 60);
  return now;
}

int wakeup_elements_pending(int32_t account, const str& kind) {
  int n = 0;
  for (const wakeup_element& e : wakeup_elements) {
    if (e.account == account && e.kind == kind) n++;
  }
  return n;
}
