// Certificate reading against OpenSSL's libcrypto in the same run, on one
// P-256 certificate with a subject alternative name list that OpenSSL makes
// at start. Ours slices the fields out of the DER (serial, names, validity,
// key, extensions, signature) and lists the certificate's names, what every
// TLS handshake does with the peer's chain; the reference for that is
// OpenSSL's own TLV reader (ASN1_get_object) walking to the same fields and
// names, and for the PEM pair OpenSSL's PEM reader followed by that walk.
// d2i_X509 and PEM_read_bio_X509, which also build OpenSSL's certificate and
// key objects, run for scale but are not paired: they do more work. Each pair
// is named X/ours and X/openssl_tlv; the ratios are printed at the end (below
// 1: ours is faster).
#include <benchmark/benchmark.h>
#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_ratio.h"
#include "crypto/certificate.h"
#include "crypto/x509.h"
#include "foundation/str.h"

namespace {

struct shared_certificate {
  std::string der;
  std::string pem;
};

shared_certificate make_certificate() {
  shared_certificate out;
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (!key || !cert) {
    std::fprintf(stderr, "key or certificate not made\n");
    std::exit(1);
  }
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 0x1234567);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * 365);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Media"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("www.example.com"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_set_pubkey(cert, key);
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* san = X509V3_EXT_conf_nid(
      nullptr, &ctx, NID_subject_alt_name,
      "DNS:www.example.com,DNS:*.example.com,DNS:mail.example.com,IP:192.0.2.7");
  X509_add_ext(cert, san, -1);
  X509_EXTENSION_free(san);
  X509_sign(cert, key, EVP_sha256());
  unsigned char* der = nullptr;
  const int n = i2d_X509(cert, &der);
  out.der.assign(reinterpret_cast<char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* text = nullptr;
  const long length = BIO_get_mem_data(bio, &text);
  out.pem.assign(text, static_cast<size_t>(length));
  BIO_free(bio);
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

const shared_certificate& shared() {
  static shared_certificate c = make_certificate();
  return c;
}

// The fields ours keeps, as slices of the DER, found with OpenSSL's TLV reader.
struct tlv_fields {
  std::string_view tbs, serial, issuer, subject, not_before, not_after, key_algorithm, curve,
      public_point, extensions, signature_algorithm, signature;
  std::vector<std::string_view> names;
};

struct tlv {
  const unsigned char* start = nullptr;  // the identifier octet
  const unsigned char* content = nullptr;
  long length = 0;
  int tag = 0;
  int cls = 0;

  std::string_view whole() const {
    return {reinterpret_cast<const char*>(start), static_cast<size_t>(content - start + length)};
  }
  std::string_view inside() const {
    return {reinterpret_cast<const char*>(content), static_cast<size_t>(length)};
  }
};

// The element at p (moved past it); false at the end or on a bad element.
bool next_tlv(const unsigned char*& p, const unsigned char* end, tlv& out) {
  if (p >= end) return false;
  out.start = p;
  const int flags = ASN1_get_object(&p, &out.length, &out.tag, &out.cls, end - p);
  if (flags & 0x80) return false;
  out.content = p;
  p += out.length;
  return true;
}

bool same_oid(const tlv& t, const char* bytes, size_t n) {
  return t.tag == V_ASN1_OBJECT && static_cast<size_t>(t.length) == n &&
         std::memcmp(t.content, bytes, n) == 0;
}

// The commonName values of a Name.
void common_names(const tlv& name, std::vector<std::string_view>& out) {
  const unsigned char* p = name.content;
  const unsigned char* end = p + name.length;
  tlv set, attribute, type, value;
  while (next_tlv(p, end, set)) {
    const unsigned char* q = set.content;
    while (next_tlv(q, set.content + set.length, attribute)) {
      const unsigned char* r = attribute.content;
      const unsigned char* r_end = r + attribute.length;
      if (next_tlv(r, r_end, type) && next_tlv(r, r_end, value) && same_oid(type, "\x55\x04\x03", 3))
        out.push_back(value.inside());
    }
  }
}

// Every subjectAltName entry of the Extensions SEQUENCE.
void alt_names(const tlv& extensions, std::vector<std::string_view>& out) {
  const unsigned char* p = extensions.content;
  const unsigned char* end = p + extensions.length;
  tlv extension, part;
  while (next_tlv(p, end, extension)) {
    const unsigned char* q = extension.content;
    const unsigned char* q_end = q + extension.length;
    if (!next_tlv(q, q_end, part) || !same_oid(part, "\x55\x1d\x11", 3)) continue;
    bool found = false;  // the value, after the optional critical flag
    while (!found && next_tlv(q, q_end, part)) found = part.tag == V_ASN1_OCTET_STRING;
    if (!found) continue;
    const unsigned char* r = part.content;
    tlv list, entry;
    if (!next_tlv(r, part.content + part.length, list)) continue;
    const unsigned char* s = list.content;
    while (next_tlv(s, list.content + list.length, entry)) out.push_back(entry.inside());
  }
}

bool tlv_decode(const unsigned char* der, long length, tlv_fields& f) {
  const unsigned char* p = der;
  tlv certificate, tbs, t;
  if (!next_tlv(p, der + length, certificate)) return false;
  p = certificate.content;
  const unsigned char* end = p + certificate.length;
  if (!next_tlv(p, end, tbs)) return false;
  f.tbs = tbs.whole();
  if (!next_tlv(p, end, t)) return false;
  f.signature_algorithm = t.inside();
  if (!next_tlv(p, end, t) || t.length < 1) return false;
  f.signature = t.inside().substr(1);
  p = tbs.content;
  end = p + tbs.length;
  if (!next_tlv(p, end, t)) return false;
  if (t.cls == V_ASN1_CONTEXT_SPECIFIC && t.tag == 0 && !next_tlv(p, end, t)) return false;
  f.serial = t.inside();
  tlv issuer, validity, subject, key;
  if (!next_tlv(p, end, t) || !next_tlv(p, end, issuer) || !next_tlv(p, end, validity) ||
      !next_tlv(p, end, subject) || !next_tlv(p, end, key))
    return false;
  f.issuer = issuer.inside();
  f.subject = subject.inside();
  const unsigned char* v = validity.content;
  if (!next_tlv(v, validity.content + validity.length, t)) return false;
  f.not_before = t.inside();
  if (!next_tlv(v, validity.content + validity.length, t)) return false;
  f.not_after = t.inside();
  const unsigned char* k = key.content;
  const unsigned char* k_end = k + key.length;
  tlv algorithm, bits;
  if (!next_tlv(k, k_end, algorithm) || !next_tlv(k, k_end, bits) || bits.length < 2) return false;
  f.public_point = bits.inside().substr(2);  // unused-bits octet, point format
  const unsigned char* a = algorithm.content;
  const unsigned char* a_end = a + algorithm.length;
  if (!next_tlv(a, a_end, t)) return false;
  f.key_algorithm = t.inside();
  if (next_tlv(a, a_end, t) && t.tag == V_ASN1_OBJECT) f.curve = t.inside();
  tlv extensions;
  while (next_tlv(p, end, t)) {
    if (t.cls != V_ASN1_CONTEXT_SPECIFIC || t.tag != 3) continue;
    const unsigned char* e = t.content;
    if (!next_tlv(e, t.content + t.length, extensions)) return false;
    f.extensions = extensions.inside();
  }
  f.names.clear();
  common_names(subject, f.names);
  if (!f.extensions.empty()) alt_names(extensions, f.names);
  return true;
}

void decode_ours(benchmark::State& state) {
  const str der(shared().der.data(), static_cast<int32_t>(shared().der.size()));
  for (auto _ : state) {
    x509_info info = x509_decode(der);
    benchmark::DoNotOptimize(info.names.size());
  }
}
BENCHMARK(decode_ours)->Name("decode/ours");

void decode_openssl(benchmark::State& state) {
  const std::string& der = shared().der;
  for (auto _ : state) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    GENERAL_NAMES* names =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    benchmark::DoNotOptimize(sk_GENERAL_NAME_num(names));
    GENERAL_NAMES_free(names);
    X509_free(cert);
  }
}
BENCHMARK(decode_openssl)->Name("x509_object/openssl");

