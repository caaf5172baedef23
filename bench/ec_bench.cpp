// P-256 key generation, ECDH shared secret, ECDSA signing and verification
// of a SHA-256 digest, beside OpenSSL's libcrypto (EVP interface, contexts
// made once outside the timed loop). Prints time ratios at the end: ours
// divided by OpenSSL, below 1 is faster.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "bench/bench_ratio.h"
#include "crypto/ecdsa.h"
#include "crypto/p256.h"
#include "foundation/str_util.h"

namespace {

const str& digest() {
  static const str d = random_bytes(32);
  return d;
}

void ours_keygen(benchmark::State& state) {
  p256_state s;
  for (auto _ : state) {
    ecdh_generate_key(s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(ours_keygen);

void ours_ecdh(benchmark::State& state) {
  p256_state a, b;
  ecdh_generate_key(a);
  ecdh_generate_key(b);
  const str peer = ecdh_public_key(b);
  for (auto _ : state) {
    str secret = ecdh_shared_secret(a, peer);
    benchmark::DoNotOptimize(secret);
  }
}
BENCHMARK(ours_ecdh);

void ours_sign(benchmark::State& state) {
  p256_state s;
  ecdh_generate_key(s);
  s.sign_private = s.ecdh_private;
  for (auto _ : state) {
    str sig = ecdsa_sign_der(s, digest());
    benchmark::DoNotOptimize(sig);
  }
}
BENCHMARK(ours_sign);

void ours_verify(benchmark::State& state) {
  p256_state s;
  ecdh_generate_key(s);
  s.sign_private = s.ecdh_private;
  const str pub = ecdh_public_key(s);
  const str sig = ecdsa_sign_der(s, digest());
  p256_state check;
  for (auto _ : state) {
    bool ok = ecdsa_verify(check, pub, digest(), sig);
    if (!ok) state.SkipWithError("signature refused");
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(ours_verify);

EVP_PKEY* openssl_key() { return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"); }

void openssl_keygen(benchmark::State& state) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  EVP_PKEY_keygen_init(ctx);
  EVP_PKEY_CTX_set_group_name(ctx, "P-256");
  for (auto _ : state) {
    EVP_PKEY* key = nullptr;
    EVP_PKEY_keygen(ctx, &key);
    benchmark::DoNotOptimize(key);
    EVP_PKEY_free(key);
  }
  EVP_PKEY_CTX_free(ctx);
}
BENCHMARK(openssl_keygen);

void openssl_ecdh(benchmark::State& state) {
  EVP_PKEY* a = openssl_key();
  EVP_PKEY* b = openssl_key();
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(a, nullptr);
  EVP_PKEY_derive_init(ctx);
  EVP_PKEY_derive_set_peer(ctx, b);
  unsigned char secret[32];
  for (auto _ : state) {
    size_t length = sizeof secret;
    if (EVP_PKEY_derive(ctx, secret, &length) != 1) state.SkipWithError("derive failed");
    benchmark::DoNotOptimize(secret);
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(a);
  EVP_PKEY_free(b);
}
BENCHMARK(openssl_ecdh);

void openssl_sign(benchmark::State& state) {
  EVP_PKEY* key = openssl_key();
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  EVP_PKEY_sign_init(ctx);
  const unsigned char* d = reinterpret_cast<const unsigned char*>(digest().data());
  unsigned char sig[80];
  for (auto _ : state) {
    size_t length = sizeof sig;
    if (EVP_PKEY_sign(ctx, sig, &length, d, 32) != 1) state.SkipWithError("sign failed");
    benchmark::DoNotOptimize(sig);
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
}
BENCHMARK(openssl_sign);

void openssl_verify(benchmark::State& state) {
  EVP_PKEY* key = openssl_key();
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  EVP_PKEY_sign_init(ctx);
  const unsigned char* d = reinterpret_cast<const unsigned char*>(digest().data());
  unsigned char sig[80];
  size_t sig_length = sizeof sig;
  EVP_PKEY_sign(ctx, sig, &sig_length, d, 32);
  EVP_PKEY_verify_init(ctx);
  for (auto _ : state) {
    const int ok = EVP_PKEY_verify(ctx, sig, sig_length, d, 32);
    if (ok != 1) state.SkipWithError("signature refused");
    benchmark::DoNotOptimize(ok);
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
}
BENCHMARK(openssl_verify);

}  // namespace

int main(int argc, char** argv) {
  return run_with_ratios(argc, argv,
                         {{"ours_keygen", "openssl_keygen"},
                          {"ours_ecdh", "openssl_ecdh"},
                          {"ours_sign", "openssl_sign"},
                          {"ours_verify", "openssl_verify"}});
}
