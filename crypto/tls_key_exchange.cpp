// The key exchange of a full handshake: the server's signed ephemeral P-256
// point and the client's check of it, and the Client Key Exchange with the
// client's point or its RSA-encrypted pre-master secret. Each side hands the
// pre-master value to make_master_secret; a server that keeps sessions then
// files the new session.
//
// The RSA decryption gives a peer no oracle (RFC 5246, 7.4.7.1): whatever
// the length, padding or version bytes of the block, the server goes on
// with a pre-master secret, the client's own when the block is sound and a
// random one made before the decryption otherwise, chosen without a branch
// on the block's contents, with the same log lines and no alert. A bad
// block thus fails only at the Finished check, like any other mismatch.
#include "crypto/digest.h"
#include "crypto/ecdsa.h"
#include "crypto/tls.h"
#include "crypto/tls_params.h"
#include "foundation/str_util.h"

namespace {

constexpr uint32_t curve_type_named = 3;
constexpr uint32_t group_secp256r1 = 23;
constexpr int32_t point_length = 65;
constexpr int32_t pre_master_length = 48;

// EMSA-PKCS1-v1_5 as a signature check rebuilds it: 00 01, 0xFF bytes up
// to the modulus length, 00, then the encoded digest.
str pkcs1_signature_block(int32_t modulus_length, const str& encoded) {
  const int32_t padding = modulus_length - 3 - encoded.length();
  if (padding < 8) return str();
  str block = str::str_chars2(0, 1);
  block += str::str_repeat_uchar(0xFF, padding);
  block.append_char(0);
  return block + encoded;
}

bool rsa_signature_valid(const ::certificate& signer, const str& encoded, const str& signature) {
  const int32_t k = signer.public_modulus.length();
  if (signature.length() != k) return false;
  str block = rsa_recover_block(signer.public_exponent, signer.public_modulus, signature, false);
  if (block.empty() || block.length() > k) return false;
  block = str::str_repeat(0, k - block.length()) + block;
  const str expected = pkcs1_signature_block(k, encoded);
  return !expected.empty() && block == expected;
}

bool ecdsa_signature_valid(const ::certificate& signer, const str& digest, const str& signature) {
  p256_state verifier;
  str point = str::str_chars2(4, 0).left(1);
  point += signer.public_point;
  return ecdsa_verify(verifier, point, digest, signature);
}

// Whether bytes are an uncompressed point on P-256.
bool point_on_curve(const str& point) {
  if (point.length() != point_length || point.at(0) != 4) return false;
  p256_state state;
  p256_load_curve(state.curve_params, 0);
  return p256_on_curve(state, p256_decode_point(point));
}

// All ones when a equals b, else zero.
inline uint32_t ct_equal(uint32_t a, uint32_t b) {
  return 0u - static_cast<uint32_t>((static_cast<uint64_t>(a ^ b) - 1) >> 63);
}

// The pre-master secret of an RSA Client Key Exchange: the 48 bytes behind
// a sound PKCS#1 type 2 block that carry the offered version, else
// fallback; the choice runs in the same time for every block of length k.
str rsa_pre_master(const str& block, int32_t k, const str& client_version, const str& fallback) {
  // block is k bytes; k >= 59 (checked by the caller).
  const uint8_t* p = reinterpret_cast<const uint8_t*>(block.data());
  uint32_t good = ct_equal(p[0], 0) & ct_equal(p[1], 2);
  const int32_t separator = k - pre_master_length - 1;
  for (int32_t i = 2; i < separator; ++i) good &= ~ct_equal(p[i], 0);
  good &= ct_equal(p[separator], 0);
  good &= ct_equal(p[separator + 1], client_version.at(0));
  good &= ct_equal(p[separator + 2], client_version.at(1));
  str out = fallback;
  char* o = out.writable_data();
  const uint8_t mask = static_cast<uint8_t>(good);
  for (int32_t i = 0; i < pre_master_length; ++i) {
    const uint8_t own = p[separator + 1 + i];
    const uint8_t other = static_cast<uint8_t>(o[i]);
    o[i] = static_cast<char>((own & mask) | (other & static_cast<uint8_t>(~mask)));
  }
  return out;
}

}  // namespace