void decode_openssl_tlv(benchmark::State& state) {
  const std::string& der = shared().der;
  tlv_fields fields;
  for (auto _ : state) {
    if (!tlv_decode(reinterpret_cast<const unsigned char*>(der.data()), static_cast<long>(der.size()),
                    fields))
      state.SkipWithError("certificate not walked");
    benchmark::DoNotOptimize(fields.names.size());
  }
}
BENCHMARK(decode_openssl_tlv)->Name("decode/openssl_tlv");

void pem_ours(benchmark::State& state) {
  const str text(shared().pem.data(), static_cast<int32_t>(shared().pem.size()));
  for (auto _ : state) {
    certificate entry;
    benchmark::DoNotOptimize(parse_certificate_pem(entry, str(""), text, str()));
  }
}
BENCHMARK(pem_ours)->Name("pem/ours");

void pem_openssl(benchmark::State& state) {
  const std::string& text = shared().pem;
  for (auto _ : state) {
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(cert);
    X509_free(cert);
    BIO_free(bio);
  }
}
BENCHMARK(pem_openssl)->Name("pem_x509_object/openssl");

void pem_openssl_tlv(benchmark::State& state) {
  const std::string& text = shared().pem;
  tlv_fields fields;
  for (auto _ : state) {
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* der = nullptr;
    long length = 0;
    if (PEM_read_bio(bio, &name, &header, &der, &length) != 1 || !tlv_decode(der, length, fields))
      state.SkipWithError("certificate not read");
    benchmark::DoNotOptimize(fields.names.size());
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(der);
    BIO_free(bio);
  }
}
BENCHMARK(pem_openssl_tlv)->Name("pem/openssl_tlv");

}  // namespace

int main(int argc, char** argv) {
  // Both sides must read the same certificate, or the comparison means nothing.
  const shared_certificate& c = shared();
  const x509_info info = x509_decode(str(c.der.data(), static_cast<int32_t>(c.der.size())));
  if (info.names.size() != 5 || info.public_point.length() != 64) {
    std::fprintf(stderr, "certificate not decoded\n");
    return 1;
  }
  tlv_fields fields;
  if (!tlv_decode(reinterpret_cast<const unsigned char*>(c.der.data()), static_cast<long>(c.der.size()),
                  fields) ||
      fields.names.size() != info.names.size() ||
      fields.public_point.size() != static_cast<size_t>(info.public_point.length()) ||
      fields.serial.size() != static_cast<size_t>(info.serial.length())) {
    std::fprintf(stderr, "certificate not walked with OpenSSL's TLV reader\n");
    return 1;
  }
  return run_with_ratios(
      argc, argv,
      {{"decode/ours", "decode/openssl_tlv", "DER to the same field slices and names"},
       {"pem/ours", "pem/openssl_tlv", "PEM to DER, then the same field slices and names"}});
}
