// RSA-2048 against OpenSSL's libcrypto in the same run, on one key that
// OpenSSL generates at start: PKCS#1 v1.5 signing of a SHA-256 digest
// (private operation with the CRT), the public operation of a signature
// check, the key set-up that every signer pays (CRT values from the primes),
// and a full-length 2048-bit modular exponentiation. Each pair is named
// X/ours and X/openssl; the ratios are printed at the end (below 1: ours is
// faster).
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_ratio.h"
#include "crypto/big_int.h"
#include "crypto/rsa.h"
#include "foundation/str.h"

namespace {

const unsigned char sha256_header[19] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                         0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};

struct shared_key {
  EVP_PKEY* pkey = nullptr;
  str n, e, d, p, q;
  unsigned char digest[32];
};

str bn_param(EVP_PKEY* pkey, const char* name) {
  BIGNUM* bn = nullptr;
  if (!EVP_PKEY_get_bn_param(pkey, name, &bn)) {
    std::fprintf(stderr, "no %s in the key\n", name);
    std::exit(1);
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, bytes.data());
  BN_free(bn);
  return str(bytes.data(), static_cast<int32_t>(bytes.size()));
}

shared_key& key() {
  static shared_key k = [] {
    shared_key s;
    s.pkey = EVP_RSA_gen(2048);
    if (!s.pkey) {
      std::fprintf(stderr, "key generation failed\n");
      std::exit(1);
    }
    s.n = bn_param(s.pkey, OSSL_PKEY_PARAM_RSA_N);
    s.e = bn_param(s.pkey, OSSL_PKEY_PARAM_RSA_E);
    s.d = bn_param(s.pkey, OSSL_PKEY_PARAM_RSA_D);
    s.p = bn_param(s.pkey, OSSL_PKEY_PARAM_RSA_FACTOR1);
    s.q = bn_param(s.pkey, OSSL_PKEY_PARAM_RSA_FACTOR2);
    for (int i = 0; i < 32; ++i) s.digest[i] = static_cast<unsigned char>(i * 37 + 1);
    return s;
  }();
  return k;
}

str our_signature() {
  rsa_key rk;
  rsa_set_private_key(rk, key().d, key().e, key().n, key().p, key().q);
  return rsa_sign_digest(rk, str(key().digest, 32), str(sha256_header, 19));
}

void sign_ours(benchmark::State& state) {
  rsa_key rk;
  rsa_set_private_key(rk, key().d, key().e, key().n, key().p, key().q);
  const str digest(key().digest, 32), header(sha256_header, 19);
  for (auto _ : state) {
    str sig = rsa_sign_digest(rk, digest, header);
    benchmark::DoNotOptimize(sig.data());
  }
}
BENCHMARK(sign_ours)->Name("sign/ours")->Unit(benchmark::kMicrosecond);

EVP_PKEY_CTX* openssl_context(bool sign) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key().pkey, nullptr);
  if (!ctx || (sign ? EVP_PKEY_sign_init(ctx) : EVP_PKEY_verify_init(ctx)) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) <= 0) {
    std::fprintf(stderr, "OpenSSL context failed\n");
    std::exit(1);
  }
  return ctx;
}

void sign_openssl(benchmark::State& state) {
  EVP_PKEY_CTX* ctx = openssl_context(true);
  unsigned char sig[512];
  for (auto _ : state) {
    size_t len = sizeof sig;
    if (EVP_PKEY_sign(ctx, sig, &len, key().digest, 32) <= 0) state.SkipWithError("sign failed");
    benchmark::DoNotOptimize(sig);
  }
  EVP_PKEY_CTX_free(ctx);
}
BENCHMARK(sign_openssl)->Name("sign/openssl")->Unit(benchmark::kMicrosecond);

// What a signer pays per use: the key is built from its five numbers.
void key_setup_ours(benchmark::State& state) {
  for (auto _ : state) {
    rsa_key rk;
    rsa_set_private_key(rk, key().d, key().e, key().n, key().p, key().q);
    benchmark::DoNotOptimize(rk.crt_q.magnitude.data());
  }
}
BENCHMARK(key_setup_ours)->Name("key_setup/ours")->Unit(benchmark::kMicrosecond);

