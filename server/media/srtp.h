// SRTP and SRTCP protection of a call leg's media (RFC 3711): AES-128 in
// counter mode, HMAC-SHA1 tags of 80 or 32 bits (SRTCP always at least 80),
// the session key derivation with rate 0, the counter-block construction
// and the trial of roll-over counters on reception.
//
// A leg holds two contexts, srtp_rx for what it receives and srtp_tx for
// what it sends; each belongs to its leg and is used only with
// srv_run_mutex held. Keying expands the AES round keys and absorbs the
// HMAC key pads once, so a packet costs its keystream blocks and the SHA-1
// blocks of its tag and nothing is allocated by the in-place forms.
#pragma once

#include <cstdint>

#include "crypto/aes_ctr.h"
#include "crypto/digest.h"
#include "foundation/str.h"

// The AES-CM state of SRTP or SRTCP: the counter block, the master key and
// salt it was made from and the session keys (crypto/aes_ctr.h), and the
// HMAC-SHA1 states with the session authentication key's pads absorbed.
struct aes_cm_context {
  srtp_session_keys keys;
  sha1_context hmac_inner{};
  sha1_context hmac_outer{};
  aes_cm_context();
};

// No pending keystream and no key texts; the counter block and round keys
// keep their values.
void aes_cm_reset(aes_cm_context& state);

struct srtp_context {
  str ssrc;                // 4 bytes: the SSRC of the packets it protects itself; zeros on receive
  bool keyed = false;
  int32_t tag_length = 0;  // SRTP tag bytes: 10, 4, or 0 for none
  int32_t mki_length = 0;  // MKI bytes in the peer's SRTCP packets (receive context)
  uint32_t mki = 0;        // the peer's MKI, kept, never compared
  uint32_t roc = 0;        // roll-over counter of the leg's own stream
  uint32_t roc2 = 0;       // of the second stream under the same keys (video, relayed RTP)
  aes_cm_context rtp_cm;
  aes_cm_context rtcp_cm;

  srtp_context();
  void reset();

  // Master key 16 bytes, master salt 14, SSRC 4 (or zeros).
  void init(const str& master_key, const str& master_salt, const str& ssrc_bytes);

  // Counter block of a packet with roc (rtp_iv) or roc2 (rtp_iv2); the SSRC
  // bytes are put in by crypt_rtp.
  void rtp_iv(uint16_t sequence);
  void rtp_iv2(uint16_t sequence);

  // Send side: roc and sequence number from the 32-bit index, own SSRC.
  str protect_rtp(const str& payload, uint32_t index);
  void protect_rtp(uint8_t* payload, int32_t length, uint32_t index);
  // The payload XOR keystream from the counter block rtp_iv/rtp_iv2 made,
  // with that SSRC; both directions.
  str crypt_rtp(const str& payload, const str& ssrc_bytes);
  void crypt_rtp(uint8_t* payload, int32_t length, const uint8_t* ssrc_bytes);

  // Tag of a whole packet (header and encrypted payload) with roc or roc2;
  // empty when tag_length is 0.
  str rtp_tag(const str& packet);
  str rtp_tag2(const str& packet);
  // tag_length bytes into out.
  void rtp_tag(const uint8_t* packet, int32_t length, uint32_t counter, uint8_t* out);

  // Whether the tag matches with roc + delta (roc2 + delta); delta 255
  // stands for counter 0. A match makes that counter roc (roc2).
  bool check_rtp_tag(const str& packet, const str& tag, int32_t delta);
  bool check_rtp_tag2(const str& packet, const str& tag, int32_t delta);
  bool check_rtp_tag(const uint8_t* packet, int32_t length, const uint8_t* tag, int32_t delta);

  // RTCP body (after the first 8 bytes) with the 31-bit SRTCP index, with
  // the own SSRC or the received packet's.
  str protect_rtcp(const str& body, uint32_t index);
  str crypt_rtcp(const str& body, uint32_t index, const str& ssrc_bytes);
  void crypt_rtcp(uint8_t* body, int32_t length, uint32_t index, const uint8_t* ssrc_bytes);

  // SRTCP tag: max(tag_length, 10) bytes.
  int32_t rtcp_tag_length() const { return tag_length > 10 ? tag_length : 10; }
  // Appends the tag to a packet that ends with its E-flag/index word.
  void add_rtcp_tag(str& packet);
  // Whether the packet's last tag bytes match the tag over the packet
  // without them and without the MKI in front of them.
  bool check_rtcp_tag(const str& packet);
  bool check_rtcp_tag(const uint8_t* packet, int32_t length);

 private:
  void counter_block(uint16_t sequence, uint32_t counter);
  bool check_rtp_tag_with(const uint8_t* packet, int32_t length, const uint8_t* tag, int32_t delta, uint32_t& counter);
};

// The roll-over deltas the receiver tries, in order (255: counter 0).
extern const int32_t srtp_roc_trials[6];
