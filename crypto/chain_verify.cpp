#include "crypto/chain_verify.h"

#include "crypto/cert_store.h"
#include "crypto/der.h"
#include "crypto/digest.h"
#include "crypto/ecdsa.h"
#include "crypto/p256.h"
#include "crypto/rsa.h"
#include "crypto/x509.h"
#include "foundation/encoding.h"
#include "foundation/log.h"

namespace {

constexpr int32_t max_chain_length = 10;
// Clocks at or before this moment (2018-05-22 05:08:40 UTC) have not been set
// yet; refusing every certificate then would lock a fresh box out.
constexpr uint64_t clock_set_after_seconds = 1526965720;
constexpr int refusal_log_level = 4;

// OID contents, compared as encoded bytes.
const str oid_ecdsa_sha256("\x2A\x86\x48\xCE\x3D\x04\x03\x02", 8);
const str oid_p256("\x2A\x86\x48\xCE\x3D\x03\x01\x07", 8);
const str oid_md5_with_rsa("\x2A\x86\x48\x86\xF7\x0D\x01\x01\x04", 9);
const str oid_basic_constraints("\x55\x1D\x13", 3);
const str oid_key_usage("\x55\x1D\x0F", 3);
constexpr unsigned char key_cert_sign_bit = 0x04;  // bit 5 of the first KeyUsage byte

// The RSA signature algorithms with the DigestInfo that EMSA-PKCS1-v1_5
// puts in front of the digest. MD5 is known and refused on purpose: its
// collisions let anyone with a signed certificate make another.
struct rsa_signature_algorithm {
  const char* oid;  // 9 content bytes of sha*WithRSAEncryption
  const char* digest_info;
  int32_t digest_info_length;
  str (*digest)(const str&);
};

const rsa_signature_algorithm rsa_signature_algorithms[] = {
    {"\x2A\x86\x48\x86\xF7\x0D\x01\x01\x05",
     "\x30\x21\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00\x04\x14", 15, sha1_binary},
    {"\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0B",
     "\x30\x31\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19,
     sha256_binary},
    {"\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0C",
     "\x30\x41\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x02\x05\x00\x04\x30", 19,
     sha384_binary},
    {"\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0D",
     "\x30\x51\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x03\x05\x00\x04\x40", 19,
     sha512_binary},
};
constexpr int32_t rsa_algorithm_oid_length = 9;

// The public key that checks a certificate's signature: an EC point (X then
// Y) with its curve, or an RSA modulus and exponent.
struct signer_key {
  str point;
  str curve;
  str modulus;
  str exponent;
};

signer_key key_of(const x509_info& info) {
  if (info.is_ec) return {info.public_point, info.curve, str(), str()};
  return {str(), str(), info.public_modulus, info.public_exponent};
}

signer_key key_of(const certificate& entry) {
  if (entry.is_ec) return {entry.public_point, entry.curve, str(), str()};
  return {str(), str(), entry.public_modulus, entry.public_exponent};
}

void log_refusal(const str& text) {
  log_add_message_global(log_cat_tls, refusal_log_level, 0, text, empty_str);
}

str joined_names(const std::vector<str>& names) {
  str out;
  for (const str& name : names) {
    if (!out.empty()) out.append_char(' ');
    out += name;
  }
  return out;
}

bool within_validity(const x509_info& info, uint64_t now) {
  if (now / 1000 <= clock_set_after_seconds) return true;
  const uint64_t from = asn1_time_to_ms(info.not_before);
  const uint64_t until = asn1_time_to_ms(info.not_after);
  if (now >= from && now <= until) return true;
  if (should_log(log_cat_tls, refusal_log_level))
    log_refusal(str::format("Certificate for %s expired: %s - %s",
                            fmt_str(joined_names(info.names)), fmt_str(info.not_before),
                            fmt_str(info.not_after)));
  return false;
}

// EMSA-PKCS1-v1_5 (RFC 8017, 9.2) for a modulus of modulus_length bytes,
// without its leading zero byte as the recovery returns it; empty when the
// modulus is too short for the padding.
str pkcs1_signature_block(int32_t modulus_length, const str& digest_info, const str& digest) {
  const int32_t padding = modulus_length - 3 - digest_info.length() - digest.length();
  if (padding < 8) return str();
  str block;
  block.reserve(modulus_length - 1);
  block.append_char('\x01');
  block += str::str_repeat_uchar(0xFF, padding);
  block.append_char('\0');
  block += digest_info;
  block += digest;
  return block;
}

bool check_ecdsa(const x509_info& info, const signer_key& key, const str& algorithm) {
  if (algorithm != oid_ecdsa_sha256) {
    if (should_log(log_cat_tls, refusal_log_level))
      log_refusal(
          str::format("Unknown DSA hash algorithm %s", fmt_str(hex_encode(algorithm, true))));
    return false;
  }
  if (key.curve != oid_p256) return false;
  str point;
  point.reserve(1 + key.point.length());
  point.append_char('\x04');
  point += key.point;
  p256_state state;
  return ecdsa_verify(state, point, sha256_binary(info.tbs), info.signature);
}

bool check_rsa(const x509_info& info, const signer_key& key, const str& algorithm, bool use_cache) {
  if (key.modulus.empty() || key.exponent.empty()) return false;
  if (algorithm == oid_md5_with_rsa) {
    if (should_log(log_cat_tls, refusal_log_level))
      log_refusal(str::format("Refusing MD5 signature on certificate for %s",
                              fmt_str(joined_names(info.names))));
    return false;
  }
  const rsa_signature_algorithm* found = nullptr;
  for (const rsa_signature_algorithm& candidate : rsa_signature_algorithms)
    if (algorithm.equals_bytes(candidate.oid, rsa_algorithm_oid_length)) found = &candidate;
  if (!found) {
    if (should_log(log_cat_tls, refusal_log_level))
      log_refusal(str::format("Unknown hash algorithm %s", fmt_str(hex_encode(algorithm, true))));
    return false;
  }
  const str block = rsa_recover_block(key.exponent, key.modulus, info.signature, use_cache);
  if (block.empty()) return false;
  const str expected = pkcs1_signature_block(key.modulus.length(),
                                             str(found->digest_info, found->digest_info_length),
                                             found->digest(info.tbs));
  return !expected.empty() && block == expected;
}

// Whether the certificate's signature verifies with the key; the algorithm
// is the first OID of its signatureAlgorithm.
bool check_signature(const x509_info& info, const signer_key& key, bool use_cache) {
  str algorithm_field = info.signature_algorithm;
  const str algorithm = der_take(algorithm_field, der_oid);
  if (!key.point.empty()) return check_ecdsa(info, key, algorithm);
  return check_rsa(info, key, algorithm, use_cache);
}

// Whether the extensions let the certificate sign certificates: a
// basicConstraints with cA set, and keyCertSign in a keyUsage when there is
// one. Repeated extensions must all agree.
bool may_sign_certificates(const str& extensions) {
  bool has_constraints = false, ca = true, cert_sign = true;
  str rest = extensions;
  str list = der_take(rest, der_sequence);
  for (;;) {
    str extension = der_take(list, der_sequence);
    if (extension.empty()) break;
    const str oid = der_take(extension, der_oid);
    der_take(extension, der_boolean);  // critical or not, both bind
    str value = der_take(extension, der_octet_string);
    if (oid == oid_basic_constraints) {
      has_constraints = true;
      str constraints = der_take(value, der_sequence);
      const str flag = der_take(constraints, der_boolean);
      if (flag.length() != 1 || flag.at(0) == 0) ca = false;
    } else if (oid == oid_key_usage) {
      const str bits = der_take(value, der_bit_string);  // unused-bit count, then the bits
      if (bits.length() < 2 || (bits.at(1) & key_cert_sign_bit) == 0) cert_sign = false;
    }
  }
  return has_constraints && ca && cert_sign;
}

// A version-1 certificate that names itself as issuer: an old root that has
// no extensions to say it is a CA.
bool is_version_1_root(const certificate& entry) {
  if (entry.chain.empty() || entry.issuer != entry.subject) return false;
  str input = entry.chain.front();
  str body = der_take(input, der_sequence);
  str tbs = der_take(body, der_sequence);
  return !tbs.empty() && der_take(tbs, der_context_0).empty();
}

bool issuer_may_sign(const str& issuer_name, bool may_sign) {
  if (may_sign) return true;
  if (should_log(log_cat_tls, refusal_log_level))
    log_refusal(str::format("Certificate issuer %s is not a CA", fmt_str(issuer_name)));
  return false;
}

// The first position after 0, other than index, whose subject names issuer.
int32_t find_issuer_in_chain(const std::vector<str>& chain, int32_t index, const str& issuer) {
  for (int32_t j = 1; j < static_cast<int32_t>(chain.size()); ++j) {
    if (j == index) continue;
    if (dn_common_names(x509_decode(chain[j]).subject) == issuer) return j;
  }
  return -1;
}

int32_t check_against_anchor(const str& purpose, const str& issuer, const x509_info& info,
                             const str& der) {
  const certificate anchor = get_certificate(purpose, issuer, false);
  // A certificate trusted as itself (a self-signed phone or server
  // certificate the user filed) need not be a CA.
  const bool trusted_as_itself = !anchor.chain.empty() && anchor.chain.front() == der;
  if (!trusted_as_itself && !issuer_may_sign(issuer, may_sign_certificates(anchor.extensions) ||
                                                         is_version_1_root(anchor)))
    return -1;
  return check_signature(info, key_of(anchor), true) ? 0 : -1;
}

}  // namespace

