// SRTP and SRTCP protection of one direction of a call leg (RFC 3711):
// AES-CM with 128-bit keys and HMAC-SHA1 tags of 80 or 32 bits. A leg holds
// one context for what it receives and one for what it sends; both belong
// to the leg and are used under srv_run_mutex only.
#pragma once

#include <cstdint>

#include "crypto/aes_ctr.h"
#include "foundation/str.h"

struct srtp_context {
  str ssrc;                 // 4 bytes: the send context's own SSRC; zeros on the receive side
  bool keyed = false;
  int32_t tag_length = 0;   // SRTP tag bytes: 10, 4, or 0 for none
  int32_t mki_length = 0;   // MKI bytes on the peer's SRTCP packets (receive side)
  uint32_t mki = 0;         // the peer's MKI, kept but never compared
  uint32_t roc = 0;         // roll-over counter of the leg's own stream
  uint32_t roc2 = 0;        // of a second stream under the same keys (video, relayed RTP)
  srtp_session_keys rtp_cm;   // SRTP cipher state and session keys
  srtp_session_keys rtcp_cm;  // SRTCP cipher state and session keys
};
