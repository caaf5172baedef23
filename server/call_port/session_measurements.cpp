// Set-up and disconnect measurements of a leg for its session report.
#include "server/call_port/session_measurements.h"

#include "foundation/clock.h"
#include "server/call_port/call_port.h"

void call_port::reset_session_metrics() {
  invite_time = 0;
  progress_state.clear();
  post_dial_delay = -1;
  trunk_fail_count = -1;
  bye_time = 0;
  disconnect_delay_ms = -1;
  disconnect_reason_code.clear();
}

void call_port::measure_disconnect_delay() {
  if (bye_time != 0) disconnect_delay_ms = static_cast<int32_t>((now_ns() - bye_time + 500000) / 1000000);
}

str call_port::session_setup_metrics() const {
  return session_setup_items(incoming, progress_state, post_dial_delay, trunk_fail_count);
}

str call_port::session_end_metrics() const {
  return session_end_items(end_reason, disconnect_delay_ms, disconnect_reason_code);
}

str call_port::get_end_reason() const { return end_reason; }
