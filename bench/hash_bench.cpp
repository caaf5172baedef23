// The system's MD5, SHA-1, SHA-256 and HMAC-SHA1 against OpenSSL's libcrypto
// over 1 KB and 64 KB messages, in the same run. Each pair is named X/ours
// and X/openssl; the ratio of the two times is printed at the end (below 1:
// ours is faster). OpenSSL is driven through prefetched EVP digests and an
// EVP_MAC context re-keyed per message, its fastest general interface.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include "bench/bench_ratio.h"
#include "crypto/digest.h"
#include "crypto/hmac.h"
#include "foundation/str.h"

namespace {

str message_of(int n) {
  str s = str::str_repeat('\0', n);
  for (int i = 0; i < n; ++i) s.set_at(i, static_cast<char>(i * 131 + 7));
  return s;
}

template <str (*F)(const str&)>
void ours(benchmark::State& state) {
  const str m = message_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    str d = F(m);
    benchmark::DoNotOptimize(d.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void openssl_digest(benchmark::State& state, const char* name) {
  const str m = message_of(static_cast<int>(state.range(0)));
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  for (auto _ : state) {
    EVP_Digest(m.data(), static_cast<size_t>(m.length()), out, &len, md, nullptr);
    benchmark::DoNotOptimize(out);
  }
  EVP_MD_free(md);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

const str hmac_key("0123456789abcdefghij");  // an SRTP-sized 20-byte key

void hmac_sha1_ours(benchmark::State& state) {
  const str m = message_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    str d = hmac_sha1(hmac_key, m);
    benchmark::DoNotOptimize(d.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void hmac_sha1_openssl(benchmark::State& state) {
  const str m = message_of(static_cast<int>(state.range(0)));
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  char digest_name[] = "SHA1";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
                         OSSL_PARAM_construct_end()};
  EVP_MAC_CTX_set_params(ctx, params);
  const unsigned char* key = reinterpret_cast<const unsigned char*>(hmac_key.data());
  unsigned char out[EVP_MAX_MD_SIZE];
  size_t len = 0;
  for (auto _ : state) {
    EVP_MAC_init(ctx, key, static_cast<size_t>(hmac_key.length()), nullptr);
    EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(m.data()), static_cast<size_t>(m.length()));
    EVP_MAC_final(ctx, out, &len, sizeof out);
    benchmark::DoNotOptimize(out);
  }
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(ours<md5_binary>)->Name("md5_1k/ours")->Arg(1024);
BENCHMARK_CAPTURE(openssl_digest, md5, "MD5")->Name("md5_1k/openssl")->Arg(1024);
BENCHMARK(ours<md5_binary>)->Name("md5_64k/ours")->Arg(65536);
BENCHMARK_CAPTURE(openssl_digest, md5, "MD5")->Name("md5_64k/openssl")->Arg(65536);
BENCHMARK(ours<sha1_binary>)->Name("sha1_1k/ours")->Arg(1024);
BENCHMARK_CAPTURE(openssl_digest, sha1, "SHA1")->Name("sha1_1k/openssl")->Arg(1024);
BENCHMARK(ours<sha1_binary>)->Name("sha1_64k/ours")->Arg(65536);
BENCHMARK_CAPTURE(openssl_digest, sha1, "SHA1")->Name("sha1_64k/openssl")->Arg(65536);
BENCHMARK(ours<sha256_binary>)->Name("sha256_1k/ours")->Arg(1024);
BENCHMARK_CAPTURE(openssl_digest, sha256, "SHA256")->Name("sha256_1k/openssl")->Arg(1024);
BENCHMARK(ours<sha256_binary>)->Name("sha256_64k/ours")->Arg(65536);
BENCHMARK_CAPTURE(openssl_digest, sha256, "SHA256")->Name("sha256_64k/openssl")->Arg(65536);
BENCHMARK(hmac_sha1_ours)->Name("hmac_sha1_1k/ours")->Arg(1024);
BENCHMARK(hmac_sha1_openssl)->Name("hmac_sha1_1k/openssl")->Arg(1024);
BENCHMARK(hmac_sha1_ours)->Name("hmac_sha1_64k/ours")->Arg(65536);
BENCHMARK(hmac_sha1_openssl)->Name("hmac_sha1_64k/openssl")->Arg(65536);

}  // namespace

int main(int argc, char** argv) {
  // Names carry the argument: "md5_1k/ours/1024".
  return run_with_ratios(argc, argv,
                         {{"md5_1k/ours/1024", "md5_1k/openssl/1024"},
                          {"md5_64k/ours/65536", "md5_64k/openssl/65536"},
                          {"sha1_1k/ours/1024", "sha1_1k/openssl/1024"},
                          {"sha1_64k/ours/65536", "sha1_64k/openssl/65536"},
                          {"sha256_1k/ours/1024", "sha256_1k/openssl/1024"},
                          {"sha256_64k/ours/65536", "sha256_64k/openssl/65536"},
                          {"hmac_sha1_1k/ours/1024", "hmac_sha1_1k/openssl/1024"},
                          {"hmac_sha1_64k/ours/65536", "hmac_sha1_64k/openssl/65536"}});
}
