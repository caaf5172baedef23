// The TLS record layer on its hot path, beside OpenSSL's libssl in the
// same run: one application-data record sealed by a client and opened by a
// server, for AES-128-GCM (ECDHE-RSA-AES128-GCM-SHA256) and for AES-128-CBC
// with HMAC-SHA1 (AES128-SHA, MAC then encrypt), TLS 1.2, 1 KB and 16 KB of
// data. The reference is two OpenSSL SSL objects that have shaken hands over
// memory BIOs: SSL_write on one, SSL_read on the other, so both sides frame,
// seal, open and check a record. The bare EVP calls without a record layer
// (X_evp/openssl) run for scale and are not paired. Prints time ratios at
// the end: ours divided by OpenSSL, below 1 is faster.
#include <benchmark/benchmark.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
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

void gcm_evp(benchmark::State& state) {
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

void cbc_evp(benchmark::State& state) {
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

// A client and a server SSL of one cipher suite, connected through two
// memory BIOs and past their handshake.
struct ssl_pair {
  SSL_CTX* client_ctx = nullptr;
  SSL_CTX* server_ctx = nullptr;
  SSL* client = nullptr;
  SSL* server = nullptr;

  explicit ssl_pair(const char* cipher) {
    static EVP_PKEY* key = EVP_RSA_gen(2048);
    static X509* cert = self_signed(key);
    client_ctx = SSL_CTX_new(TLS_client_method());
    server_ctx = SSL_CTX_new(TLS_server_method());
    for (SSL_CTX* ctx : {client_ctx, server_ctx}) {
      SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
      SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
      SSL_CTX_set_cipher_list(ctx, cipher);
      // Ours MACs then encrypts, as TLS 1.2 without the extension does.
      SSL_CTX_set_options(ctx, SSL_OP_NO_ENCRYPT_THEN_MAC);
    }
    SSL_CTX_use_certificate(server_ctx, cert);
    SSL_CTX_use_PrivateKey(server_ctx, key);
    client = SSL_new(client_ctx);
    server = SSL_new(server_ctx);
    BIO* to_server = BIO_new(BIO_s_mem());
    BIO* to_client = BIO_new(BIO_s_mem());
    BIO_up_ref(to_server);
    BIO_up_ref(to_client);
    SSL_set_bio(client, to_client, to_server);
    SSL_set_bio(server, to_server, to_client);
    SSL_set_connect_state(client);
    SSL_set_accept_state(server);
    for (int round = 0; round < 20; ++round) {
      const int c = SSL_do_handshake(client);
      const int s = SSL_do_handshake(server);
      if (c == 1 && s == 1) break;
    }
    if (!SSL_is_init_finished(client) || !SSL_is_init_finished(server) ||
        std::strcmp(SSL_get_cipher_name(client), cipher) != 0) {
      std::fprintf(stderr, "tls_record_bench: OpenSSL handshake for %s failed\n", cipher);
      ERR_print_errors_fp(stderr);
      std::exit(1);
    }
  }
  ~ssl_pair() {
    SSL_free(client);
    SSL_free(server);
    SSL_CTX_free(client_ctx);
    SSL_CTX_free(server_ctx);
  }

  static X509* self_signed(EVP_PKEY* key) {
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400L);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("bench.example"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    return cert;
  }
};

void openssl_records(benchmark::State& state, const char* cipher) {
  ssl_pair pair(cipher);
  const int n = static_cast<int>(state.range(0));
  const str data = pattern(n, 1);
  std::vector<char> opened(static_cast<size_t>(n));
  for (auto _ : state) {
    if (SSL_write(pair.client, data.data(), n) != n ||
        SSL_read(pair.server, opened.data(), n) != n) {
      std::fprintf(stderr, "tls_record_bench: OpenSSL record did not open\n");
      std::exit(1);
    }
    benchmark::DoNotOptimize(opened.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void gcm_openssl(benchmark::State& state) { openssl_records(state, "ECDHE-RSA-AES128-GCM-SHA256"); }
void cbc_openssl(benchmark::State& state) { openssl_records(state, "AES128-SHA"); }

}  // namespace

BENCHMARK(gcm_ours)->Arg(1024)->Arg(16384);
BENCHMARK(gcm_openssl)->Arg(1024)->Arg(16384);
BENCHMARK(gcm_evp)->Name("gcm_evp/openssl")->Arg(1024)->Arg(16384);
BENCHMARK(cbc_ours)->Arg(1024)->Arg(16384);
BENCHMARK(cbc_openssl)->Arg(1024)->Arg(16384);
BENCHMARK(cbc_evp)->Name("cbc_evp/openssl")->Arg(1024)->Arg(16384);

int main(int argc, char** argv) {
  const char* const label = "one TLS 1.2 application-data record written and read";
  return run_with_ratios(argc, argv,
                         {{"gcm_ours/1024", "gcm_openssl/1024", label},
                          {"gcm_ours/16384", "gcm_openssl/16384", label},
                          {"cbc_ours/1024", "cbc_openssl/1024", label},
                          {"cbc_ours/16384", "cbc_openssl/16384", label}});
}
