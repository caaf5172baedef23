// The opening of every handshake: the Client Hello a client sends, the
// server's reading of it (version, suites, extensions, server names, the
// decision whether to answer at all, session resumption) and its Server
// Hello, the client's reading of the Server Hello, and the DTLS Hello
// Verify Request.
#include <vector>

#include "crypto/cert_store.h"
#include "crypto/tls.h"
#include "crypto/tls_params.h"
#include "foundation/clock.h"
#include "foundation/encoding.h"
#include "foundation/str_util.h"

namespace {

uint32_t u16_at(const str& data, int32_t at) {
  return static_cast<uint32_t>(data.at(at)) << 8 | data.at(at + 1);
}

// A hello random: the time in whole seconds, then 28 secure random bytes.
str hello_random() {
  const uint32_t seconds = static_cast<uint32_t>(now_ms() / 1000);
  str out = str::str_chars4(static_cast<char>(seconds >> 24), static_cast<char>(seconds >> 16),
                            static_cast<char>(seconds >> 8), static_cast<char>(seconds));
  out += random_bytes(28);
  return out;
}

// First and last four bytes of a session id, for the log.
str session_text(const str& id) {
  return hex_encode(id.left(4), false) + str("..") + hex_encode(id.right(4), false);
}

bool starts_with(const str& text, const char* prefix) {
  const str p(prefix);
  return text.length() >= p.length() && text.left(p.length()) == p;
}

constexpr uint32_t group_secp256r1 = 23;

// Extension types.
constexpr uint32_t ext_server_name = 0;
constexpr uint32_t ext_supported_groups = 10;
constexpr uint32_t ext_use_srtp = 14;
constexpr uint32_t ext_renegotiation_info = 0xFF01;
constexpr uint32_t renegotiation_scsv = 0x00FF;

// The SRTP protection profiles this side can key, the ones its own client
// offers: AES-128 counter mode with HMAC-SHA1 tags of 80 and of 32 bits.
bool srtp_profile_supported(uint32_t code) { return code == 0x0001 || code == 0x0002; }

// The first profile of the client's list that this side supports; empty
// when there is none. Taking the client's first unchecked would agree on
// keys for a transform this side cannot run.
str choose_srtp_profile(const str& offered) {
  for (int32_t i = 0; i + 1 < offered.length(); i += 2)
    if (srtp_profile_supported(u16_at(offered, i))) return offered.substr(i, 2);
  return str();
}

// Walks an extensions block: calls handle(type, data) for each entry whose
// data lies inside the block; an entry that runs past the block ends it.
template <typename Handler>
void walk_extensions(const str& block, Handler handle) {
  int32_t at = 0;
  while (block.length() - at >= 4) {
    const uint32_t type = u16_at(block, at);
    const int32_t length = static_cast<int32_t>(u16_at(block, at + 2));
    at += 4;
    if (length > block.length() - at) break;
    handle(type, block.substr(at, length));
    at += length;
  }
}

}  // namespace

str tls_u16(uint32_t value) {
  return str::str_chars2(static_cast<char>(value >> 8), static_cast<char>(value));
}

str tls_u24(uint32_t value) {
  return str::str_chars3(static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                         static_cast<char>(value));
}

uint32_t tls_field_value(const str& field) {
  uint32_t value = 0;
  for (int32_t i = 0; i < field.length(); ++i) value = value << 8 | field.at(i);
  return value;
}

bool tls::message_for_this_side(bool for_client, const char* message) {
  if ((params.connection_end == 1) == for_client) return true;
  // Taking it would let a peer steer this side's state as if it were the
  // other one.
  log(3, str::format("%s received on a %s connection", fmt_cstring(message),
                     fmt_cstring(for_client ? "server" : "client")));
  send_alert(tls_unexpected_message, tls_level_fatal);
  return false;
}

// The suites a Client Hello of this connection offers, in order.
static str client_suites(bool dtls, bool tls12, bool rc4_enabled) {
  str suites;
  if (tls12) {
    if (dtls) suites += tls_u16(0xC009) + tls_u16(0xC00A);
    suites += tls_u16(0xC02F) + tls_u16(0xC013) + tls_u16(0xC027) + tls_u16(0xC014);
  }
  suites += tls_u16(0x002F) + tls_u16(0x0035);
  if (rc4_enabled) suites += tls_u16(0x0004) + tls_u16(0x0005);
  return suites;
}

