// The TLS record layer on its hot path, beside OpenSSL's libcrypto in the
// same run: one application-data record sealed by a client tls and opened
// by a server tls, for AES-128-GCM and for AES-128-CBC with HMAC-SHA1
// (TLS 1.2), 1 KB and 16 KB of data. The reference does the same
// cryptography with EVP and HMAC (seal and open, MAC over the 13 header
// bytes and the data) without any record framing, so the ratio shows what
// the record layer costs above the ciphers. Prints time ratios at the end:
// ours divided by OpenSSL, below 1 is faster.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "crypto/tls.h"

namespace {

str pattern(int32_t n, int seed) {
  str s = str::str_repeat(0, n);
  for (int32_t i = 0; i < n; ++i) s.set_at(i, static_cast<char>((i * 131 + seed * 17 + 7) & 255));
  return s;
}

void key_side(tls& side, bool client, uint16_t suite) {
  side.version = str::str_chars2(3, 3);
  side.cipher_suite = str::str_chars2(static_cast<char>(suite >> 8), static_cast<char>(suite));
  side.params.connection_end = client ? 1 : 0;
  side.params.master_secret = str::str_repeat(0x4d, 48);
  side.params.client_random = str::str_repeat(0x43, 32);
  side.params.server_random = str::str_repeat(0x53, 32);
  side.perform_change_cipher_spec();
  side.read_protected = side.write_protected = side.established = true;
}

void ours(benchmark::State& state, uint16_t suite) {
  tls client;
  tls server;
  key_side(client, true, suite);
  key_side(server, false, suite);
  const str data = pattern(static_cast<int32_t>(state.range(0)), 1);
  for (auto _ : state) {
    str plain = server.receive(client.send(data));
    if (plain.length() != data.length()) {
      std::fprintf(stderr, "tls_record_bench: record did not open\n");
      std::exit(1);
    }
    benchmark::DoNotOptimize(plain);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void gcm_ours(benchmark::State& state) { ours(state, 0xC02F); }
void cbc_ours(benchmark::State& state) { ours(state, 0x002F); }

void gcm_openssl(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string data(static_cast<size_t>(n), 'd');
  std::vector<uint8_t> sealed(static_cast<size_t>(n));
  std::vector<uint8_t> opened(static_cast<size_t>(n));
  uint8_t key[16] = {1, 2, 3};
  uint8_t nonce[12] = {4, 5, 6};
  uint8_t aad[13] = {7};
  uint8_t tag[16];
  EVP_CIPHER_CTX* seal = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* open = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(seal, EVP_aes_128_gcm(), nullptr, key, nullptr);
  EVP_DecryptInit_ex(open, EVP_aes_128_gcm(), nullptr, key, nullptr);
  int len = 0;
  for (auto _ : state) {
    ++nonce[11];
    EVP_EncryptInit_ex(seal, nullptr, nullptr, nullptr, nonce);
    EVP_EncryptUpdate(seal, nullptr, &len, aad, 13);
    EVP_EncryptUpdate(seal, sealed.data(), &len, reinterpret_cast<const uint8_t*>(data.data()), n);
    EVP_EncryptFinal_ex(seal, sealed.data() + len, &len);
    EVP_CIPHER_CTX_ctrl(seal, EVP_CTRL_GCM_GET_TAG, 16, tag);
    EVP_DecryptInit_ex(open, nullptr, nullptr, nullptr, nonce);
    EVP_DecryptUpdate(open, nullptr, &len, aad, 13);
    EVP_DecryptUpdate(open, opened.data(), &len, sealed.data(), n);
    EVP_CIPHER_CTX_ctrl(open, EVP_CTRL_GCM_SET_TAG, 16, tag);
    if (EVP_DecryptFinal_ex(open, opened.data() + len, &len) != 1) std::exit(1);
    benchmark::DoNotOptimize(opened.data());
  }
  EVP_CIPHER_CTX_free(seal);
  EVP_CIPHER_CTX_free(open);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void cbc_openssl(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int padded = (n + 20 + 16) / 16 * 16;
  std::vector<uint8_t> plain(static_cast<size_t>(padded), 'd');
  std::vector<uint8_t> sealed(static_cast<size_t>(padded + 16));
  std::vector<uint8_t> opened(static_cast<size_t>(padded + 16));
  uint8_t key[16] = {1, 2, 3};
  uint8_t mac_key[20] = {9};
  uint8_t iv[16] = {4};
  uint8_t header[13] = {0};
  uint8_t mac[EVP_MAX_MD_SIZE];
  size_t mac_len = 0;
  EVP_CIPHER_CTX* seal = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* open = EVP_CIPHER_CTX_new();
  EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* h = EVP_MAC_CTX_new(hmac);
  char digest_name[] = "SHA1";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
                         OSSL_PARAM_construct_end()};
  EVP_MAC_CTX_set_params(h, params);
  int len = 0;
  for (auto _ : state) {
    EVP_MAC_init(h, mac_key, 20, nullptr);
    EVP_MAC_update(h, header, 13);
    EVP_MAC_update(h, plain.data(), static_cast<size_t>(n));
    EVP_MAC_final(h, mac, &mac_len, sizeof mac);
    memcpy(plain.data() + n, mac, 20);
    EVP_EncryptInit_ex(seal, EVP_aes_128_cbc(), nullptr, key, iv);
    EVP_CIPHER_CTX_set_padding(seal, 0);
    EVP_EncryptUpdate(seal, sealed.data(), &len, plain.data(), padded);
    EVP_DecryptInit_ex(open, EVP_aes_128_cbc(), nullptr, key, iv);
    EVP_CIPHER_CTX_set_padding(open, 0);
    EVP_DecryptUpdate(open, opened.data(), &len, sealed.data(), padded);
    EVP_MAC_init(h, mac_key, 20, nullptr);
    EVP_MAC_update(h, header, 13);
    EVP_MAC_update(h, opened.data(), static_cast<size_t>(n));
    EVP_MAC_final(h, mac, &mac_len, sizeof mac);
    benchmark::DoNotOptimize(mac);
  }
  EVP_MAC_CTX_free(h);
  EVP_MAC_free(hmac);
  EVP_CIPHER_CTX_free(seal);
  EVP_CIPHER_CTX_free(open);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(gcm_ours)->Arg(1024)->Arg(16384);
BENCHMARK(gcm_openssl)->Arg(1024)->Arg(16384);
BENCHMARK(cbc_ours)->Arg(1024)->Arg(16384);
BENCHMARK(cbc_openssl)->Arg(1024)->Arg(16384);

int main(int argc, char** argv) {
  return run_with_ratios(argc, argv,
                         {{"gcm_ours/1024", "gcm_openssl/1024"},
                          {"gcm_ours/16384", "gcm_openssl/16384"},
                          {"cbc_ours/1024", "cbc_openssl/1024"},
                          {"cbc_ours/16384", "cbc_openssl/16384"}});
}
