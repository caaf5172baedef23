// A libsrtp2 session of the reference side of the SRTP benchmarks:
// AES_CM_128_HMAC_SHA1_80 for SRTP and SRTCP under one 30-byte master key
// and salt, any SSRC in the given direction, repeated sends allowed so that
// a benchmark may protect the same packet again. Benchmark programs only.
#pragma once

#include <srtp2/srtp.h>

#include <cstring>

inline srtp_t libsrtp_session(uint8_t* master, bool outbound) {
  srtp_policy_t policy;
  std::memset(&policy, 0, sizeof policy);
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
  policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
  policy.key = master;
  policy.window_size = 1024;
  policy.allow_repeat_tx = 1;
  srtp_t s = nullptr;
  srtp_create(&s, &policy);
  return s;
}
