// Hello messages from a peer: a Client Hello fed to a TLS or DTLS server, a
// Server Hello or Hello Verify Request fed to a client that has sent its
// own hello, followed by whatever further handshake messages the input
// holds. Whatever the bytes, nothing crashes or reads past its data, a
// connection that gives up has its fatal alert ready, and a server that
// answers has picked a version inside its limits and a suite of its own
// table.
//
// Byte 0: bits 0-1 the mode (0 TLS server, 1 DTLS server, 2 TLS client,
// 3 DTLS client), bit 2 the session cache, bit 3 RC4, bit 4 a Hello Verify
// Request first (DTLS client). The rest is the first message's body, then,
// from each 0xFF 0xFE pair on, one more message whose type is the byte
// after the pair.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/hooks.h"
#include "crypto/cert_store.h"
#include "crypto/ecdsa.h"
#include "crypto/rsa_keygen.h"
#include "crypto/self_signed.h"
#include "crypto/tls.h"
#include "db/settings/registry.h"

namespace {

str body_message(uint32_t type, const str& body, bool dtls, uint32_t sequence) {
  const uint32_t n = static_cast<uint32_t>(body.length());
  str out;
  out.append_char(static_cast<char>(type));
  out += str::str_chars3(static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n));
  if (dtls) {
    out += str::str_chars2(static_cast<char>(sequence >> 8), static_cast<char>(sequence));
    out += str::str_chars3(0, 0, 0);
    out += str::str_chars3(static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n));
  }
  return out + body;
}

str record(const str& message, bool dtls, uint64_t sequence) {
  str out = str::str_chars3(tls_handshake, static_cast<char>(dtls ? 0xFE : 3), static_cast<char>(dtls ? 0xFD : 3));
  if (dtls) {
    out += str::str_chars2(0, 0);
    for (int shift = 40; shift >= 0; shift -= 8) out.append_char(static_cast<char>(sequence >> shift));
  }
  const uint32_t n = static_cast<uint32_t>(message.length());
  out += str::str_chars2(static_cast<char>(n >> 8), static_cast<char>(n));
  return out + message;
}

// An RSA default and a P-256 DTLS certificate, made in memory, so that the
// servers sign and decrypt for real.
void install_certificates() {
  const self_signed_request request{str("fuzz.example.com"), 0, 4102444800LL};
  rsa_key key;
  rsa_generate_key(key, 1024);
  certificate_store[certificate_key(cert_kind_default, str())] =
      certificate(cert_kind_default, std::vector<str>{self_signed_rsa_certificate(key, request)},
                  rsa_private_key_der(key));
  p256_state ec;
  ecdh_generate_key(ec);
  ec.sign_private = ec.ecdh_private;
  const str point = ecdh_public_key(ec);
  default_ec_certificate =
      certificate(cert_kind_default, std::vector<str>{self_signed_ec_certificate(ec, point, request)},
                  ec_private_key_der(ec.ecdh_private.to_bytes(32), point));
}

bool alert_ready(tls& t) {
  if (t.dtls) {
    for (const auto& [n, queued] : t.output_queue)
      if (queued.content_type == tls_alert) return true;
    return false;
  }
  return !t.send(str()).empty();
}

bool known_suite(const str& suite) {
  static const uint16_t codes[] = {0x0004, 0x0005, 0x002F, 0x0035, 0xC013,
                                   0xC014, 0xC027, 0xC02F, 0xC009, 0xC00A};
  if (suite.length() != 2) return false;
  for (uint16_t code : codes)
    if ((suite.at(0) << 8 | suite.at(1)) == code) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 20000) return 0;
  static const bool configured = [] {
    install_hooks();
    ctrl_write_registry(reg_ignore_wrong_domain, str("true"), false);
    install_certificates();
    return true;
  }();
  (void)configured;
  const int mode = data[0] & 3;
  const bool dtls = (mode & 1) != 0;
  const bool client = mode >= 2;

  // The messages: the first body, then typed ones after each 0xFF 0xFE.
  std::vector<std::pair<uint32_t, str>> messages;
  uint32_t type = client ? tls_server_hello : tls_client_hello;
  if (client && dtls && (data[0] & 16)) type = tls_hello_verify_request;
  size_t start = 1;
  for (size_t i = 1;; ++i) {
    const bool last = i >= size;
    if (last || (i + 2 < size && data[i] == 0xFF && data[i + 1] == 0xFE)) {
      messages.emplace_back(type, str(data + start, static_cast<int32_t>((last ? size : i) - start)));
      if (last) break;
      type = data[i + 2];
      i += 2;
      start = i + 1;
    }
  }

  tls t;
  t.set_parameters(str("tls10"), str("tls12"), str("tls10"), str("tls12"), str("tls10"), str("tls12"),
                   str((data[0] & 8) ? "true" : "false"), str());
  t.set_session_cache((data[0] & 4) != 0);
  if (dtls) t.start_dtls(client);
  if (client && !dtls) t.start_client();
  (void)t.send(str());
  uint32_t sequence = 0;
  for (const auto& [message_type, body] : messages) {
    const str bytes = record(body_message(message_type, body, dtls, sequence), dtls, sequence);
    if (dtls)
      t.dtls_receive(bytes);
    else
      t.receive(bytes);
    ++sequence;
  }

  if (t.failed && !alert_ready(t)) abort();
  if (!client && !t.cipher_suite.empty() && !known_suite(t.cipher_suite)) abort();
  if (!client && t.version.length() == 2 && !t.failed) {
    const uint32_t v = static_cast<uint32_t>(t.version.at(0) << 8 | t.version.at(1));
    const bool inside = dtls ? (v >= t.dtls_max_version && v <= t.dtls_min_version)
                             : (v >= t.server_min_version && v <= t.server_max_version);
    if (!inside) abort();
  }
  return 0;
}
