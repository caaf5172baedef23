// Digest checks per second: the registrar's check of one Authorization
// value (parameter parsing, nonce lookup, the RFC 2617 response and its
// comparison) against the bare computation of the same response with
// OpenSSL's MD5, in the same run. The ratio printed at the end says how
// many times the reference's time one check takes.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>

#include "bench/bench_ratio.h"
#include "crypto/hmac.h"
#include "server/auth/digest.h"

namespace {

const char* const nonce = "5f1c2b7a9e0d4c3b8a7f6e5d4c3b2a19";
const char* const user = "100";
const char* const realm = "pbx.example.com";
const char* const password = "s3cret-pass";
const char* const method = "REGISTER";
const char* const uri = "sip:pbx.example.com";

str authorization_value() {
  const str response = digest_response(str(nonce), str(user), str(realm), str(password), str(method), str(uri),
                                       str(), str(), str());
  return str::format("Digest username=\"%s\",realm=\"%s\",nonce=\"%s\",uri=\"%s\",response=\"%s\",algorithm=MD5",
                     fmt_str(str(user)), fmt_str(str(realm)), fmt_str(str(nonce)), fmt_str(str(uri)),
                     fmt_str(response));
}

void check_ours(benchmark::State& state) {
  const str value = authorization_value();
  const str n(nonce), m(method), u(uri), r(realm), us(user), p(password);
  nonce_table nonces;
  for (auto _ : state) {
    nonces[n] = std::pair<str, str>();  // a nonce without qop serves one request
    bool known = false;
    const bool ok = check_authorization_value(value, m, u, r, us, p, nonces, known);
    if (!ok) state.SkipWithError("check failed");
    benchmark::DoNotOptimize(ok);
  }
}

void md5_hex(EVP_MD_CTX* ctx, const EVP_MD* md, const std::string& in, char out[32]) {
  static const char digits[] = "0123456789abcdef";
  unsigned char d[16];
  unsigned int n = 0;
  EVP_DigestInit_ex(ctx, md, nullptr);
  EVP_DigestUpdate(ctx, in.data(), in.size());
  EVP_DigestFinal_ex(ctx, d, &n);
  for (int i = 0; i < 16; i++) {
    out[2 * i] = digits[d[i] >> 4];
    out[2 * i + 1] = digits[d[i] & 15];
  }
}

void check_openssl(benchmark::State& state) {
  const str value = authorization_value();
  const std::string expected(value.data() + std::string(value.data(), value.length()).find("response=\"") + 10, 32);
  EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const std::string a1 = std::string(user) + ":" + realm + ":" + password;
  const std::string a2 = std::string(method) + ":" + uri;
  for (auto _ : state) {
    char ha1[32], ha2[32], response[32];
    md5_hex(ctx, md, a1, ha1);
    md5_hex(ctx, md, a2, ha2);
    md5_hex(ctx, md, std::string(ha1, 32) + ":" + nonce + ":" + std::string(ha2, 32), response);
    const bool ok = memcmp(response, expected.data(), 32) == 0;
    if (!ok) state.SkipWithError("check failed");
    benchmark::DoNotOptimize(ok);
  }
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);
}

BENCHMARK(check_ours)->Name("digest_check/ours");
BENCHMARK(check_openssl)->Name("digest_check/openssl");

}  // namespace

int main(int argc, char** argv) {
  return run_with_ratios(argc, argv, {{"digest_check/ours", "digest_check/openssl"}});
}
