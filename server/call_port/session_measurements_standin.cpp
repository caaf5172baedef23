#include "server/call_port/call_port.h"

void call_port::reset_session_metrics() {
  invite_time = 0;
  post_dial_delay = -1;
  bye_time = 0;
  disconnect_delay_ms = -1;
  progress_state = str();
  disconnect_reason_code = str();
  trunk_fail_count = -1;
}

str call_port::vq_session_report() const { return str(); }