void key_setup_openssl(benchmark::State& state) {
  BIGNUM* bn[5];
  const str* parts[5] = {&key().n, &key().e, &key().d, &key().p, &key().q};
  for (int i = 0; i < 5; ++i)
    bn[i] = BN_bin2bn(reinterpret_cast<const unsigned char*>(parts[i]->data()), parts[i]->length(), nullptr);
  BN_CTX* bctx = BN_CTX_new();
  for (auto _ : state) {
    // The same derivations: d mod (p-1), d mod (q-1), q^-1 mod p.
    BIGNUM* p1 = BN_dup(bn[3]);
    BIGNUM* q1 = BN_dup(bn[4]);
    BN_sub_word(p1, 1);
    BN_sub_word(q1, 1);
    BIGNUM* dp = BN_new();
    BIGNUM* dq = BN_new();
    BN_mod(dp, bn[2], p1, bctx);
    BN_mod(dq, bn[2], q1, bctx);
    BIGNUM* qinv = BN_mod_inverse(nullptr, bn[4], bn[3], bctx);
    BIGNUM* pinv = BN_mod_inverse(nullptr, bn[3], bn[4], bctx);
    benchmark::DoNotOptimize(qinv);
    BN_free(p1), BN_free(q1), BN_free(dp), BN_free(dq), BN_free(qinv), BN_free(pinv);
  }
  BN_CTX_free(bctx);
  for (BIGNUM* b : bn) BN_free(b);
}
BENCHMARK(key_setup_openssl)->Name("key_setup/openssl")->Unit(benchmark::kMicrosecond);

void verify_ours(benchmark::State& state) {
  const str sig = our_signature();
  for (auto _ : state) {
    str block = rsa_recover_block(key().e, key().n, sig, false);
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(verify_ours)->Name("verify/ours")->Unit(benchmark::kMicrosecond);

void verify_openssl(benchmark::State& state) {
  EVP_PKEY_CTX* ctx = openssl_context(false);
  const str sig = our_signature();
  for (auto _ : state) {
    if (EVP_PKEY_verify(ctx, reinterpret_cast<const unsigned char*>(sig.data()), static_cast<size_t>(sig.length()),
                        key().digest, 32) != 1)
      state.SkipWithError("verify failed");
  }
  EVP_PKEY_CTX_free(ctx);
}
BENCHMARK(verify_openssl)->Name("verify/openssl")->Unit(benchmark::kMicrosecond);

// base^d mod n with the full-length private exponent (no CRT).
void mod_exp_ours(benchmark::State& state) {
  const big_int base = big_int::from_bytes(key().p) * big_int(12345);
  const big_int d = big_int::from_bytes(key().d), n = big_int::from_bytes(key().n);
  for (auto _ : state) {
    big_int r = mod_exp(base, d, n);
    benchmark::DoNotOptimize(r.magnitude.data());
  }
}
BENCHMARK(mod_exp_ours)->Name("mod_exp_2048/ours")->Unit(benchmark::kMicrosecond);

void mod_exp_openssl(benchmark::State& state) {
  BIGNUM* base = BN_bin2bn(reinterpret_cast<const unsigned char*>(key().p.data()), key().p.length(), nullptr);
  BN_mul_word(base, 12345);
  BIGNUM* d = BN_bin2bn(reinterpret_cast<const unsigned char*>(key().d.data()), key().d.length(), nullptr);
  BIGNUM* n = BN_bin2bn(reinterpret_cast<const unsigned char*>(key().n.data()), key().n.length(), nullptr);
  BIGNUM* r = BN_new();
  BN_CTX* bctx = BN_CTX_new();
  for (auto _ : state) {
    BN_mod_exp_mont(r, base, d, n, bctx, nullptr);
    benchmark::DoNotOptimize(r);
  }
  BN_free(base), BN_free(d), BN_free(n), BN_free(r);
  BN_CTX_free(bctx);
}
BENCHMARK(mod_exp_openssl)->Name("mod_exp_2048/openssl")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Both sides must produce the same signature, or the comparison means nothing.
  {
    EVP_PKEY_CTX* ctx = openssl_context(true);
    unsigned char sig[512];
    size_t len = sizeof sig;
    const str ours = our_signature();
    if (EVP_PKEY_sign(ctx, sig, &len, key().digest, 32) <= 0 || ours != str(sig, static_cast<int32_t>(len))) {
      std::fprintf(stderr, "signatures differ\n");
      return 1;
    }
    EVP_PKEY_CTX_free(ctx);
  }
  return run_with_ratios(argc, argv,
                         {{"sign/ours", "sign/openssl"},
                          {"verify/ours", "verify/openssl"},
                          {"key_setup/ours", "key_setup/openssl"},
                          {"mod_exp_2048/ours", "mod_exp_2048/openssl"}});
}
