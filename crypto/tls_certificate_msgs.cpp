// The handshake messages that carry certificates: the chain a server (and a
// DTLS client) presents, the Certificate Request and Server Hello Done of
// the server's first flight, the check of a received chain, the client's
// second flight, and the Certificate Verify that proves a client holds the
// key of the certificate it sent.
#include <vector>

#include "crypto/cert_store.h"
#include "crypto/der.h"
#include "crypto/digest.h"
#include "crypto/ecdsa.h"
#include "crypto/tls.h"
#include "crypto/x509.h"

namespace {

void append_chain(str& list, const std::vector<str>& chain) {
  for (const str& der : chain) list += tls_u24(static_cast<uint32_t>(der.length())) + der;
}

str join_names(const std::vector<str>& names) {
  str out;
  for (const str& name : names) {
    if (!out.empty()) out.append_char(' ');
    out += name;
  }
  return out;
}

}  // namespace

str read_vector24(const str& data, int32_t& position) {
  if (data.length() < 3) {
    position = data.length();
    return str();
  }
  const int32_t length = data.at(position) << 16 | data.at(position + 1) << 8 | data.at(position + 2);
  str field = position + 3 < data.length() ? data.substr(position + 3, length) : str();
  position += 3 + length;
  return field;
}

str read_vector_n(const str& data, int32_t& position, int32_t width) {
  int32_t length = 0;
  for (int32_t i = 0; i < width && position < data.length(); ++i)
    length = length << 8 | data.at(position++);
  if (position >= data.length()) return str();
  str field = data.substr(position, length);
  position += length;
  return field;
}

str asn1_encode(uint32_t tag, const str& content) {
  const uint32_t n = static_cast<uint32_t>(content.length());
  str out;
  out.append_char(static_cast<char>(tag));
  if (n < 128) {
    out.append_char(static_cast<char>(n));
  } else if (n < 256) {
    out += str::str_chars2(static_cast<char>(0x81), static_cast<char>(n));
  } else if (n < 65536) {
    out.append_char(static_cast<char>(0x82));
    out += tls_u16(n);
  } else {
    out.append_char(static_cast<char>(0x83));
    out += tls_u24(n);
  }
  return out + content;
}

bool certificate_name_matches(const str& pattern, const str& name) {
  if (name.empty()) return false;
  if (pattern.equals_nocase(name)) return true;
  if (pattern.length() < 2 || pattern.at(0) != '*' || pattern.at(1) != '.') return false;
  if (pattern.substr_from(2).equals_nocase(name)) return true;
  const str suffix = pattern.substr_from(1);
  return name.length() >= suffix.length() && name.right(suffix.length()).equals_nocase(suffix);
}

void tls::send_certificate() {
  str list;
  if (params.connection_end == 0 || dtls) {
    const ::certificate own = get_certificate(cert_kind_domain, domain, dtls);
    std::vector<str> names;
    for (const str& der : own.chain) names.push_back(certificate_first_name(der));
    append_chain(list, own.chain);
    log(7, str::format("Sending certificate chain %s", fmt_str(join_names(names))));
  } else {
    int32_t at = 0;
    const str types = read_vector_n(certificate_request, at, 1);
    if (is_tls12()) (void)read_vector_n(certificate_request, at, 2);
    const str authorities = read_vector_n(certificate_request, at, 2);
    const ::certificate own = get_certificate(cert_kind_domain, domain, false);
    if (types.find_char(1) >= 0) {
      if (authorities.empty()) {
        if (!domain.empty()) {
          log_data(str::format("Sending certificate for %s", fmt_str(domain)), str());
          append_chain(list, own.chain);
        }
      } else {
        int32_t p = 0;
        while (p < authorities.length()) {
          str entry = read_vector_n(authorities, p, 2);
          const str name = der_take(entry, der_sequence);
          if (!name.empty() && name == own.issuer) {
            append_chain(list, own.chain);
            break;
          }
        }
      }
    }
  }
  if (list.empty()) certificate_request.clear();
  const str body = tls_u24(static_cast<uint32_t>(list.length())) + list;
  log_data(str("Send Certificate"), body);
  send_handshake(tls_certificate_message, body);
}

void tls::send_certificate_request() {
  str body = str::str_chars3(2, 1, 0x40);
  if (is_tls12()) {
    static const char algorithms[] = {0x00, 0x06, 0x04, 0x01, 0x04, 0x03, 0x02, 0x03};
    body += str(algorithms, 8);
  }
  body += str::str_chars2(0, 0);
  log_data(str("Send Certificate Request"), body);
  send_handshake(tls_certificate_request_message, body);
}

void tls::send_hello_done() {
  log_data(str("Send Hello Done"), str());
  send_handshake(tls_server_hello_done, str());
}

