// SRTP keys of a call leg (RFC 3711): the leg's master key material applied
// to its receive and send contexts, only when it (or, for sending, the
// SSRC) changed, so that repeated calls keep the running counters; and the
// clear of both. Key material never reaches the log.
//
// Written once for any leg type with the fields and operations used here,
// so that it is tested on a double of the leg; the call_port members apply
// it. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "foundation/str_util.h"
#include "server/call_port/leg_log.h"

namespace srtp_key_steps {

constexpr int32_t key_bytes = 16;   // master key
constexpr int32_t salt_bytes = 14;  // master salt
inline const char* const hidden_key = "********";

inline uint32_t ssrc_value(const str& ssrc) {
  uint32_t v = 0;
  for (int32_t i = 0; i < 4; i++) v = (v << 8) | ssrc.at(i);
  return v;
}

// Eight lower-case hex digits of a 4-byte SSRC.
inline str ssrc_text(const str& ssrc) { return uint_to_hex_text(ssrc_value(ssrc), 8).to_lower(); }

}  // namespace srtp_key_steps

// The receive context, keyed with the peer's key and a zero SSRC (the
// SSRC of a received packet comes with the packet).
template <class Leg>
void rekey_srtp_rx_on(Leg& leg) {
  using namespace srtp_key_steps;
  if (leg.srtp_rx_key == leg.srtp_rx_key_used) return;
  leg.srtp_rx_key_used = leg.srtp_rx_key;
  log_leg(log_cat_media, 7, leg.domain_id, [&] {
    return str::format("Port %d: SRTP rx keys: %s %s", fmt_int(leg.port_index), fmt_cstring(hidden_key),
                       fmt_cstring("00000000"));
  });
  leg.srtp_rx.init(leg.srtp_rx_key.left(key_bytes), leg.srtp_rx_key.substr(key_bytes, salt_bytes),
                   str("\0\0\0\0", 4));
}

template <class Leg>
void rekey_srtp_tx_on(Leg& leg) {
  using namespace srtp_key_steps;
  if (leg.srtp_tx_key == leg.srtp_tx_key_used && leg.local_ssrc == leg.srtp_tx_ssrc_used) return;
  leg.srtp_tx_key_used = leg.srtp_tx_key;
  leg.srtp_tx_ssrc_used = leg.local_ssrc;
  log_leg(log_cat_media, 7, leg.domain_id, [&] {
    return str::format("Port %d: SRTP tx keys: %s %s", fmt_int(leg.port_index), fmt_cstring(hidden_key),
                       fmt_str(ssrc_text(leg.local_ssrc)));
  });
  leg.srtp_tx.init(leg.srtp_tx_key.left(key_bytes), leg.srtp_tx_key.substr(key_bytes, salt_bytes), leg.local_ssrc);
}

// SRTP off for the leg: no keys, no suite for the a=crypto line, both
// contexts back to unkeyed, so that even the same keys apply again later.
template <class Leg>
void clear_srtp_on(Leg& leg) {
  log_leg(log_cat_media, 1, leg.domain_id, [&] { return str::format("%d: Clear SRTP", fmt_int(leg.port_index)); });
  leg.srtp_tx_key = str();
  leg.srtp_rx_key = str();
  leg.srtp_rx.reset();
  leg.srtp_tx.reset();
  leg.srtp_suite = str();
  leg.srtp_rx_key_used = str();
  leg.srtp_tx_key_used = str();
  leg.srtp_tx_ssrc_used = str();
}