str tls_sha256_digest_info() {
  static const char prefix[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                static_cast<char>(0x86), 0x48, 0x01, 0x65, 0x03, 0x04,
                                0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  return str(prefix, 19);
}

void p256_set_signing_key(p256_state& key, const str& scalar) {
  p256_load_curve(key.curve_params, 0);
  key.sign_private = big_int::from_bytes(scalar);
}

int32_t check_handshake_signature(const ::certificate& signer, uint32_t algorithm,
                                  const str& data, const str& signature) {
  const bool rsa = algorithm == 0x0401 || (algorithm == 0 && !signer.is_ec);
  const bool ecdsa = algorithm == 0x0403 || algorithm == 0x0203 || (algorithm == 0 && signer.is_ec);
  if (rsa) {
    if (signer.public_modulus.empty() || signer.public_exponent.empty()) return -1;
    const str encoded = algorithm == 0 ? md5_binary(data) + sha1_binary(data)
                                       : tls_sha256_digest_info() + sha256_binary(data);
    return rsa_signature_valid(signer, encoded, signature) ? 1 : 0;
  }
  if (ecdsa) {
    if (signer.public_point.empty()) return -1;
    const str digest = algorithm == 0x0403 ? sha256_binary(data) : sha1_binary(data);
    return ecdsa_signature_valid(signer, digest, signature) ? 1 : 0;
  }
  return 0;
}

void tls::send_server_key_exchange() {
  if (!suite_is_ecdhe(cipher_suite)) return;
  ecdh_generate_key(ecdhe);
  str parameters = str::str_chars4(static_cast<char>(curve_type_named), 0,
                                   static_cast<char>(group_secp256r1), static_cast<char>(point_length));
  parameters += ecdh_public_key(ecdhe);
  const str hash = sha256_binary(params.client_random + params.server_random + parameters);
  str signature;
  str algorithm;
  if (suite_is_ecdsa(cipher_suite)) {
    p256_set_signing_key(ecdhe, certificate.ec_private);
    signature = ecdsa_sign_der(ecdhe, hash);
    algorithm = str::str_chars2(4, 3);
  } else {
    ::rsa_key key;
    rsa_set_private_key(key, certificate.rsa_d, certificate.rsa_e, certificate.rsa_n,
                        certificate.rsa_p, certificate.rsa_q);
    signature = rsa_sign_block(key, tls_sha256_digest_info() + hash);
    algorithm = str::str_chars2(4, 1);
  }
  const str body =
      parameters + algorithm + tls_u16(static_cast<uint32_t>(signature.length())) + signature;
  log_data(str("Send Server Key Exchange"), body);
  send_handshake(tls_server_key_exchange, body);
}

void tls::receive_server_key_exchange(const str& body) {
  log_data(str("Receive Server Key Exchange"), body);
  if (!message_for_this_side(true, "Server Key Exchange")) return;
  if (!suite_is_ecdhe(cipher_suite)) {
    if (cipher_suite.empty())
      log(1, str("No Cipher"));
    else
      log(1, str::format("Unknown Cipher %x", fmt_str(cipher_suite)));
    return;
  }
  ecdh_generate_key(ecdhe);
  int32_t at = 0;
  const uint32_t curve_type = tls_field_value(read_field(body, at, 1));
  const uint32_t curve = tls_field_value(read_field(body, at, 2));
  const int32_t length = static_cast<int32_t>(tls_field_value(read_field(body, at, 1)));
  const str point = read_field(body, at, length);
  const str parameters = body.left(at);
  // TLS 1.0 and 1.1 carry no signature algorithm: the suite names it.
  uint32_t algorithm = 0;
  if (is_tls12()) algorithm = tls_field_value(read_field(body, at, 2));
  const str signature = read_vector16(body, at);

  if (curve_type != curve_type_named || curve != group_secp256r1 || length != point_length) {
    log(3, str("Unsupported curve"));
    send_alert(255, tls_level_fatal);
    return;
  }
  if (!point_on_curve(point)) {
    log(1, str("Remote point from server is not on the curve"));
    return;
  }
  const str signed_data = params.client_random + params.server_random + parameters;
  int32_t verdict = 0;
  if (is_tls12()) {
    if (algorithm == 0x0401 || algorithm == 0x0403)
      verdict = check_handshake_signature(certificate, algorithm, signed_data, signature);
  } else {
    // The pre-1.2 forms: RSA over MD5 and SHA-1, ECDSA over SHA-1.
    ::certificate signer = certificate;
    signer.is_ec = suite_is_ecdsa(cipher_suite);
    verdict = check_handshake_signature(signer, 0, signed_data, signature);
  }
  if (verdict < 0) {
    log(3, str("No public key available"));
    send_alert(tls_unknown_ca, tls_level_fatal);
    return;
  }
  if (verdict == 0) {
    log(3, str("Hash mismatch"));
    send_alert(tls_decrypt_error, tls_level_fatal);
    return;
  }
  const str pre_master = ecdh_shared_secret(ecdhe, point);
  log_data(str("Pre Master Secret"), str());
  make_master_secret(pre_master);
}

void tls::send_client_key_exchange() {
  str body;
  if (suite_is_rsa(cipher_suite)) {
    const str& modulus = certificate.public_modulus;
    const str& exponent = certificate.public_exponent;
    log_data(str("rsa_n"), modulus);
    log_data(str("rsa_e"), exponent);
    const int32_t k = modulus.length();
    const int32_t padding = k - pre_master_length - 3;
    if (padding < 8) {
      log(3, k == 0 ? str("No RSA key in the server certificate")
                    : str::format("Server key of %d bits is too short", fmt_int(8 * k)));
      send_alert(tls_unsupported_certificate, tls_level_fatal);
      return;
    }
    const str pre_master = client_version + random_bytes(pre_master_length - 2);
    log_data(str("Pre Master Secret"), str());
    str block = str::str_chars2(0, 2);
    str filler = random_bytes(padding);
    char* f = filler.writable_data();
    for (int32_t i = 0; i < padding; ++i) {
      while (f[i] == 0) f[i] = random_bytes(1).at(0);
    }
    block += filler;
    block.append_char(0);
    block += pre_master;
    log_data(str("Block Padded"), str());
    ::rsa_key key;
    rsa_set_public_key(key, exponent, modulus);
    const str encrypted = rsa_encrypt_raw(key, block);
    log_data(str("Encrypted Pre Master"), encrypted);
    make_master_secret(pre_master);
    body = tls_u16(static_cast<uint32_t>(encrypted.length())) + encrypted;
  } else if (suite_is_ecdhe(cipher_suite)) {
    body.append_char(static_cast<char>(point_length));
    body += ecdh_public_key(ecdhe);
  } else {
    return;
  }
  log_data(str("Send Client Key Exchange"), body);
  send_handshake(tls_client_key_exchange, body);
}

void tls::receive_client_key_exchange(const str& body) {
  log_data(str("Receive Client Key Exchange"), body);
  if (!message_for_this_side(false, "Client Key Exchange")) return;
  // One key exchange per handshake: a second one would let whoever sent it
  // choose the master secret.
  if (!params.master_secret.empty()) {
    log(3, str("Client Key Exchange after the master secret was made"));
    send_alert(tls_unexpected_message, tls_level_fatal);
    return;
  }
  int32_t at = 0;
  if (suite_is_rsa(cipher_suite)) {
    // Made before the decryption, so that nothing after it depends on the
    // block being sound.
    str fallback = client_version.length() == 2 ? client_version : str::str_chars2(3, 3);
    fallback += random_bytes(pre_master_length - 2);
    const str encrypted = read_vector16(body, at);
    const int32_t k = certificate.rsa_n.length();
    str pre_master = fallback;
    if (k >= pre_master_length + 11) {
      // A ciphertext of the wrong length is brought to k bytes and spoiled,
      // so that it takes the path of every other bad block.
      str input = encrypted.length() == k ? encrypted : str::str_repeat(0, k);
      str block = rsa_decrypt_raw(rsa_key, input);
      if (block.length() != k || encrypted.length() != k) block = str::str_repeat(0, k);
      pre_master = rsa_pre_master(block, k, fallback.left(2), fallback);
    }
    log_data(str("Pre Master Secret"), str());
    make_master_secret(pre_master);
  } else if (suite_is_ecdhe(cipher_suite)) {
    const str point = read_vector8(body, at);
    if (!point_on_curve(point)) {
      log(1, str("Remote point from client is not on the curve"));
      return;
    }
    const str pre_master = ecdh_shared_secret(ecdhe, point);
    log_data(str("Pre Master Secret"), str());
    make_master_secret(pre_master);
  } else {
    if (cipher_suite.empty())
      log(1, str("No Cipher"));
    else
      log(1, str::format("Unknown Cipher %x", fmt_str(cipher_suite)));
    return;
  }
  store_session();
}
