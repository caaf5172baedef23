// Certificates and plumbing for the handshake tests: a test CA with RSA and
// P-256 leaves for servers and clients and a self-signed client leaf, all
// made by openssl once per test run; the built-in defaults made by
// load_default_certificates in a directory of their own, also once per run
// (tests/support/shared_fixture.h); a fixture that
// installs them into the certificate store and puts the store and the
// settings back afterwards; and in-memory drivers that run our client
// against our server over TLS and DTLS until neither has anything to send.
//
// Header-only and for tests alone; everything runs on the test's thread
// (the mutexes are no-ops while the program is single-threaded).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/hooks.h"
#include "crypto/cert_store.h"
#include "crypto/default_certs.h"
#include "crypto/tls.h"
#include "db/settings/registry.h"
#include "foundation/run_mutexes.h"
#include "foundation/str.h"
#include "tests/crypto/peer_process.h"
#include "tests/crypto/tls_pair.h"
#include "tests/support/shared_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"

namespace handshake_certs {

const char* const make_script = R"(set -e
exec 2>gen.log
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 \
  -subj '/O=Handshake/CN=Handshake Test CA' -addext basicConstraints=critical,CA:TRUE \
  -addext keyUsage=critical,keyCertSign,cRLSign
n=20
leaf() {
  n=$((n+1))
  printf 'subjectAltName=%s\n' "$3" > $1.ext
  openssl req -new -key $1.key -subj "/CN=$2" -out $1.csr
  openssl x509 -req -in $1.csr -CA ca.pem -CAkey ca.key -set_serial $n -days 30 -extfile $1.ext -out $1.pem
}
for k in pbx alice; do openssl genrsa -out $k.key 2048; done
for k in ec bob; do openssl ecparam -name prime256v1 -genkey -noout -out $k.key; done
leaf pbx pbx.example.com 'DNS:pbx.example.com,DNS:*.pbx.example.com'
leaf ec ec.example.com DNS:ec.example.com
leaf alice alice.example.com DNS:alice.example.com
leaf bob bob.example.com DNS:bob.example.com
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout self.key \
  -out self.pem -subj '/CN=self.example.com' -days 30
)";

struct files {
  bool ok = false;
  std::string dir;
  std::string path(const std::string& name) const { return dir + "/" + name; }
  str text(const std::string& name) const { return from_std(file_text(path(name))); }
  // The first certificate of a PEM file as DER.
  str der(const std::string& pem) const {
    return from_std(peer_process::run("openssl x509 -in '" + path(pem) + "' -outform DER"));
  }
};

inline bool make(const std::string& dir) {
  write_file_text(dir + "/make.sh", make_script);
  int status = 0;
  peer_process::run("cd '" + dir + "' && bash make.sh", &status);
  if (status != 0) fprintf(stderr, "making certificates failed: %s\n", file_text(dir + "/gen.log").c_str());
  return status == 0;
}

inline const files& get() {
  static files made = [] {
    files f;
    if (!peer_process::on_path("openssl")) return f;
    f.dir = shared_fixture("tls_handshake_certs", make);
    f.ok = !f.dir.empty();
    return f;
  }();
  return made;
}

// The built-in defaults as an installation makes them at its first start,
// in a working directory of their own; made once, then copied back in.
struct defaults {
  certificate rsa;
  certificate ec;
  certificate_map store;
  std::string dir;
};

// Runs load_default_certificates in dir: the first time it makes the files,
// later it reads them back. False when dir could not be entered.
inline bool load_defaults_in(const std::string& dir) {
  char old[4096];
  if (!getcwd(old, sizeof old)) return false;
  if (chdir(dir.c_str()) != 0) return false;
  load_default_certificates();
  if (chdir(old) != 0) ADD_FAILURE() << "cannot return to " << old;
  return true;
}

inline const defaults& built_in() {
  static defaults made = [] {
    defaults d;
    const certificate_map saved = certificate_store;
    d.dir = shared_fixture("tls_handshake_defaults", load_defaults_in);
    if (d.dir.empty() || !load_defaults_in(d.dir)) return d;
    d.rsa = default_rsa_certificate;
    d.ec = default_ec_certificate;
    d.store = certificate_store;
    certificate_store = saved;
    return d;
  }();
  return made;
}

