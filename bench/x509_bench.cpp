// Certificate reading against OpenSSL's libcrypto in the same run, on one
// P-256 certificate with a subject alternative name list that OpenSSL makes
// at start: decoding the DER with its names (what every TLS handshake does
// with the peer's chain), and reading it from PEM text. Each pair is named
// X/ours and X/openssl; the ratios are printed at the end (below 1: ours is
// faster).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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
BENCHMARK(decode_openssl)->Name("decode/openssl");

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
BENCHMARK(pem_openssl)->Name("pem/openssl");

}  // namespace

int main(int argc, char** argv) {
  // Both sides must read the same certificate, or the comparison means nothing.
  const shared_certificate& c = shared();
  const x509_info info = x509_decode(str(c.der.data(), static_cast<int32_t>(c.der.size())));
  if (info.names.size() != 5 || info.public_point.length() != 64) {
    std::fprintf(stderr, "certificate not decoded\n");
    return 1;
  }
  return run_with_ratios(argc, argv, {{"decode/ours", "decode/openssl"}, {"pem/ours", "pem/openssl"}});
}
