#include "crypto/csr.h"

#include "crypto/certificate.h"
#include "crypto/der.h"
#include "crypto/der_writer.h"
#include "crypto/digest.h"
#include "crypto/ecdsa.h"
#include "crypto/p256.h"
#include "crypto/rsa.h"
#include "crypto/self_signed.h"
#include "foundation/log.h"

const char* const csr_default_country = "XX";
const char* const csr_default_state = "Unknown";
const char* const csr_default_locality = "Unknown";
const char* const csr_default_organization = "tellmar";
const char* const csr_default_email = "postmaster@localhost";

namespace {

const str oid_country("\x55\x04\x06", 3);
const str oid_state("\x55\x04\x08", 3);
const str oid_locality("\x55\x04\x07", 3);
const str oid_organization("\x55\x04\x0A", 3);
const str oid_common_name("\x55\x04\x03", 3);
const str oid_email("\x2A\x86\x48\x86\xF7\x0D\x01\x09\x01", 9);
const str oid_extension_request("\x2A\x86\x48\x86\xF7\x0D\x01\x09\x0E", 9);

str relative_name(const str& oid, const str& value) {
  return der_tlv(der_set,
                 der_tlv(der_sequence, der_tlv(der_oid, oid) + der_tlv(der_utf8_string, value)));
}

str subject_name(const str& common_name, const std::map<str, str>& fields) {
  str rdns = relative_name(oid_country, map_get_or(fields, str("C"), str(csr_default_country)));
  rdns += relative_name(oid_state, map_get_or(fields, str("ST"), str(csr_default_state)));
  rdns += relative_name(oid_locality, map_get_or(fields, str("L"), str(csr_default_locality)));
  rdns +=
      relative_name(oid_organization, map_get_or(fields, str("O"), str(csr_default_organization)));
  rdns += relative_name(oid_common_name, common_name);
  rdns += relative_name(oid_email, map_get_or(fields, str("emailAddress"), str(csr_default_email)));
  return der_tlv(der_sequence, rdns);
}

str requested_extensions(const std::vector<str>& names) {
  const str extensions = der_tlv(der_sequence, subject_alt_name_extension(names));
  const str attribute =
      der_tlv(der_sequence, der_tlv(der_oid, oid_extension_request) + der_tlv(der_set, extensions));
  return der_tlv(der_context_0, attribute);
}

str request_info(const std::vector<str>& names, const std::map<str, str>& subject,
                 const str& public_key_info) {
  const str version = der_tlv(der_integer, byte_00);
  return der_tlv(der_sequence, version + subject_name(names[0], subject) + public_key_info +
                                   requested_extensions(names));
}

str rsa_request(const certificate& entry, const std::vector<str>& names,
                const std::map<str, str>& subject) {
  const str info = request_info(names, subject, rsa_public_key_info(entry.rsa_n, entry.rsa_e));
  rsa_key key;
  rsa_set_private_key(key, entry.rsa_d, entry.rsa_e, entry.rsa_n, entry.rsa_p, entry.rsa_q);
  return der_tlv(der_sequence,
                 info + sha256_with_rsa_algorithm() + der_bits(rsa_sha256_signature(key, info)));
}

str ec_request(const certificate& entry, const std::vector<str>& names,
               const std::map<str, str>& subject) {
  p256_state state;
  p256_load_curve(state.curve_params, 0);
  state.sign_private = big_int::from_bytes(entry.ec_private);
  if (state.sign_private.is_zero() || state.sign_private >= state.curve_params.order_int) {
    if (should_log(log_cat_tls, 5))
      log_add_message_global(log_cat_tls, 5, 0, str("EC private key out of range for a request"),
                             empty_str);
    return str();
  }
  state.ecdh_public =
      p256_scalar_mul(state.curve_params, state.sign_private, state.curve_params.base_point);
  const str info = request_info(names, subject, ec_public_key_info(ecdh_public_key(state)));
  return der_tlv(der_sequence, info + ecdsa_with_sha256_algorithm() +
                                   der_bits(ecdsa_sign_der(state, sha256_binary(info))));
}

}  // namespace

str map_get_or(const std::map<str, str>& map, const str& key, const str& fallback) {
  const auto found = map.find(key);
  return found == map.end() ? fallback : found->second;
}

str generate_csr(const certificate& entry, const std::vector<str>& names,
                 const std::map<str, str>& subject) {
  if (names.empty()) return str();
  if (entry.rsa_n.empty() && !entry.ec_private.empty()) return ec_request(entry, names, subject);
  return rsa_request(entry, names, subject);
}