void tls::send_client_hello() {
  const bool tls12 = dtls ? dtls_max_version < 0xFEFE : client_max_version > tls11_version;
  const str suites = client_suites(dtls, tls12, rc4_enabled);

  str extensions;
  if (!server_name.empty()) {
    const uint32_t n = static_cast<uint32_t>(server_name.length());
    extensions += tls_u16(ext_server_name) + tls_u16(n + 5) + tls_u16(n + 3);
    extensions.append_char(0);
    extensions += tls_u16(n) + server_name;
  }
  static const char rsa_algorithms[] = {0x00, 0x0D, 0x00, 0x08, 0x00, 0x06,
                                        0x04, 0x01, 0x05, 0x01, 0x02, 0x01};
  static const char dtls_algorithms[] = {0x00, 0x0D, 0x00, 0x08, 0x00, 0x06,
                                         0x04, 0x01, 0x04, 0x03, 0x02, 0x03};
  extensions += str(dtls ? dtls_algorithms : rsa_algorithms, 12);
  static const char point_formats[] = {0x00, 0x0B, 0x00, 0x02, 0x01, 0x00};
  extensions += str(point_formats, 6);
  static const char groups[] = {0x00, 0x0A, 0x00, 0x04, 0x00, 0x02, 0x00, 0x17};
  extensions += str(groups, 8);
  if (dtls) {
    static const char srtp[] = {0x00, 0x0E, 0x00, 0x07, 0x00, 0x04, 0x00, 0x01, 0x00, 0x02, 0x00};
    extensions += str(srtp, 11);
  }

  if (dtls)
    version = tls_u16(tls12 ? dtls12_version : dtls10_version);
  else
    version = tls_u16(client_max_version >= tls12_version ? tls12_version : tls10_version);
  client_version = version;
  params.client_random = hello_random();

  str body = version + params.client_random;
  body.append_char(static_cast<char>(session_id.length()));
  body += session_id;
  if (dtls) {
    body.append_char(static_cast<char>(dtls_cookie.length()));
    body += dtls_cookie;
  }
  body += tls_u16(static_cast<uint32_t>(suites.length())) + suites;
  body += str::str_chars2(1, 0);
  body += tls_u16(static_cast<uint32_t>(extensions.length())) + extensions;
  log_data(str("Send Client Hello"), body);
  send_handshake(tls_client_hello, body);
}