// Installs the defaults and the test certificates: domain entries for
// pbx.example.com (RSA) and ec.example.com (P-256), the client leaves as
// domain entries alice.example.com and bob.example.com, and the CA trusted
// for both purposes. Puts the store, the defaults and the settings it
// touches back afterwards.
class store_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!get().ok) GTEST_SKIP() << "openssl missing or could not make certificates";
    // The server reads its settings through the program's hooks.
    install_hooks();
    saved_store_ = certificate_store;
    saved_rsa_ = default_rsa_certificate;
    saved_ec_ = default_ec_certificate;
    for (int index : {reg_ignore_wrong_domain, reg_ignore_wrong_domain_sip_ldap, reg_sys_adr})
      saved_settings_.emplace_back(index, ctrl_read_registry(index));
    const defaults& d = built_in();
    ASSERT_FALSE(d.ec.chain.empty());
    certificate_store = d.store;
    default_rsa_certificate = d.rsa;
    default_ec_certificate = d.ec;
    const files& f = get();
    pbx = set_certificate(str("domain"), str("pbx.example.com"), f.text("pbx.pem"), f.text("pbx.key"));
    ec = set_certificate(str("domain"), str("ec.example.com"), f.text("ec.pem"), f.text("ec.key"));
    alice = set_certificate(str("domain"), str("alice.example.com"), f.text("alice.pem"), f.text("alice.key"));
    bob = set_certificate(str("domain"), str("bob.example.com"), f.text("bob.pem"), f.text("bob.key"));
    ASSERT_FALSE(pbx.chain.empty());
    ASSERT_FALSE(ec.chain.empty());
    ASSERT_FALSE(alice.chain.empty());
    ASSERT_FALSE(bob.chain.empty());
    ASSERT_FALSE(set_certificate(str("server"), str("Handshake Test CA"), f.text("ca.pem"), str()).chain.empty());
    ASSERT_FALSE(set_certificate(str("client"), str("Handshake Test CA"), f.text("ca.pem"), str()).chain.empty());
  }
  void TearDown() override {
    certificate_store = saved_store_;
    default_rsa_certificate = saved_rsa_;
    default_ec_certificate = saved_ec_;
    for (const auto& [index, value] : saved_settings_) ctrl_write_registry(index, value, false);
  }

  certificate pbx, ec, alice, bob;

 private:
  certificate_map saved_store_;
  certificate saved_rsa_, saved_ec_;
  std::vector<std::pair<int, str>> saved_settings_;
};

// Version words for set_parameters.
struct limits {
  const char* client_min = "tls10";
  const char* client_max = "tls12";
  const char* server_min = "tls10";
  const char* server_max = "tls12";
  const char* dtls_min = "tls10";
  const char* dtls_max = "tls12";
  const char* rc4 = "false";
};

inline void apply(tls& t, const limits& l) {
  t.set_parameters(str(l.client_min), str(l.client_max), str(l.server_min), str(l.server_max),
                   str(l.dtls_min), str(l.dtls_max), str(l.rc4), str());
}

// Moves TLS bytes between the two until both are quiet; at most rounds.
inline void pump_tls(tls& client, tls& server, int rounds = 20) {
  for (int i = 0; i < rounds; ++i) {
    const str to_server = client.send(str());
    if (!to_server.empty()) server.receive(to_server);
    const str to_client = server.send(str());
    if (!to_client.empty()) client.receive(to_client);
    if (to_server.empty() && to_client.empty()) return;
  }
}

// Hands each side's flight to the other whenever it is ready, as the DTLS
// owner does; at most rounds.
inline void pump_dtls(tls& client, tls& server, int rounds = 20) {
  for (int i = 0; i < rounds; ++i) {
    bool moved = false;
    for (auto [from, to] : {std::pair<tls*, tls*>{&client, &server}, {&server, &client}}) {
      if (!from->flight_ready) continue;
      from->flight_ready = false;
      for (const auto& [n, datagram] : from->dtls_flight()) to->dtls_receive(datagram);
      moved = true;
    }
    if (!moved) return;
  }
}

