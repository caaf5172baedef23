// TLS 1.2 handshakes per second, beside OpenSSL's libssl in the same run:
// a full ECDHE-RSA handshake (TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256, P-256,
// RSA-2048 signature) and a handshake resuming a session by its id, each a
// client and a server in memory with the bytes handed between them, no
// sockets. Both stacks use the same RSA key and certificate, keep the
// server's session cache on and do not check the certificate. Prints time
// ratios at the end: ours divided by OpenSSL, below 1 is faster.
//
// Our client never offers a session on its own; the resumed case gives it
// the session id and master secret of an earlier handshake, which is what a
// resuming client would send, so that the server's resumption path and the
// abbreviated flow are what is measured.
#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/hooks.h"
#include "bench/bench_ratio.h"
#include "crypto/cert_store.h"
#include "crypto/certificate.h"
#include "crypto/tls.h"
#include "db/settings/registry.h"

namespace {

// One RSA-2048 key and a self-signed certificate for both stacks.
struct server_identity {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  std::string cert_pem;
  std::string key_pem;
};

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(n));
}

const server_identity& identity() {
  static server_identity id = [] {
    server_identity made;
    made.key = EVP_RSA_gen(2048);
    made.cert = X509_new();
    X509_set_version(made.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(made.cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(made.cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(made.cert), 86400L * 30);
    X509_set_pubkey(made.cert, made.key);
    X509_NAME* name = X509_get_subject_name(made.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("bench.example.com"),
                               -1, -1, 0);
    X509_set_issuer_name(made.cert, name);
    X509_sign(made.cert, made.key, EVP_sha256());
    BIO* cert_bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(cert_bio, made.cert);
    made.cert_pem = bio_text(cert_bio);
    BIO_free(cert_bio);
    BIO* key_bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(key_bio, made.key, nullptr, nullptr, 0, nullptr, nullptr);
    made.key_pem = bio_text(key_bio);
    BIO_free(key_bio);
    return made;
  }();
  return id;
}

// ---------------------------------------------------------------------------
// Ours.

str as_str(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }

bool install_our_certificate() {
  static bool done = [] {
    const server_identity& id = identity();
    const certificate entry =
        set_certificate(str("domain"), str("bench.example.com"), as_str(id.cert_pem), as_str(id.key_pem));
    if (entry.chain.empty()) return false;
    certificate_store[str("default")] = entry;
    default_rsa_certificate = entry;
    // The bench names no domain of the system: the server answers any name.
    install_hooks();
    ctrl_write_registry(reg_ignore_wrong_domain, str("true"), false);
    return true;
  }();
  return done;
}

void prepare(tls& t) {
  t.reset();
  t.set_parameters(str("tls10"), str("tls12"), str("tls10"), str("tls12"), str("tls10"), str("tls12"),
                   str("false"), str());
}

// One handshake between the two objects; true when both ends finished.
bool our_handshake(tls& client, tls& server, const str& session_id, const str& master_secret) {
  prepare(client);
  client.set_client_role(false);
  client.set_server_name(str("bench.example.com"));
  if (!session_id.empty()) {
    client.session_id = session_id;
    client.params.master_secret = master_secret;
  }
  client.start_client();
  prepare(server);
  server.incoming = true;
  server.set_session_cache(true);
  str to_server = client.send(str());
  for (int round = 0; round < 8 && !(client.established && server.established); ++round) {
    server.receive(to_server);
    const str to_client = server.send(str());
    if (to_client.empty() && to_server.empty()) break;
    client.receive(to_client);
    to_server = client.send(str());
  }
  if (!to_server.empty()) server.receive(to_server);
  return client.established && server.established && !client.failed && !server.failed;
}

void full_ours(benchmark::State& state) {
  if (!install_our_certificate()) {
    state.SkipWithError("our certificate store refused the certificate");
    return;
  }
  tls client;
  tls server;
  for (auto _ : state) {
    if (!our_handshake(client, server, str(), str())) {
      state.SkipWithError("our handshake did not finish");
      return;
    }
  }
  if (client.cipher_suite != str::str_chars2(static_cast<char>(0xC0), 0x2F))
    state.SkipWithError("our handshake ran another suite");
  state.counters["handshakes"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void resumed_ours(benchmark::State& state) {
  if (!install_our_certificate()) {
    state.SkipWithError("our certificate store refused the certificate");
    return;
  }
  tls client;
  tls server;
  if (!our_handshake(client, server, str(), str())) {
    state.SkipWithError("our full handshake did not finish");
    return;
  }
  const str id = client.session_id;
  const str master = client.params.master_secret;
  for (auto _ : state) {
    if (!our_handshake(client, server, id, master) || server.session_id != id) {
      state.SkipWithError("our resumed handshake did not finish");
      return;
    }
  }
  state.counters["handshakes"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

// ---------------------------------------------------------------------------
// OpenSSL.

struct openssl_contexts {
  SSL_CTX* server = nullptr;
  SSL_CTX* client = nullptr;
};

const openssl_contexts& contexts() {
  static openssl_contexts made = [] {
    openssl_contexts c;
    const server_identity& id = identity();
    c.server = SSL_CTX_new(TLS_server_method());
    c.client = SSL_CTX_new(TLS_client_method());
    for (SSL_CTX* ctx : {c.server, c.client}) {
      SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
      SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
      SSL_CTX_set_cipher_list(ctx, "ECDHE-RSA-AES128-GCM-SHA256");
      // Resumption by session id, as ours does, not by ticket.
      SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    }
    SSL_CTX_set1_groups_list(c.server, "P-256");
    SSL_CTX_set1_groups_list(c.client, "P-256");
    SSL_CTX_use_certificate(c.server, id.cert);
    SSL_CTX_use_PrivateKey(c.server, id.key);
    SSL_CTX_set_session_id_context(c.server, reinterpret_cast<const unsigned char*>("bench"), 5);
    SSL_CTX_set_session_cache_mode(c.server, SSL_SESS_CACHE_SERVER);
    SSL_CTX_set_verify(c.client, SSL_VERIFY_NONE, nullptr);
    return c;
  }();
  return made;
}

// One handshake through a BIO pair; the client's session when asked, else
// null. false when it did not finish or did not resume as asked.
bool openssl_handshake(SSL_SESSION* resume, SSL_SESSION** keep) {
  const openssl_contexts& c = contexts();
  SSL* client = SSL_new(c.client);
  SSL* server = SSL_new(c.server);
  BIO* client_bio = nullptr;
  BIO* server_bio = nullptr;
  BIO_new_bio_pair(&client_bio, 0, &server_bio, 0);
  SSL_set_bio(client, client_bio, client_bio);
  SSL_set_bio(server, server_bio, server_bio);
  SSL_set_connect_state(client);
  SSL_set_accept_state(server);
  if (resume) SSL_set_session(client, resume);
  int client_done = 0;
  int server_done = 0;
  for (int round = 0; round < 16 && (client_done != 1 || server_done != 1); ++round) {
    if (client_done != 1) client_done = SSL_do_handshake(client);
    if (server_done != 1) server_done = SSL_do_handshake(server);
  }
  bool ok = client_done == 1 && server_done == 1;
  if (resume && !SSL_session_reused(client)) ok = false;
  if (keep) *keep = SSL_get1_session(client);
  // A quiet shutdown keeps the session resumable.
  SSL_set_shutdown(client, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
  SSL_set_shutdown(server, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
  SSL_free(client);
  SSL_free(server);
  return ok;
}

void full_openssl(benchmark::State& state) {
  for (auto _ : state) {
    if (!openssl_handshake(nullptr, nullptr)) {
      state.SkipWithError("OpenSSL handshake did not finish");
      return;
    }
  }
  state.counters["handshakes"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void resumed_openssl(benchmark::State& state) {
  SSL_SESSION* session = nullptr;
  if (!openssl_handshake(nullptr, &session) || !session) {
    state.SkipWithError("OpenSSL full handshake did not finish");
    return;
  }
  for (auto _ : state) {
    if (!openssl_handshake(session, nullptr)) {
      state.SkipWithError("OpenSSL resumed handshake did not finish");
      break;
    }
  }
  SSL_SESSION_free(session);
  state.counters["handshakes"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(full_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(full_openssl)->Unit(benchmark::kMicrosecond);
BENCHMARK(resumed_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(resumed_openssl)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return run_with_ratios(argc, argv, {{"full_ours", "full_openssl"}, {"resumed_ours", "resumed_openssl"}});
}