int32_t verify_certificate_chain(const str& purpose, uint64_t now, std::vector<str>& chain,
                                 int32_t index, int32_t depth) {
  const int32_t count = static_cast<int32_t>(chain.size());
  if (depth > count || count > max_chain_length) return -1;
  if (index < 0 || index >= count) return -1;
  const x509_info info = x509_decode(chain[index]);
  if (!within_validity(info, now)) return -1;

  const str issuer = dn_common_names(info.issuer);
  if (has_certificate(purpose, issuer))
    return check_against_anchor(purpose, issuer, info, chain[index]);

  const int32_t j = find_issuer_in_chain(chain, index, issuer);
  if (j < 0) {
    const auto stored = ca_store.find(issuer.to_lower());
    if (stored == ca_store.end()) return -1;
    // Checked like any certificate of the chain: the next round finds it there.
    chain.push_back(stored->second);
    return verify_certificate_chain(purpose, now, chain, index, depth);
  }
  const x509_info parent = x509_decode(chain[j]);
  if (!issuer_may_sign(issuer, may_sign_certificates(parent.extensions))) return -1;
  if (!check_signature(info, key_of(parent), true)) return -1;
  return verify_certificate_chain(purpose, now, chain, j, depth + 1);
}

str certificate_chain_root(const std::vector<str>& chain, str& root) {
  std::vector<str> copy = chain;
  return find_chain_root(copy, 0, 0, root);
}

str find_chain_root(std::vector<str>& chain, int32_t index, int32_t depth, str& root) {
  const int32_t count = static_cast<int32_t>(chain.size());
  if (depth > count || index < 0 || index >= count) return str();
  const x509_info info = x509_decode(chain[index]);
  const str issuer = dn_common_names(info.issuer);
  if (issuer == dn_common_names(info.subject)) {
    root = chain[index];
    return issuer;
  }
  if (has_certificate(cert_kind_server, issuer)) {
    const certificate anchor = get_certificate(cert_kind_server, issuer, false);
    root = anchor.chain.empty() ? str() : anchor.chain.front();
    return issuer;
  }
  const int32_t j = find_issuer_in_chain(chain, index, issuer);
  if (j >= 0) return find_chain_root(chain, j, depth + 1, root);
  root = chain[index];
  return issuer;
}

bool is_self_signed(const str& der) {
  const x509_info info = x509_decode(der);
  return check_signature(info, key_of(info), false);
}
