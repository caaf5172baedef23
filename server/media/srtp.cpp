#include "server/media/srtp.h"

#include <cstring>

namespace {

constexpr int32_t hmac_block = 64;
constexpr int32_t sha1_length = 20;

uint8_t* bytes_of(str& s) { return reinterpret_cast<uint8_t*>(s.writable_data()); }
const uint8_t* bytes_of(const str& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

void store_be32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The session salt as the counter blocks use it: 14 bytes, missing ones 0.
void salt_bytes(const aes_cm_context& state, uint8_t salt[16]) {
  memset(salt, 0, 16);
  const str& s = state.keys.cm.salt;
  memcpy(salt, s.data(), static_cast<size_t>(s.length() < 14 ? s.length() : 14));
}

void absorb_pad(sha1_context& ctx, const str& key, uint8_t pad) {
  uint8_t block[hmac_block];
  memset(block, pad, sizeof block);
  for (int32_t i = 0; i < key.length() && i < hmac_block; i++) block[i] ^= static_cast<uint8_t>(key.at(i));
  sha1_init(ctx);
  sha1_update(ctx, block, hmac_block);
  memset(block, 0, sizeof block);
}

void key_state(aes_cm_context& state, const str& master_key, const str& master_salt, bool rtcp) {
  aes_cm_set_key(state.keys.cm, master_key, master_salt);
  if (rtcp)
    srtcp_derive_keys(state.keys, master_salt);
  else
    srtp_derive_keys(state.keys, master_salt);
  absorb_pad(state.hmac_inner, state.keys.session_auth_key, 0x36);
  absorb_pad(state.hmac_outer, state.keys.session_auth_key, 0x5c);
}

// HMAC-SHA1 over the parts, from the absorbed pads.
void hmac(const aes_cm_context& state, const uint8_t* a, int32_t a_length, const uint8_t* b, int32_t b_length,
          uint8_t out[sha1_length]) {
  sha1_context inner = state.hmac_inner;
  sha1_update(inner, a, static_cast<uint32_t>(a_length));
  if (b_length > 0) sha1_update(inner, b, static_cast<uint32_t>(b_length));
  uint8_t digest[sha1_length];
  sha1_final(inner, digest);
  sha1_context outer = state.hmac_outer;
  sha1_update(outer, digest, sha1_length);
  sha1_final(outer, out);
}

// Comparison whose time does not tell where the tags differ.
bool same_bytes(const uint8_t* a, const uint8_t* b, int32_t n) {
  uint8_t diff = 0;
  for (int32_t i = 0; i < n; i++) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

uint32_t counter_with(uint32_t counter, int32_t delta) {
  return delta == 255 ? 0 : counter + static_cast<uint32_t>(delta);
}

}  // namespace

const int32_t srtp_roc_trials[6] = {0, 1, -1, 2, 3, 255};

aes_cm_context::aes_cm_context() { aes_cm_reset(*this); }

void aes_cm_reset(aes_cm_context& state) {
  state.keys.cm.position = 0;
  state.keys.cm.key.clear();
  state.keys.cm.salt.clear();
  state.keys.session_key.clear();
  state.keys.session_auth_key.clear();
  state.keys.session_salt.clear();
  // The pads are made of the authentication key: they go with it.
  memset(&state.hmac_inner, 0, sizeof state.hmac_inner);
  memset(&state.hmac_outer, 0, sizeof state.hmac_outer);
}

srtp_context::srtp_context() { reset(); }

void srtp_context::reset() {
  ssrc.clear();
  keyed = false;
  tag_length = 0;
  mki_length = 0;
  mki = 0;
  roc = 0;
  aes_cm_reset(rtp_cm);
  aes_cm_reset(rtcp_cm);
}

void srtp_context::init(const str& master_key, const str& master_salt, const str& ssrc_bytes) {
  ssrc = ssrc_bytes;
  keyed = true;
  roc = roc2 = 0;
  key_state(rtp_cm, master_key, master_salt, false);
  key_state(rtcp_cm, master_key, master_salt, true);
}

void srtp_context::counter_block(uint16_t sequence, uint32_t counter) {
  uint8_t salt[16];
  salt_bytes(rtp_cm, salt);
  uint8_t* block = rtp_cm.keys.cm.counter;
  memcpy(block, salt, 4);
  uint8_t c[4];
  store_be32(c, counter);
  for (int i = 0; i < 4; i++) block[8 + i] = salt[8 + i] ^ c[i];
  block[12] = salt[12] ^ static_cast<uint8_t>(sequence >> 8);
  block[13] = salt[13] ^ static_cast<uint8_t>(sequence);
  block[14] = block[15] = 0;
}

void srtp_context::rtp_iv(uint16_t sequence) { counter_block(sequence, roc); }

void srtp_context::rtp_iv2(uint16_t sequence) { counter_block(sequence, roc2); }

void srtp_context::crypt_rtp(uint8_t* payload, int32_t length, const uint8_t* ssrc_bytes) {
  uint8_t salt[16];
  salt_bytes(rtp_cm, salt);
  uint8_t* block = rtp_cm.keys.cm.counter;
  for (int i = 0; i < 4; i++) block[4 + i] = salt[4 + i] ^ ssrc_bytes[i];
  aes_cm_xor(rtp_cm.keys.cm, payload, length);
}

str srtp_context::crypt_rtp(const str& payload, const str& ssrc_bytes) {
  if (payload.empty()) return str();
  uint8_t s[4] = {};
  memcpy(s, ssrc_bytes.data(), static_cast<size_t>(ssrc_bytes.length() < 4 ? ssrc_bytes.length() : 4));
  str out(payload.data(), payload.length());
  crypt_rtp(bytes_of(out), out.length(), s);
  return out;
}

void srtp_context::protect_rtp(uint8_t* payload, int32_t length, uint32_t index) {
  roc = index >> 16;
  rtp_iv(static_cast<uint16_t>(index));
  uint8_t s[4] = {};
  memcpy(s, ssrc.data(), static_cast<size_t>(ssrc.length() < 4 ? ssrc.length() : 4));
  crypt_rtp(payload, length, s);
}

str srtp_context::protect_rtp(const str& payload, uint32_t index) {
  str out(payload.data(), payload.length());
  if (out.empty()) {
    roc = index >> 16;
    return out;
  }
  protect_rtp(bytes_of(out), out.length(), index);
  return out;
}

void srtp_context::rtp_tag(const uint8_t* packet, int32_t length, uint32_t counter, uint8_t* out) {
  uint8_t c[4];
  store_be32(c, counter);
  uint8_t full[sha1_length];
  hmac(rtp_cm, packet, length, c, 4, full);
  memcpy(out, full, static_cast<size_t>(tag_length > sha1_length ? sha1_length : tag_length));
}

str srtp_context::rtp_tag(const str& packet) {
  if (tag_length <= 0) return str();
  uint8_t tag[sha1_length];
  rtp_tag(bytes_of(packet), packet.length(), roc, tag);
  return str(tag, tag_length > sha1_length ? sha1_length : tag_length);
}

str srtp_context::rtp_tag2(const str& packet) {
  if (tag_length <= 0) return str();
  uint8_t tag[sha1_length];
  rtp_tag(bytes_of(packet), packet.length(), roc2, tag);
  return str(tag, tag_length > sha1_length ? sha1_length : tag_length);
}

bool srtp_context::check_rtp_tag_with(const uint8_t* packet, int32_t length, const uint8_t* tag, int32_t delta,
                                      uint32_t& counter) {
  const int32_t n = tag_length > sha1_length ? sha1_length : tag_length;
  if (n <= 0) return false;
  const uint32_t trial = counter_with(counter, delta);
  uint8_t expected[sha1_length];
  rtp_tag(packet, length, trial, expected);
  if (!same_bytes(expected, tag, n)) return false;
  counter = trial;
  return true;
}

bool srtp_context::check_rtp_tag(const uint8_t* packet, int32_t length, const uint8_t* tag, int32_t delta) {
  return check_rtp_tag_with(packet, length, tag, delta, roc);
}

bool srtp_context::check_rtp_tag(const str& packet, const str& tag, int32_t delta) {
  if (tag.length() < tag_length) return false;
  return check_rtp_tag_with(bytes_of(packet), packet.length(), bytes_of(tag), delta, roc);
}

bool srtp_context::check_rtp_tag2(const str& packet, const str& tag, int32_t delta) {
  if (tag.length() < tag_length) return false;
  return check_rtp_tag_with(bytes_of(packet), packet.length(), bytes_of(tag), delta, roc2);
}

void srtp_context::crypt_rtcp(uint8_t* body, int32_t length, uint32_t index, const uint8_t* ssrc_bytes) {
  uint8_t salt[16];
  salt_bytes(rtcp_cm, salt);
  uint8_t* block = rtcp_cm.keys.cm.counter;
  memcpy(block, salt, 16);
  for (int i = 0; i < 4; i++) block[4 + i] ^= ssrc_bytes[i];
  uint8_t x[4];
  store_be32(x, index & 0x7fffffff);
  for (int i = 0; i < 4; i++) block[10 + i] ^= x[i];
  block[14] = block[15] = 0;
  aes_cm_xor(rtcp_cm.keys.cm, body, length);
}

str srtp_context::crypt_rtcp(const str& body, uint32_t index, const str& ssrc_bytes) {
  if (body.empty()) return str();
  uint8_t s[4] = {};
  memcpy(s, ssrc_bytes.data(), static_cast<size_t>(ssrc_bytes.length() < 4 ? ssrc_bytes.length() : 4));
  str out(body.data(), body.length());
  crypt_rtcp(bytes_of(out), out.length(), index, s);
  return out;
}

str srtp_context::protect_rtcp(const str& body, uint32_t index) { return crypt_rtcp(body, index, ssrc); }

void srtp_context::add_rtcp_tag(str& packet) {
  uint8_t tag[sha1_length];
  hmac(rtcp_cm, bytes_of(packet), packet.length(), nullptr, 0, tag);
  packet.append_bytes(tag, rtcp_tag_length() > sha1_length ? sha1_length : rtcp_tag_length());
}

bool srtp_context::check_rtcp_tag(const uint8_t* packet, int32_t length) {
  const int32_t n = rtcp_tag_length() > sha1_length ? sha1_length : rtcp_tag_length();
  const int32_t mki_bytes = mki_length > 0 ? mki_length : 0;
  // At least the header, the sender SSRC and the E-flag/index word.
  const int32_t covered = length - n - mki_bytes;
  if (covered < 12) return false;
  uint8_t tag[sha1_length];
  hmac(rtcp_cm, packet, covered, nullptr, 0, tag);
  return same_bytes(tag, packet + length - n, n);
}

bool srtp_context::check_rtcp_tag(const str& packet) { return check_rtcp_tag(bytes_of(packet), packet.length()); }