void tls::receive_client_hello(const str& body) {
  log_data(str("Receive Client Hello"), body);
  if (!message_for_this_side(false, "Client Hello")) return;
  int32_t at = 0;
  const str offered_version = read_field(body, at, 2);
  uint32_t chosen = tls_field_value(offered_version);
  const bool too_old = offered_version.length() != 2 ||
                       (dtls ? chosen > dtls_min_version : chosen < server_min_version);
  if (too_old) {
    log(7, str::format("TLS version %d.%d is not supported", fmt_int(offered_version.at(0)),
                       fmt_int(offered_version.at(1))));
    send_alert(tls_protocol_version, tls_level_fatal);
    return;
  }
  if (dtls ? chosen < dtls_max_version : chosen > server_max_version)
    chosen = dtls ? dtls_max_version : server_max_version;
  client_version = offered_version;
  version = tls_u16(chosen);
  log_data(str("Client Hello TLS version"), version);

  params.client_random = read_field(body, at, 32);
  session_id = read_vector8(body, at);
  if (dtls) (void)read_vector8(body, at);  // the cookie: this server sends none to check
  const str suites = read_vector16(body, at);
  (void)read_vector8(body, at);  // compression methods: null is always taken

  bool accepted = dtls || tls_ignores_unknown_names(starts_with(log_prefix, "SIP ") ||
                                                    starts_with(log_prefix, "LDAP "));

  if (at < body.length()) {
    const str extensions = read_vector16(body, at);
    walk_extensions(extensions, [&](uint32_t type, const str& data) {
      if (type == ext_server_name) {
        int32_t p = 0;
        const str list = read_vector16(data, p);
        int32_t q = 0;
        while (list.length() - q >= 3 && list.at(q) == 0) {
          ++q;
          const str name = read_vector16(list, q);
          if (!accepted && !name.empty() && tls_serves_name(name)) {
            accepted = true;
            log(7, str::format("TLS in domain %s", fmt_str(name)));
          }
          if (has_certificate(cert_kind_domain, name)) {
            domain = name;
            break;
          }
          log(7, str::format("No specific certificate found for domain %s", fmt_str(name)));
        }
      } else if (type == ext_supported_groups) {
        int32_t p = 0;
        const str list = read_vector16(data, p);
        for (int32_t i = 0; i + 1 < list.length(); i += 2) peer_groups.push_back(u16_at(list, i));
      } else if (type == ext_use_srtp && dtls) {
        int32_t p = 0;
        const str profiles = read_vector16(data, p);
        srtp_mki = read_vector8(data, p);
        srtp_profile = choose_srtp_profile(profiles);
      } else if (type == ext_renegotiation_info) {
        secure_renegotiation = true;
      }
    });
  }
  for (int32_t i = 0; i + 1 < suites.length(); i += 2)
    if (u16_at(suites, i) == renegotiation_scsv) secure_renegotiation = true;

  if (!session_cache) {
    log(9, str("Session not enabled for client hello"));
  } else if (session_id.empty()) {
    log(9, str("No session ID in client hello"));
  } else if (resume_session(session_id)) {
    log(7, str::format("Resuming session %s", fmt_str(session_text(session_id))));
    send_server_hello();
    send_change_cipher_spec();
    perform_change_cipher_spec();
    send_finished();
    return;
  } else {
    log(6, str::format("Session %s not found", fmt_str(session_text(session_id))));
    session_id.clear();
  }

  // The suite must fit the key of the certificate this side will present:
  // an RSA key cannot sign for ECDSA suites, nor an EC key for RSA ones.
  certificate = get_certificate(cert_kind_domain, domain, dtls);
  cipher_suite = choose_cipher_suite(suites);
  if (cipher_suite.empty()) {
    log(5, str("No common cipher suite in client hello"));
    send_alert(tls_handshake_failure, tls_level_fatal);
    return;
  }
  if (!accepted) {
    log(8, str("Client hello did not match any known address, ignoring it"));
    closed = true;
    return;
  }
  if (suite_is_rsa(cipher_suite))
    rsa_set_private_key(rsa_key, certificate.rsa_d, certificate.rsa_e, certificate.rsa_n,
                        certificate.rsa_p, certificate.rsa_q);
  if (!domain.empty()) log(7, str::format("Received client hello for domain %s", fmt_str(domain)));

  send_server_hello();
  send_certificate();
  if (suite_is_ecdhe(cipher_suite)) send_server_key_exchange();
  if (dtls) send_certificate_request();
  send_hello_done();
}

str tls::choose_cipher_suite(const str& offered) {
  const bool ecdhe = is_tls12() && peer_supports_group(group_secp256r1);
  for (int32_t i = 0; i + 1 < offered.length(); i += 2) {
    const uint32_t code = u16_at(offered, i);
    const char* name = nullptr;
    if (ecdhe && !dtls) {
      if (code == 0xC02F) name = "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256";
      if (code == 0xC013) name = "ECDHE_RSA_WITH_AES_128_CBC_SHA";
      if (code == 0xC027) name = "ECDHE_RSA_WITH_AES_128_CBC_SHA256";
      if (code == 0xC014) name = "ECDHE_RSA_WITH_AES_256_CBC_SHA";
    }
    if (ecdhe && dtls) {
      if (code == 0xC009) name = "ECDHE_ECDSA_WITH_AES_128_CBC_SHA";
      if (code == 0xC00A) name = "ECDHE_ECDSA_WITH_AES_256_CBC_SHA";
    }
    if (rc4_enabled) {
      if (code == 0x0004) name = "RSA_WITH_RC4_128_MD5";
      if (code == 0x0005) name = "RSA_WITH_RC4_128_SHA";
    }
    if (code == 0x002F) name = "RSA_WITH_AES_128_CBC_SHA";
    if (code == 0x0035) name = "RSA_WITH_AES_256_CBC_SHA";
    if (name && !certificate.chain.empty() && certificate.is_ec != suite_is_ecdsa(tls_u16(code))) {
      log(9, str::format("Cipher suite %s does not fit the certificate's key", fmt_cstring(name)));
      name = nullptr;
    }
    if (name) {
      log(9, str::format("Matched cipher suite %s", fmt_cstring(name)));
      return tls_u16(code);
    }
  }
  return str();
}

