#include "server/trunks/registration_metrics.h"

#include <cstdint>

#include "foundation/clock.h"

void registration_metrics::request_sent(const str& registrar_host, const str& value) {
  sent_time = clock_ns();
  registrar = registrar_host;
  if (!contact.empty() && contact != value) changed = true;
  contact = value;
}

str registration_metrics::response(int32_t status, int32_t interval) {
  return response_at(status, interval, clock_ns());
}

str registration_metrics::response_at(int32_t status, int32_t interval, uint64_t now) {
  if (sent_time == 0 || status < 200) return str();
  // A clock that went back (or a test's odd time) gives a delay of 0, not a wrap.
  const uint64_t elapsed = now > sent_time ? now - sent_time : 0;
  const uint64_t delay_ms = (elapsed + 500000) / 1000000;
  last_delay = delay_ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(delay_ms);
  sent_time = 0;
  last_status = status;
  if (status < 300) {
    delay_sum += last_delay;
    successes++;
  } else {
    failures++;
    if (status == 408) timeouts++;
    if (status == 401 || status == 407) unauthorised++;
  }
  str text;
  if (interval >= report_period) {
    text = report(true);
  } else if (period_start == 0) {
    period_start = now;
  } else {
    const uint64_t since = now > period_start ? now - period_start : 0;
    if ((since + 500000000) / 1000000000 >= static_cast<uint64_t>(report_period)) text = report(false);
  }
  if (!text.empty()) {
    period_start = now;
    changed = false;
    frg = false;
    delay_sum = successes = failures = timeouts = unauthorised = 0;
  }
  return text;
}

str registration_metrics::report(bool full) const {
  if (registrar.empty()) return str();
  str text = str::format("x-RegData: RPN=%s%s%s\r\n", fmt_str(registrar),
                         fmt_str(contact.empty() ? str() : str("RCN=") + contact),
                         fmt_str(changed ? str("RCC") : str()));
  if (full) {
    text += str("x-RegMetrics:");
    if (frg) text += str(" FRG\r\n");
    text += str::format(" RRD=%d RRS=%d\r\n", fmt_int(last_delay), fmt_int(last_status));
    return text;
  }
  const int32_t rmd = successes > 0 ? (delay_sum + successes / 2) / successes : 0;
  text += str::format("x-RegIntMetrics: RMD=%d RSC=%d", fmt_int(rmd), fmt_int(successes));
  if (rsr > 0) text += str::format(" RSR=%d", fmt_int(rsr));
  if (failures > 0) text += str::format(" RFC=%d", fmt_int(failures));
  if (timeouts > 0) text += str::format(" RFT=%d", fmt_int(timeouts));
  if (unauthorised > 0) text += str::format(" RFU=%d", fmt_int(unauthorised));
  text += str::format(" RDU=%d\r\n", fmt_int(rdu));
  return text;
}
