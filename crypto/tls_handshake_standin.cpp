// Handshake steps of a tls that the record layer and the owners call, in the
// form they take until the handshake itself is built: the record MAC and the
// key block are complete; ChangeCipherSpec messages and alerts are taken as the
// handshake will take them; handshake messages are framed, added to the
// transcript and ignored; the start calls set the record state but build no
// Client Hello yet.
#include "crypto/hmac.h"
#include "crypto/tls.h"
#include "crypto/tls_params.h"

namespace {

str u16_bytes(uint32_t value) {
  return str::str_chars2(static_cast<char>(value >> 8), static_cast<char>(value));
}

str alert_level_name(uint32_t level) {
  if (level == 1) return str("warning");
  if (level == 2) return str("fatal");
  return str::str_int(static_cast<int32_t>(level));
}

str alert_description_name(uint32_t description) {
  switch (description) {
    case 0: return str("close_notify");
    case 10: return str("unexpected_message");
    case 20: return str("bad_record_mac");
    case 21: return str("decryption_failed");
    case 22: return str("record_overflow");
    case 40: return str("handshake_failure");
    case 42: return str("bad_certificate");
    case 43: return str("unsupported_certificate");
    case 44: return str("certificate_revoked");
    case 45: return str("certificate_expired");
    case 46: return str("certificate_unknown");
    case 47: return str("illegal_parameter");
    case 48: return str("unknown_ca");
    case 49: return str("access_denied");
    case 50: return str("decode_error");
    case 51: return str("decrypt_error");
    case 70: return str("protocol_version");
    case 71: return str("insufficient_security");
    case 80: return str("internal_error");
    case 90: return str("user_canceled");
    case 100: return str("no_renegotiation");
    case 110: return str("unsupported_extension");
    default: return str::str_int(static_cast<int32_t>(description));
  }
}

}  // namespace

str tls::record_mac(bool writing, uint32_t content_type, const str& record_version,
                    const str& sequence, const str& data) {
  const bool client_key = writing == (params.connection_end == 1);
  const str& key = client_key ? params.client_write_mac_secret : params.server_write_mac_secret;
  str input;
  input.reserve(sequence.length() + 5 + data.length());
  input += sequence;
  input.append_char(static_cast<char>(content_type));
  input += record_version;
  input += u16_bytes(static_cast<uint32_t>(data.length()));
  input += data;
  switch (params.mac) {
    case 1:
      return hmac_md5(key, input);
    case 2:
      return hmac_sha1(key, input);
    case 3:
      return hmac_sha256(key, input);
    default:
      return str();
  }
}

void tls::derive_keys() {
  params.cipher = suite_cipher(cipher_suite);
  params.mac = suite_mac(cipher_suite);
  params.block_length = suite_block_length(cipher_suite);
  params.cbc = suite_is_cbc(cipher_suite) ? 1 : 0;
  params.aead = suite_is_gcm(cipher_suite) ? 1 : 0;

  const int32_t mac_size = params.aead ? 0 : params.mac == 1 ? 16 : params.mac == 2 ? 20
                                              : params.mac == 3 ? 32 : 0;
  const int32_t key_size = params.cipher == 3 ? 32 : params.cipher == 0 ? 0 : 16;
  const int32_t iv_size = params.aead ? 4 : params.cbc ? 16 : 0;
  const uint32_t total = static_cast<uint32_t>(2 * (mac_size + key_size + iv_size));
  const str seed = params.server_random + params.client_random;
  const str block = is_tls12() ? prf_tls12(params.master_secret, str("key expansion"), seed, total)
                               : prf_tls10(params.master_secret, str("key expansion"), seed, total);
  int32_t at = 0;
  auto take = [&](int32_t n) {
    str part = block.substr(at, n);
    at += n;
    return part;
  };
  params.client_write_mac_secret = take(mac_size);
  params.server_write_mac_secret = take(mac_size);
  const str client_key = take(key_size);
  const str server_key = take(key_size);
  const str client_iv = take(iv_size);
  const str server_iv = take(iv_size);
  const bool client = params.connection_end == 1;
  const str& own_key = client ? client_key : server_key;
  const str& own_iv = client ? client_iv : server_iv;
  const str& peer_key = client ? server_key : client_key;
  const str& peer_iv = client ? server_iv : client_iv;

  if (params.cipher == 1) {
    rc4_set_key(read_rc4, peer_key);
    rc4_set_key(write_rc4, own_key);
  } else if (params.cipher == 2 || params.cipher == 3) {
    const int32_t bits = params.cipher == 3 ? 256 : 128;
    const uint32_t mode = params.aead ? aes::mode_gcm : aes::mode_cbc;
    read_aes.init(bits, mode);
    read_aes.set_decrypt_key(peer_key, peer_iv);
    write_aes.init(bits, mode);
    write_aes.set_encrypt_key(own_key, own_iv);
  }
  if (!dtls) {
    write_sequence_number = str::str_repeat(0, 8);
    read_sequence_number = str::str_repeat(0, 8);
  }
}

