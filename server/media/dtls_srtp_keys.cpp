// The SRTP keys a browser leg's DTLS-SRTP handshake exported (RFC 5764
// section 4.2), installed into the leg's two contexts.
//
// The keying material is 60 bytes: client write key (16), server write key
// (16), client write salt (14), server write salt (14). Only the two
// profiles the contexts can run are taken, SRTP_AES128_CM_HMAC_SHA1_80 (1)
// and SRTP_AES128_CM_HMAC_SHA1_32 (2), and only with exactly 60 bytes: any
// other profile or length would key the leg with wrong or truncated keys,
// so nothing is installed and the refusal is logged.
//
// SIP timer thread (the handler of kind 26), srv_run_mutex held.
#include "foundation/profiler.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_log.h"

namespace {

constexpr int32_t material_length = 60;
constexpr int32_t key_length = 16;
constexpr int32_t salt_length = 14;
constexpr uint32_t max_mki_length = 255;  // the use_srtp extension's MKI field holds no more

uint32_t big_endian(const str& bytes) {
  uint32_t value = 0;
  for (int32_t i = 0; i < bytes.length() && i < 4; i++) value = (value << 8) | bytes.at(i);
  return value;
}

// A run of decimal digits at position, moving past it; 0 for none.
uint32_t decimal_at(const str& text, int32_t& position) {
  uint32_t value = 0;
  while (position < text.length() && text.at(position) >= '0' && text.at(position) <= '9') {
    value = value * 10 + static_cast<uint32_t>(text.at(position) - '0');
    position += 1;
  }
  return value;
}

// "value:length", the fields separated by a run of colons; a missing field
// reads as 0.
void parse_mki(const str& text, uint32_t& value, uint32_t& length) {
  int32_t position = 0;
  value = decimal_at(text, position);
  while (position < text.length() && text.at(position) != ':') position += 1;
  while (position < text.length() && text.at(position) == ':') position += 1;
  length = decimal_at(text, position);
}

}  // namespace

void call_port::set_srtp_keys(const str& material, const str& profile, const str& mki, const str& role) {
  static const profiler entry("set_srtp_keys");
  profiler_stack_guard in_keys(entry);
  const uint32_t profile_number = profile.length() == 2 ? big_endian(profile) : 0;
  if (material.length() != material_length || (profile_number != 1 && profile_number != 2)) {
    if (port_should_log(log_cat_media, 3, domain_id))
      port_log(log_cat_media, 3, domain_id,
               str::format("Port %d: DTLS SRTP keys refused: %d bytes of keying material, profile %d",
                           fmt_int(port_index), fmt_int(material.length()),
                           fmt_int(profile.length() == 2 ? static_cast<int32_t>(profile_number) : -1)));
    return;
  }
  const str client_key = material.substr(0, key_length);
  const str server_key = material.substr(key_length, key_length);
  const str client_salt = material.substr(2 * key_length, salt_length);
  const str server_salt = material.substr(2 * key_length + salt_length, salt_length);
  if (role.equals_cstring("client")) {
    srtp_tx_key = client_key + client_salt;
    srtp_rx_key = server_key + server_salt;
  } else {
    srtp_tx_key = server_key + server_salt;
    srtp_rx_key = client_key + client_salt;
  }
  rekey_srtp_tx();
  rekey_srtp_rx();
  const bool tag80 = profile_number == 1;
  srtp_suite = str(tag80 ? "AES_CM_128_HMAC_SHA1_80" : "AES_CM_128_HMAC_SHA1_32");
  crypto_tag = tag80 ? 2 : 1;
  const int32_t tag_length = tag80 ? 10 : 4;
  srtp_tx.tag_length = tag_length;
  srtp_rx.tag_length = tag_length;
  if (!mki.empty()) {
    uint32_t value = 0;
    uint32_t length = 0;
    parse_mki(mki, value, length);
    srtp_rx.mki = value;
    srtp_rx.mki_length = static_cast<int32_t>(length < max_mki_length ? length : max_mki_length);
  }
}
