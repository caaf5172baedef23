// AES as the system uses it on its hot paths, beside OpenSSL's libcrypto
// (EVP) in the same run: AES-128 counter mode on 160-byte SRTP payloads with
// the counter block rewritten per packet, and AES-128-GCM sealing of 1 KB
// and 16 KB TLS records with 13 bytes of additional data. Before timing,
// every case checks that both give the same bytes. Prints time ratios at the
// end: ours divided by OpenSSL, below 1 is faster. OpenSSL uses AES-NI and
// carry-less multiplication where the CPU has them; run with
// OPENSSL_ia32cap="~0x200000200000000" to compare with its table code.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_ratio.h"
#include "crypto/aes.h"
#include "crypto/aes_ctr.h"

namespace {

constexpr int srtp_payload = 160;

str pattern(int32_t n, int seed) {
  str s = str::str_repeat(0, n);
  for (int32_t i = 0; i < n; ++i) s.set_at(i, static_cast<char>((i * 131 + seed * 17 + 7) & 255));
  return s;
}

const uint8_t* bytes(const str& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

void fail(const char* what) {
  std::fprintf(stderr, "aes_bench: %s differs from OpenSSL\n", what);
  std::exit(1);
}

// One SRTP packet as the media side ciphers it: the packet index goes into
// the counter block, then the payload is ciphered.
void set_packet_counter(uint8_t* counter, const str& salt, uint32_t index) {
  memcpy(counter, salt.data(), 14);
  counter[14] = counter[15] = 0;
  for (int i = 0; i < 4; ++i) counter[13 - i] ^= static_cast<uint8_t>(index >> (8 * i));
}

struct srtp_case {
  str key = pattern(16, 1);
  str salt = pattern(14, 2);
  str payload = pattern(srtp_payload, 3);
};

void ours_srtp_ctr_160(benchmark::State& state) {
  srtp_case c;
  aes_cm_build_tables();
  aes_cm cm;
  aes_cm_set_key(cm, c.key, c.salt);
  uint32_t index = 0;
  for (auto _ : state) {
    set_packet_counter(cm.counter, c.salt, index++);
    str out = aes_cm_crypt(cm, c.payload);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * srtp_payload);
}
BENCHMARK(ours_srtp_ctr_160);

void openssl_srtp_ctr_160(benchmark::State& state) {
  srtp_case c;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, bytes(c.key), nullptr);
  uint8_t counter[16];
  uint8_t out[srtp_payload];
  int len = 0;
  uint32_t index = 0;
  for (auto _ : state) {
    set_packet_counter(counter, c.salt, index++);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, counter);
    EVP_EncryptUpdate(ctx, out, &len, bytes(c.payload), srtp_payload);
    benchmark::DoNotOptimize(out);
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * srtp_payload);
}
BENCHMARK(openssl_srtp_ctr_160);

struct gcm_case {
  str key = pattern(16, 4);
  str fixed_iv = pattern(4, 5);
  str nonce = pattern(8, 6);
  str additional = pattern(13, 7);
};

std::string openssl_gcm_seal(EVP_CIPHER_CTX* ctx, const gcm_case& c, const str& plain) {
  uint8_t iv[12];
  memcpy(iv, c.fixed_iv.data(), 4);
  memcpy(iv + 4, c.nonce.data(), 8);
  std::string out(static_cast<size_t>(plain.length()) + 16, '\0');
  uint8_t* w = reinterpret_cast<uint8_t*>(out.data());
  int len = 0;
  EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, iv);
  EVP_EncryptUpdate(ctx, nullptr, &len, bytes(c.additional), c.additional.length());
  EVP_EncryptUpdate(ctx, w, &len, bytes(plain), plain.length());
  EVP_EncryptFinal_ex(ctx, w + len, &len);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, w + plain.length());
  return out;
}

EVP_CIPHER_CTX* openssl_gcm_context(const gcm_case& c) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr, bytes(c.key), nullptr);
  return ctx;
}

void ours_gcm(benchmark::State& state) {
  gcm_case c;
  const str plain = pattern(static_cast<int32_t>(state.range(0)), 8);
  aes a;
  a.init(128, aes::mode_gcm);
  a.set_encrypt_key(c.key, c.fixed_iv);
  for (auto _ : state) {
    str out = a.encrypt(plain, c.additional, c.nonce);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(ours_gcm)->Arg(1024)->Arg(16384);

void openssl_gcm(benchmark::State& state) {
  gcm_case c;
  const str plain = pattern(static_cast<int32_t>(state.range(0)), 8);
  EVP_CIPHER_CTX* ctx = openssl_gcm_context(c);
  for (auto _ : state) {
    std::string out = openssl_gcm_seal(ctx, c, plain);
    benchmark::DoNotOptimize(out);
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(openssl_gcm)->Arg(1024)->Arg(16384);

void check_same_results() {
  srtp_case s;
  aes_cm_build_tables();
  aes_cm cm;
  aes_cm_set_key(cm, s.key, s.salt);
  set_packet_counter(cm.counter, s.salt, 77);
  const str ours = aes_cm_crypt(cm, s.payload);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  uint8_t counter[16];
  uint8_t out[srtp_payload];
  int len = 0;
  set_packet_counter(counter, s.salt, 77);
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, bytes(s.key), counter);
  EVP_EncryptUpdate(ctx, out, &len, bytes(s.payload), srtp_payload);
  EVP_CIPHER_CTX_free(ctx);
  if (ours.length() != srtp_payload || memcmp(ours.data(), out, srtp_payload) != 0) fail("AES-CM");

  gcm_case c;
  ctx = openssl_gcm_context(c);
  for (int32_t n : {1024, 16384}) {
    const str plain = pattern(n, 8);
    aes a;
    a.init(128, aes::mode_gcm);
    a.set_encrypt_key(c.key, c.fixed_iv);
    const str sealed = a.encrypt(plain, c.additional, c.nonce);
    const std::string ref = openssl_gcm_seal(ctx, c, plain);
    if (static_cast<size_t>(sealed.length()) != ref.size() || memcmp(sealed.data(), ref.data(), ref.size()) != 0)
      fail("AES-GCM");
  }
  EVP_CIPHER_CTX_free(ctx);
}

}  // namespace

int main(int argc, char** argv) {
  check_same_results();
  return run_with_ratios(argc, argv,
                         {{"ours_srtp_ctr_160", "openssl_srtp_ctr_160"},
                          {"ours_gcm/1024", "openssl_gcm/1024"},
                          {"ours_gcm/16384", "openssl_gcm/16384"}});
}