void tls::send_server_hello() {
  params.server_random = hello_random();
  if (session_id.empty()) session_id = random_bytes(32);
  str body = version + params.server_random;
  if (session_cache) {
    body.append_char(static_cast<char>(session_id.length()));
    body += session_id;
  } else {
    body.append_char(0);
  }
  body += cipher_suite;
  body.append_char(0);
  str extensions;
  if (dtls) {
    str data = tls_u16(static_cast<uint32_t>(srtp_profile.length())) + srtp_profile;
    data.append_char(0);
    extensions += tls_u16(ext_use_srtp) + tls_u16(static_cast<uint32_t>(data.length())) + data;
  }
  // This side never renegotiates; confirming the extension on the first
  // handshake is what lets current clients connect at all.
  if (secure_renegotiation) extensions += tls_u16(ext_renegotiation_info) + str::str_chars3(0, 1, 0);
  if (!extensions.empty()) body += tls_u16(static_cast<uint32_t>(extensions.length())) + extensions;
  log_data(str("Send Server Hello"), body);
  send_handshake(tls_server_hello, body);
}

void tls::receive_server_hello(const str& body) {
  log_data(str("Receive Server Hello"), body);
  if (!message_for_this_side(true, "Server Hello")) return;
  int32_t at = 0;
  const str server_version = read_field(body, at, 2);
  const uint32_t value = tls_field_value(server_version);
  if (server_version.length() != 2 ||
      (dtls ? value > dtls_min_version : value < client_min_version)) {
    log(3, str("Version not supported or enabled"));
    // The alert goes out in the server's version, which is the one its
    // record layer now expects.
    if (server_version.length() == 2) version = server_version;
    send_alert(tls_protocol_version, tls_level_fatal);
    return;
  }
  version = server_version;
  params.server_random = read_field(body, at, 32);
  session_id = read_vector8(body, at);
  cipher_suite = read_field(body, at, 2);
  // A suite this side did not offer (RC4 while it is off, say) is refused:
  // taking it would let the server lower the protection.
  const bool tls12 = dtls ? dtls_max_version < 0xFEFE : client_max_version > tls11_version;
  const str offered = client_suites(dtls, tls12, rc4_enabled);
  bool was_offered = false;
  for (int32_t i = 0; cipher_suite.length() == 2 && i + 1 < offered.length(); i += 2)
    was_offered = was_offered || (offered.at(i) == cipher_suite.at(0) && offered.at(i + 1) == cipher_suite.at(1));
  if (!was_offered) {
    log(3, str("Server chose a cipher suite that was not offered"));
    send_alert(tls_illegal_parameter, tls_level_fatal);
    return;
  }
  (void)read_field(body, at, 1);  // compression method
  if (at < body.length()) {
    const str extensions = read_vector16(body, at);
    walk_extensions(extensions, [&](uint32_t type, const str& data) {
      if (type != ext_use_srtp || !dtls) return;
      int32_t p = 0;
      const str profiles = read_vector16(data, p);
      srtp_mki = read_vector8(data, p);
      srtp_profile = profiles.length() >= 2 ? profiles.left(2) : str();
    });
  }
}

void tls::receive_hello_verify_request(const str& body) {
  log_data(str("Receive Hello Verify Request"), body);
  if (!message_for_this_side(true, "Hello Verify Request")) return;
  int32_t at = 0;
  const str server_version = read_field(body, at, 2);
  if (server_version.length() != 2 || tls_field_value(server_version) < tls10_version) {
    log(3, str("Version not supported"));
    send_alert(tls_protocol_version, tls_level_fatal);
    return;
  }
  dtls_cookie = read_vector8(body, at);
  send_client_hello();
}
