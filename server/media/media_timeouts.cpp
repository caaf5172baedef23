// The watchdogs of a call leg: the RTP time-out with its session audit, the
// maximum call duration, and the hang-up that sheds load when the media
// CPU runs over its limit. The timers run on the SIP timer queue, so the
// callbacks run on the SIP timer thread under srv_run_mutex.
#include "server/media/media_timeouts.h"

#include <string>

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_log.h"
#include "server/call_port/port_table.h"
#include "server/core/call_events.h"

namespace {

constexpr uint64_t ns_per_second = 1000000000ull;

str preemption(const char* cause) { return str::format("Preemption;cause=3;text=\"%s\"", fmt_cstring(cause)); }

void leg_log(const call_port& port, int category, int level, const str& text) {
  if (port_should_log(category, level, port.domain_id)) port_log(category, level, port.domain_id, text);
}

void global_log(int level, const str& text) {
  if (should_log(log_cat_media, level)) log_add_message_global(log_cat_media, level, 0, text, empty_str);
}

void arm_rtp_hangup(call_port& port, int64_t delay_ns) {
  port.rtp_timeout_timer.callback(sip_timer_queue, delay_ns, callback_argument(&rtp_hangup, port.port_index));
}

// The user part (or number) of a party's URI.
str party_user(name_addr& party) { return party.get_uri().user_or_number(); }

// The decimal text plus one, carrying as far as needed ("99" gives "100").
str increment_decimal(const str& text) {
  std::string digits(text.bytes(), static_cast<size_t>(text.length()));
  int i = static_cast<int>(digits.size()) - 1;
  for (; i >= 0; --i) {
    if (digits[i] < '0' || digits[i] > '9') break;
    if (digits[i] < '9') {
      ++digits[i];
      return str(digits.data(), static_cast<int32_t>(digits.size()));
    }
    digits[i] = '0';
  }
  digits.insert(static_cast<size_t>(i + 1), 1, '1');
  return str(digits.data(), static_cast<int32_t>(digits.size()));
}

// Time left before the leg counts as silent; 0 or less when it does.
int64_t remaining_ns(const call_port& port, uint64_t now) {
  const int64_t window = static_cast<int64_t>(port.rtp_timeout) * static_cast<int64_t>(ns_per_second);
  int64_t remaining = 0;
  if (port.last_media_time != 0) remaining = static_cast<int64_t>(port.last_media_time) + window - static_cast<int64_t>(now);
  if (remaining < 1 && port.last_passthrough_time != 0)
    remaining = static_cast<int64_t>(port.last_passthrough_time) + window - static_cast<int64_t>(now);
  return remaining;
}

void start_session_audit(call_port& port) {
  port.audit_pending = true;
  leg_log(port, log_cat_sip, 7,
          str::format("Port %d: Performing session audit because of media timeout", fmt_int(port.port_index)));
  port.local_sdp.session_version = increment_decimal(port.local_sdp.session_version);
  sip_message info(str("INFO"), port.local_party, port.remote_party, port.call_id, str("INFO"));
  port.send_request(info);
  arm_rtp_hangup(port, static_cast<int64_t>(port.rtp_timeout) * static_cast<int64_t>(ns_per_second));
}

}  // namespace

str increment_session_version(const str& text) { return increment_decimal(text); }

void call_port::set_rtp_timeout(int32_t seconds) {
  srv_run_mutex.must_own("set_rtp_timeout", 1);
  // A detected hang-up tone has its own short timer, which must not move.
  if (tone_detector.tone_detected) return;
  rtp_timeout = seconds;
  arm_rtp_hangup(*this, static_cast<int64_t>(seconds) * static_cast<int64_t>(ns_per_second));
}

void set_max_duration(call_port& port, int32_t seconds) {
  if (seconds > 0) set_abs_timeout(port, static_cast<uint32_t>(seconds), str("Maximum call duration"));
}

void set_abs_timeout(call_port& port, uint32_t seconds, const str& reason) {
  port.abs_reason = reason;
  port.abs_timer.callback(sip_timer_queue, static_cast<int64_t>(seconds) * static_cast<int64_t>(ns_per_second),
                          callback_argument(&abs_hangup, port.port_index));
}

void rtp_hangup(int32_t index) {
  call_port* leg = call_port_at(index);
  if (leg == nullptr) {
    global_log(2, str::format("Port %d: Call for RTP timeout not found", fmt_int(index)));
    return;
  }
  call_port& port = *leg;
  if (port.end_reason.equals_cstring("forced_cleanup")) {
    out_hangup(index, str("timeout"), str());
    call_port::erase_call_port(index);
    leg_log(port, log_cat_media, 5, str::format("Port %d: Port was erased forcefully", fmt_int(index)));
    return;
  }
  const int64_t remaining = remaining_ns(port, now_ns());
  if (remaining > 0) {
    arm_rtp_hangup(port, remaining);
    leg_log(port, log_cat_media, 8, str::format("Port %d: Media activity audit", fmt_int(index)));
    return;
  }
  if (port.tone_detector.tone_detected) {
    port.reason_header = preemption("Busy Tone");
    if (port_should_log(log_cat_media, 5, port.domain_id))
      port_log(log_cat_media, 5, port.domain_id,
               str::format("Port %d: Hangup tone detected on call from %s to %s", fmt_int(index),
                           fmt_str(party_user(port.local_party)), fmt_str(party_user(port.remote_party))));
    port.send_hangup(str("busy"));
    port.sending = false;
    return;
  }
  if (!port.media_watch || port.connect_time == 0) return;
  if (!port.t38.idle() && !port.t38.pages_left()) {
    leg_log(port, log_cat_media, 4,
            str::format("Port %d: Looks like a fax call. Need not generate the RTP hangup email for this...",
                        fmt_int(index)));
    port.send_hangup(str());
    port.sending = false;
    return;
  }
  if (port.tx_packets == 0) {
    port.reason_header = preemption("No Media");
    leg_log(port, log_cat_media, 5, str::format("Port %d: Unconnected call", fmt_int(index)));
    port.send_hangup(str("oneway"));
    port.sending = false;
    return;
  }
  if (!port.audit_pending) start_session_audit(port);
}

void abs_hangup(int32_t index) {
  call_port* leg = call_port_at(index);
  if (leg == nullptr) {
    global_log(2, str::format("Maximum call duration: Call %d not found", fmt_int(index)));
    return;
  }
  leg_log(*leg, log_cat_media, 5,
          str::format("Port %d: %s on %s", fmt_int(index), fmt_str(leg->abs_reason), fmt_str(leg->call_id)));
  leg->reason_header = preemption("Maximum Call Duration");
  leg->state_code = 580;
  leg->send_hangup(str("duration"));
}

void call_port::resource_hangup(int32_t index, int32_t load_percent, int32_t limit, int32_t calls) {
  call_port* leg = call_port_at(index);
  if (leg == nullptr) {
    global_log(2, str::format("Resouce Exhaustion: Call %d not found", fmt_int(index)));
    return;
  }
  leg_log(*leg, log_cat_media, 5,
          str::format("Port %d: %s on %s", fmt_int(index), fmt_str(leg->abs_reason), fmt_str(leg->call_id)));
  leg->reason_header = preemption("Resouce Exhaustion");
  leg->send_hangup(str("resource"));
  leg_log(*leg, log_cat_media, 1,
          str::format("Port %d: Dropping call with media CPU usage %d, threshold %d, last_numcalls %d",
                      fmt_int(index), fmt_int(load_percent), fmt_int(limit), fmt_int(calls)));
  leg->sending = false;
}
