#include "crypto/self_signed.h"

#include "crypto/der.h"
#include "crypto/der_writer.h"
#include "crypto/digest.h"
#include "crypto/ecdsa.h"
#include "crypto/p256.h"
#include "crypto/rsa.h"
#include "foundation/encoding.h"
#include "foundation/str_util.h"

namespace {

const str oid_common_name("\x55\x04\x03", 3);
const str oid_rsa_encryption("\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01", 9);
const str oid_sha256_with_rsa("\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0B", 9);
const str oid_ec_public_key("\x2A\x86\x48\xCE\x3D\x02\x01", 7);
const str oid_prime256v1("\x2A\x86\x48\xCE\x3D\x03\x01\x07", 8);
const str oid_ecdsa_with_sha256("\x2A\x86\x48\xCE\x3D\x04\x03\x02", 8);
const str oid_basic_constraints("\x55\x1D\x13", 3);
const str oid_key_usage("\x55\x1D\x0F", 3);
const str oid_ext_key_usage("\x55\x1D\x25", 3);
const str oid_subject_alt_name("\x55\x1D\x11", 3);
const str oid_server_auth("\x2B\x06\x01\x05\x05\x07\x03\x01", 8);
const str oid_client_auth("\x2B\x06\x01\x05\x05\x07\x03\x02", 8);
// KeyUsage BIT STRINGs: digitalSignature and keyEncipherment (5 unused
// bits), digitalSignature alone (7 unused bits).
const str usage_rsa("\x05\xA0", 2);
const str usage_ec("\x07\x80", 2);
// DigestInfo in front of a SHA-256 digest (RFC 8017, 9.2, note 1).
const str sha256_digest_info(
    "\x30\x31\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19);
constexpr uint32_t dns_name_tag = 0x82;  // [2] IMPLICIT IA5String of GeneralName
constexpr uint32_t context_1 = 0xA1;

str sequence(const str& content) { return der_tlv(der_sequence, content); }
str oid(const str& content) { return der_tlv(der_oid, content); }

str extension(const str& id, bool critical, const str& value) {
  str content = oid(id);
  if (critical) content += der_tlv(der_boolean, byte_ff);
  content += der_tlv(der_octet_string, value);
  return sequence(content);
}

str name_of(const str& common_name) {
  return sequence(
      der_tlv(der_set, sequence(oid(oid_common_name) + der_tlv(der_utf8_string, common_name))));
}

// A positive 16-byte serial from the secure random source (RFC 5280 allows
// up to 20 bytes; the clear top bit keeps the INTEGER at 16).
str random_serial() {
  str serial = random_bytes(16);
  char* p = serial.writable_data();
  p[0] = static_cast<char>((static_cast<unsigned char>(p[0]) & 0x7F) | 0x40);
  return der_tlv(der_integer, serial);
}

str tbs_certificate(const str& signature_algorithm, const str& public_key_info,
                    const str& key_usage, const self_signed_request& request) {
  const str name = name_of(request.common_name);
  str extensions = extension(oid_basic_constraints, true, sequence(str()));
  extensions += extension(oid_key_usage, true, der_tlv(der_bit_string, key_usage));
  extensions +=
      extension(oid_ext_key_usage, false, sequence(oid(oid_server_auth) + oid(oid_client_auth)));
  extensions += subject_alt_name_extension({request.common_name});
  str tbs = der_tlv(der_context_0, der_tlv(der_integer, str("\x02", 1)));  // v3
  tbs += random_serial();
  tbs += signature_algorithm;
  tbs += name;
  tbs += sequence(der_time(request.not_before) + der_time(request.not_after));
  tbs += name;
  tbs += public_key_info;
  tbs += der_tlv(der_context_3, sequence(extensions));
  return sequence(tbs);
}

}  // namespace

// INTEGERs are written in their minimal signed form, so a modulus whose top
// bit is clear (a 2047-bit key) or an exponent with the top bit set still
// gives DER that parsers accept.
str rsa_public_key_info(const str& modulus, const str& exponent) {
  const str key = sequence(der_unsigned_integer(modulus) + der_unsigned_integer(exponent));
  return sequence(sequence(oid(oid_rsa_encryption) + der_tlv(der_null, str())) + der_bits(key));
}

str ec_public_key_info(const str& public_point) {
  return sequence(sequence(oid(oid_ec_public_key) + oid(oid_prime256v1)) + der_bits(public_point));
}

str sha256_with_rsa_algorithm() {
  return sequence(oid(oid_sha256_with_rsa) + der_tlv(der_null, str()));
}

str ecdsa_with_sha256_algorithm() { return sequence(oid(oid_ecdsa_with_sha256)); }

str rsa_sha256_signature(const rsa_key& key, const str& data) {
  return rsa_sign_digest(key, sha256_binary(data), sha256_digest_info);
}

str subject_alt_name_extension(const std::vector<str>& names) {
  str general_names;
  for (const str& name : names) general_names += der_tlv(dns_name_tag, name);
  return extension(oid_subject_alt_name, false, sequence(general_names));
}

str self_signed_rsa_certificate(const rsa_key& key, const self_signed_request& request) {
  const str algorithm = sha256_with_rsa_algorithm();
  const str key_info = rsa_public_key_info(key.n.to_bytes(), key.e.to_bytes());
  const str tbs = tbs_certificate(algorithm, key_info, usage_rsa, request);
  return sequence(tbs + algorithm + der_bits(rsa_sha256_signature(key, tbs)));
}

str self_signed_ec_certificate(const p256_state& state, const str& public_point,
                               const self_signed_request& request) {
  const str algorithm = ecdsa_with_sha256_algorithm();
  const str tbs = tbs_certificate(algorithm, ec_public_key_info(public_point), usage_ec, request);
  return sequence(tbs + algorithm + der_bits(ecdsa_sign_der(state, sha256_binary(tbs))));
}

str rsa_private_key_der(const rsa_key& key) {
  const big_int q_inverse = mod_inverse(key.q, key.p) % key.p;
  str body = der_tlv(der_integer, byte_00);
  for (const big_int* part : {&key.n, &key.e, &key.d, &key.p, &key.q, &key.dp, &key.dq, &q_inverse})
    body += der_unsigned_integer(part->to_bytes());
  return sequence(body);
}

str ec_private_key_der(const str& scalar, const str& public_point) {
  return sequence(der_tlv(der_integer, byte_01) + der_tlv(der_octet_string, scalar) +
                  der_tlv(der_context_0, oid(oid_prime256v1)) +
                  der_tlv(context_1, der_bits(public_point)));
}

str pem_encode(const char* label, const str& der) {
  str out = str::format("-----BEGIN %s-----\n", fmt_cstring(label));
  out += base64_encode(der, 16).replace_all(crlf, lf);
  out += str::format("\n-----END %s-----\n", fmt_cstring(label));
  return out;
}