// A TLS client and server as their owners prepare them.
struct tls_connection_pair {
  tls client;
  tls server;
  explicit tls_connection_pair(const limits& l = limits(), const char* server_name = "pbx.example.com") {
    client.reset();
    server.reset();
    apply(client, l);
    apply(server, l);
    client.set_log_prefix(str("TEST client"));
    server.set_log_prefix(str("TEST server"));
    client.set_client_role(true);
    client.set_server_name(str(server_name));
  }
  void run() {
    client.start_client();
    pump_tls(client, server);
  }
};

// Handshake messages (type, body) of plaintext TLS wire bytes.
inline std::vector<std::pair<uint32_t, str>> handshake_messages(const str& wire) {
  std::vector<std::pair<uint32_t, str>> out;
  str stream;
  for (const tls_pair::record& r : tls_pair::split_records(wire))
    if (r.type == tls_handshake) stream += r.fragment;
  int32_t at = 0;
  while (stream.length() - at >= 4) {
    const int32_t n = stream.at(at + 1) << 16 | stream.at(at + 2) << 8 | stream.at(at + 3);
    out.emplace_back(stream.at(at), stream.substr(at + 4, n));
    at += 4 + n;
  }
  return out;
}

inline std::vector<uint32_t> types_of(const std::vector<std::pair<uint32_t, str>>& messages) {
  std::vector<uint32_t> out;
  for (const auto& m : messages) out.push_back(m.first);
  return out;
}

// The alert records (level, description) of plaintext TLS wire bytes.
inline std::vector<std::pair<uint32_t, uint32_t>> alerts_of(const str& wire) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const tls_pair::record& r : tls_pair::split_records(wire))
    if (r.type == tls_alert && r.fragment.length() == 2) out.emplace_back(r.fragment.at(0), r.fragment.at(1));
  return out;
}

// Plaintext TLS records, one per handshake message (type, body).
inline str records_of(const std::vector<std::pair<uint32_t, str>>& messages, uint32_t version = tls12_version) {
  str wire;
  for (const auto& [type, body] : messages) {
    str message = str::str_chars4(static_cast<char>(type), static_cast<char>(body.length() >> 16),
                                  static_cast<char>(body.length() >> 8), static_cast<char>(body.length()));
    message += body;
    wire += tls_pair::tls_record_bytes(tls_handshake, version, message);
  }
  return wire;
}

// A Client Hello body with its suite list replaced.
inline str with_suites(const str& body, const std::vector<uint16_t>& suites, bool dtls) {
  int32_t at = 34;
  (void)read_vector8(body, at);  // session id
  if (dtls) (void)read_vector8(body, at);
  const int32_t list_start = at;
  (void)read_vector16(body, at);
  str list;
  for (uint16_t s : suites) list += tls_pair::two_bytes(s);
  return body.left(list_start) + tls_pair::two_bytes(static_cast<uint32_t>(list.length())) + list +
         body.substr_from(at);
}

// Starts a TLS client that offers only the given suites: its Client Hello
// bytes, with the client's transcript changed to match.
inline str start_offering(tls& client, const std::vector<uint16_t>& suites) {
  client.start_client();
  const auto messages = handshake_messages(client.send(str()));
  const str body = with_suites(messages.at(0).second, suites, false);
  const str wire = records_of({{tls_client_hello, body}}, tls12_version);
  client.transcript = wire.substr_from(5);
  return wire;
}

// The same for a DTLS client: its queued Client Hello is replaced.
inline void start_dtls_offering(tls& client, const std::vector<uint16_t>& suites) {
  client.start_dtls(true);
  queued_record& hello = client.output_queue.begin()->second;
  const str body = with_suites(hello.payload.substr_from(12), suites, true);
  const uint32_t n = static_cast<uint32_t>(body.length());
  const str length = str::str_chars3(static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n));
  hello.payload = hello.payload.left(1) + length + hello.payload.substr(4, 5) + length + body;
  client.transcript = hello.payload;
}

// Our client against our server over TLS, the client offering only the
// given suites.
inline void run_tls(tls_connection_pair& p, const std::vector<uint16_t>& suites) {
  p.server.receive(start_offering(p.client, suites));
  pump_tls(p.client, p.server);
}

}  // namespace handshake_certs
