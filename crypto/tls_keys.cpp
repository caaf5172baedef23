// The cryptographic middle of the handshake: the master secret and the key
// log, the key block and the cipher states it keys, the MAC of a record,
// the Finished messages and the DTLS-SRTP keying material.
//
// Secrets never reach a log line: the steps that make them are logged
// with their titles only. The key log (opt-in by the setting key_log_file
// and the --key-log-address option) is the one place where they leave.
#include "crypto/digest.h"
#include "crypto/hmac.h"
#include "crypto/key_log.h"
#include "crypto/tls.h"
#include "foundation/file_util.h"
#include "foundation/udp_socket.h"

udp_socket key_log_socket;

namespace {

str u16_bytes(uint32_t value) {
  return str::str_chars2(static_cast<char>(value >> 8), static_cast<char>(value));
}

const char* suite_name(const str& suite) {
  if (suite.length() != 2) return "unknown";
  switch (suite.at(0) << 8 | suite.at(1)) {
    case 0x0004: return "TLS_RSA_WITH_RC4_128_MD5";
    case 0x0005: return "TLS_RSA_WITH_RC4_128_SHA";
    case 0x002F: return "TLS_RSA_WITH_AES_128_CBC_SHA";
    case 0x0035: return "TLS_RSA_WITH_AES_256_CBC_SHA";
    case 0xC013: return "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA";
    case 0xC014: return "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA";
    case 0xC027: return "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA256";
    case 0xC02F: return "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256";
    case 0xC009: return "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA";
    case 0xC00A: return "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA";
    default: return "unknown";
  }
}

int32_t mac_length_of(uint32_t mac) {
  switch (mac) {
    case 1: return 16;
    case 2: return 20;
    case 3: return 32;
    default: return 0;
  }
}

// Equal length and bytes, in a time that does not depend on where they
// differ.
bool same_bytes(const str& a, const str& b) {
  if (a.length() != b.length()) return false;
  uint32_t diff = 0;
  for (int32_t i = 0; i < a.length(); ++i) diff |= static_cast<uint32_t>(a.at(i) ^ b.at(i));
  return diff == 0;
}

}  // namespace

str tls::prf(const str& secret, const str& label, const str& seed, uint32_t length) const {
  return is_tls12() ? prf_tls12(secret, label, seed, length) : prf_tls10(secret, label, seed, length);
}

void tls::make_master_secret(const str& premaster) {
  const int32_t size = suite_is_ecdhe(cipher_suite) && is_tls12() ? 32 : 48;
  params.master_secret = prf(premaster.right(size), str("master secret"),
                             params.client_random + params.server_random, 48);
  log_data(str("Client Random"), params.client_random);
  log_data(str("Server Random"), params.server_random);
  log_data(str("Master Secret"), str());

  if (!key_log_file.empty())
    append_file(str::format("CLIENT_RANDOM %x %x\n", fmt_str(params.client_random),
                            fmt_str(params.master_secret)),
                key_log_file);
  if (key_log_socket.is_open())
    key_log_socket.send(str::format("{\"cipher\":\"%s\",\"sessionid\":\"%x\",\"mastersecret\":\"%x\"}",
                                    fmt_str(str(suite_name(cipher_suite))),
                                    fmt_str(params.client_random), fmt_str(params.master_secret)));
}

void tls::perform_change_cipher_spec() {
  params.cipher = suite_cipher(cipher_suite);
  params.mac = suite_mac(cipher_suite);
  params.block_length = suite_block_length(cipher_suite);
  params.cbc = suite_is_cbc(cipher_suite) ? 1 : 0;
  params.aead = suite_is_gcm(cipher_suite) ? 1 : 0;
  log_data(str("Perform Change Cipher Spec"), cipher_suite);

  const bool aes_cipher = params.cipher == 2 || params.cipher == 3;
  const int32_t mac_size = params.aead ? 0 : mac_length_of(params.mac);
  const int32_t key_size = params.cipher == 3 ? 32 : params.cipher == 0 ? 0 : 16;
  const int32_t iv_size = !aes_cipher ? 0 : params.aead ? 4 : 16;
  const uint32_t total = static_cast<uint32_t>(2 * (mac_size + key_size + iv_size));
  const str block = prf(params.master_secret, str("key expansion"),
                        params.server_random + params.client_random, total);
  log_data(str("Key Block"), str());

  int32_t at = 0;
  auto take = [&](int32_t n) {
    str part = block.substr(at, n);
    at += n;
    return part;
  };
  params.client_write_mac_secret = take(mac_size);
  params.server_write_mac_secret = take(mac_size);
  if (!params.aead) {
    log_data(str("Client Write MAC Secret"), str());
    log_data(str("Server Write MAC Secret"), str());
  }
  const str client_key = take(key_size);
  const str server_key = take(key_size);
  log_data(str("Client Write Key"), str());
  log_data(str("Server Write Key"), str());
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
  } else if (aes_cipher) {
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

str tls::record_mac(bool writing, uint32_t content_type, const str& record_version,
                    const str& sequence, const str& data) {
  const bool from_client = writing == (params.connection_end == 1);
  const str& key = from_client ? params.client_write_mac_secret : params.server_write_mac_secret;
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
    case 3:
      return hmac_sha256(key, input);
    default:
      return hmac_sha1(key, input);
  }
}

str tls::finished_verify_data(bool outgoing) {
  const bool server_finished = outgoing == (params.connection_end == 0);
  const str label(server_finished ? "server finished" : "client finished");
  const str hash = is_tls12() ? sha256_binary(transcript)
                              : md5_binary(transcript) + sha1_binary(transcript);
  return prf(params.master_secret, label, hash, 12);
}

void tls::receive_finished(const str& body) {
  log_data(str("Receive Process Finished"), body);
  // Only a Finished under the keys of this handshake proves that the peer
  // took part in it; one sent in the clear could be made by anybody.
  if (!read_protected) {
    log(3, str("Finished before ChangeCipherSpec"));
    send_alert(tls_unexpected_message, tls_level_fatal);
    return;
  }
  if (!same_bytes(body, finished_verify_data(false))) {
    log(3, str("Finished failed"));
    send_alert(tls_decryption_failed, tls_level_fatal);
    return;
  }
  established = true;
  if (dtls) {
    srtp_keying_material = prf(params.master_secret, str("EXTRACTOR-dtls_srtp"),
                               params.client_random + params.server_random, 60);
    srtp_keys_ready = true;
    // The server's Finished shows that the client's last flight arrived:
    // sent again, it makes the server repeat its own, and OpenSSL then
    // drops the connection. The owner still transmits (nothing) and so
    // hands the keys over and stops its timer.
    if (params.connection_end == 1) output_queue.clear();
    flight_ready = true;
  }
}

void tls::send_finished() {
  send_finished_after_peer = false;
  const str verify_data = finished_verify_data(true);
  log_data(str("Send Finished"), verify_data);
  send_handshake(tls_finished, verify_data);
}