void tls::receive_certificate(const str& body) {
  log_data(str("Receive Certificate"), body);
  int32_t at = 0;
  const str list = read_vector24(body, at);
  std::vector<str> chain;
  for (int32_t p = 0; p < list.length();) {
    str der = read_vector24(list, p);
    if (!der.empty()) chain.push_back(der);
  }
  log(9, str::format("Received chain with %d certificates", fmt_int(static_cast<int>(chain.size()))));

  if (params.connection_end == 0) {
    // A client certificate. It names the peer only once the Certificate
    // Verify that follows proves the client holds its key.
    peer_certificate = ::certificate();
    unconfirmed_peer_name.clear();
    if (chain.empty()) return;
    const ::certificate verified(cert_kind_client, chain, str());
    if (!verified.names.empty()) {
      log(9, str::format("Client cert domain %s", fmt_str(verified.names.front())));
      unconfirmed_peer_name = verified.names.front();
    } else {
      log(4, str("Client certificate was present, but could not be verified and therefore was ignored"));
    }
    peer_certificate = ::certificate(cert_kind_default, chain.front());
    return;
  }

  if (chain.empty()) {
    log(8, str("No certificates available"));
    send_alert(tls_unknown_ca, tls_level_fatal);
    return;
  }
  const ::certificate received(check_server_certificate ? cert_kind_server : cert_kind_default,
                               chain, str());
  if (dtls) {
    certificate = received;
    return;
  }
  peer_certificate_name.clear();
  std::vector<str> tried;
  if (check_server_certificate) {
    if (!server_name.empty()) {
      for (const str& name : received.names) {
        tried.push_back(name);
        if (certificate_name_matches(name, server_name)) {
          log(8, str::format("Certificate name %s matches", fmt_str(name)));
          peer_certificate_name = name;
          break;
        }
      }
    }
  } else if (!received.names.empty()) {
    peer_certificate_name = received.names.front();
  }
  if (peer_certificate_name.empty()) {
    if (tried.empty())
      log(5, str::format("Certificate for %s could not be verified", fmt_str(server_name)));
    else
      log(5, str::format("Certificate for %s could not be verified with %s", fmt_str(server_name),
                         fmt_str(join_names(tried))));
    send_alert(tls_certificate_unknown, tls_level_fatal);
    return;
  }
  const bool rsa_usable = !received.public_modulus.empty() && !received.public_exponent.empty() &&
                          received.public_exponent.length() <= 4;
  if (!rsa_usable && received.public_point.empty()) {
    log(6, str("Cannot process certificate"));
    send_alert(tls_unsupported_certificate, tls_level_fatal);
    return;
  }
  certificate = received;
}

void tls::receive_certificate_request(const str& body) {
  log_data(str("Receive Certificate Request"), body);
  certificate_request = body;
}

void tls::receive_server_hello_done(const str& body) {
  log_data(str("Receive Server Hello Done"), body);
  if (!message_for_this_side(true, "Server Hello Done")) return;
  if (certificate.public_point.empty() &&
      (certificate.public_exponent.empty() || certificate.public_modulus.empty())) {
    log(3, str("No public key found"));
    send_alert(tls_unknown_ca, tls_level_fatal);
    return;
  }
  if (dtls) {
    output_queue.clear();
    flight_ready = true;
  }
  if (!certificate_request.empty()) send_certificate();
  const bool verify = !certificate_request.empty();
  send_client_key_exchange();
  if (verify) send_certificate_verify();
  certificate_request.clear();
  send_change_cipher_spec();
  perform_change_cipher_spec();
  send_finished();
}

void tls::send_certificate_verify() {
  const ::certificate own = get_certificate(cert_kind_domain, domain, dtls);
  const bool tls12 = is_tls12();
  str algorithm;
  str signature;
  // The signature follows the key of the certificate sent, whatever the
  // suite authenticates the server with.
  if (!own.ec_private.empty()) {
    p256_set_signing_key(ecdhe, own.ec_private);
    signature = ecdsa_sign_der(ecdhe, tls12 ? sha256_binary(transcript) : sha1_binary(transcript));
    if (tls12) algorithm = str::str_chars2(4, 3);
  } else {
    ::rsa_key key;
    rsa_set_private_key(key, own.rsa_d, own.rsa_e, own.rsa_n, own.rsa_p, own.rsa_q);
    if (tls12) {
      signature = rsa_sign_block(key, tls_sha256_digest_info() + sha256_binary(transcript));
      algorithm = str::str_chars2(4, 1);
    } else {
      signature = rsa_sign_block(key, md5_binary(transcript) + sha1_binary(transcript));
    }
  }
  const str body = algorithm + tls_u16(static_cast<uint32_t>(signature.length())) + signature;
  log_data(str("Send Certificate Verify"), body);
  send_handshake(tls_certificate_verify, body);
}

void tls::receive_certificate_verify(const str& body) {
  log_data(str("Receive Certificate Verify"), body);
  if (!message_for_this_side(false, "Certificate Verify")) return;
  if (peer_certificate.chain.empty()) {
    log(5, str("Certificate Verify without a client certificate ignored"));
    return;
  }
  // The signature covers every message before this one; the dispatch has
  // already added this one to the transcript.
  const int32_t own_length = (dtls ? 12 : 4) + body.length();
  const str signed_messages = transcript.left(transcript.length() - own_length);
  int32_t at = 0;
  uint32_t algorithm = 0;
  if (is_tls12()) {
    const str field = read_field(body, at, 2);
    algorithm = field.length() == 2 ? static_cast<uint32_t>(field.at(0) << 8 | field.at(1)) : 0xFFFF;
    // Only what the Certificate Request offered.
    if (algorithm != 0x0401 && algorithm != 0x0403 && algorithm != 0x0203) algorithm = 0xFFFF;
  }
  const str signature = read_vector16(body, at);
  if (algorithm == 0xFFFF ||
      check_handshake_signature(peer_certificate, algorithm, signed_messages, signature) != 1) {
    log(3, str("Client certificate signature does not verify"));
    peer_certificate = ::certificate();
    unconfirmed_peer_name.clear();
    send_alert(tls_decrypt_error, tls_level_fatal);
    return;
  }
  if (unconfirmed_peer_name.empty()) return;
  client_certificate_domain = unconfirmed_peer_name;
  unconfirmed_peer_name.clear();
  log(9, str::format("Client certificate confirmed for %s", fmt_str(client_certificate_domain)));
  // The session was filed at the key exchange, before the name was known.
  if (!params.master_secret.empty()) store_session();
}