void tls::receive_change_cipher_spec(const str& payload) {
  log_data(str("Receive Change Cipher Spec"), payload);
  if (params.master_secret.empty()) {
    log(3, str("Cannot change chipher spec without master secret"));
    send_alert(tls_unexpected_message, tls_level_fatal);
    return;
  }
  read_protected = true;
  if (!write_protected) {
    send_change_cipher_spec();
    derive_keys();
  }
}

void tls::receive_alert(const str& payload) {
  const uint32_t level = payload.at(0);
  const uint32_t description = payload.at(1);
  if (payload.length() >= 2 && level == tls_level_warning && description == tls_close_notify) {
    log(8, str("Received closure alert"));
    if (!closed) send_alert(tls_close_notify, tls_level_warning);
    return;
  }
  log(description == 0 ? 8 : 5,
      str::format("Alert %s: %s", fmt_str(alert_level_name(level)),
                  fmt_str(alert_description_name(description))));
  alert_received = true;
  if (level >= tls_level_fatal && !session_id.empty()) session_delete(session_id);
}

void tls::handshake_input(const str& bytes) {
  handshake_buffer += bytes;
  int32_t used = 0;
  while (handshake_buffer.length() - used >= 4) {
    const uint32_t type = handshake_buffer.at(used);
    const int32_t length = handshake_buffer.at(used + 1) << 16 |
                           handshake_buffer.at(used + 2) << 8 | handshake_buffer.at(used + 3);
    if (handshake_buffer.length() - used < length + 4) break;
    if (type != 0 && type != 20) transcript += handshake_buffer.substr(used, length + 4);
    used += length + 4;
    log(6, str::format("Ignoring handshake type %d", fmt_int(static_cast<int>(type))));
  }
  if (used > 0) {
    str rest = handshake_buffer.substr_from(used);
    handshake_buffer = std::move(rest);
  }
}

void tls::dtls_handshake_input(const str& bytes) {
  // Whole messages in one fragment only; reassembly comes with the handshake.
  int32_t used = 0;
  while (bytes.length() - used >= 12) {
    const uint32_t type = bytes.at(used);
    const int32_t length = bytes.at(used + 1) << 16 | bytes.at(used + 2) << 8 | bytes.at(used + 3);
    const int32_t offset = bytes.at(used + 6) << 16 | bytes.at(used + 7) << 8 | bytes.at(used + 8);
    const int32_t fragment = bytes.at(used + 9) << 16 | bytes.at(used + 10) << 8 | bytes.at(used + 11);
    if (bytes.length() - used - 12 < fragment) break;
    if (offset == 0 && fragment == length) {
      if (type != 0 && type != 20) transcript += bytes.substr(used, fragment + 12);
      log(6, str::format("Ignoring handshake type %d", fmt_int(static_cast<int>(type))));
    }
    used += fragment + 12;
  }
}

void tls::send_change_cipher_spec() {
  const str payload = str::str_chars2(1, 0).left(1);
  log_data(str("Send Change Cipher Spec"), payload);
  if (dtls) {
    if (params.connection_end == 0) output_queue.clear();
    queued_record& entry = output_queue[next_queue_key++];
    entry.payload = payload;
    entry.content_type = tls_change_cipher_spec;
    entry.handshake_type = 0;
    return;
  }
  protect_record(tls_change_cipher_spec, payload);
  write_protected = true;
}

void tls::start_client() { params.connection_end = 1; }

void tls::start_dtls(bool client) {
  dtls = true;
  write_epoch = str::str_repeat(0, 2);
  write_epoch_sequence = str::str_repeat(0, 6);
  other_epoch_sequence = str::str_repeat(0, 6);
  write_sequence_number = str::str_repeat(0, 8);
  read_sequence_number = str::str_repeat(0, 8);
  output_queue.clear();
  next_queue_key = 0;
  next_message_sequence = 0;
  expected_message_sequence = -1;
  check_server_certificate = false;
  if (client) params.connection_end = 1;
}
