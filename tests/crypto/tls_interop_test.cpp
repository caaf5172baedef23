// Our TLS and DTLS handshakes against OpenSSL over loopback sockets: our
// server answering `openssl s_client`, our client calling `openssl s_server`,
// for every version and suite we offer, server names, resumption, client
// certificates, refusals and closure, DTLS-SRTP key export and the key log.
// Each case checks what both ends report: the suite and version, the data
// echoed both ways, the alert each side saw, the keying material and the
// key-log line. On a failure the test prints our TLS log (level 9) and the
// peer's output and message trace. Our client never offers a session and our
// TLS server asks for no client certificate, so those two run one way only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "app/hooks.h"
#include "crypto/cert_store.h"
#include "crypto/certificate.h"
#include "crypto/tls.h"
#include "crypto/tls_params.h"
#include "db/settings/registry.h"
#include "foundation/encoding.h"
#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"
#include "foundation/str.h"
#include "tests/crypto/peer_process.h"
#include "tests/crypto/tls_handshake_certs.h"
#include "tests/crypto/tls_pair.h"
#include "tests/crypto/tls_socket_driver.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"

namespace {

using tls_socket_driver::as_std;
using tls_socket_driver::as_str;
using tls_socket_driver::child;
using tls_socket_driver::deadline;
using tls_socket_driver::dtls_datagrams;
using tls_socket_driver::socket_fd;
using tls_socket_driver::tls_stream;
using tls_socket_driver::wait_for_value;

// The handshake tests' certificates (tls_handshake_certs.h), in the roles
// they play here: pbx.example.com (RSA) is the server's default and the
// certificate s_server shows, alice.example.com (RSA) the second server name
// and the client certificate, ec.example.com (P-256) the DTLS certificate,
// bob.example.com (P-256) an EC client certificate, all under one test CA;
// self.example.com is issued by nobody we trust.
const handshake_certs::files& certs() { return handshake_certs::get(); }

bool openssl_has_rc4() {
  int status = 0;
  peer_process::run("openssl ciphers 'RC4-SHA:@SECLEVEL=0' >/dev/null 2>&1", &status);
  return status == 0;
}

str two_bytes(uint32_t v) { return tls_pair::two_bytes(v); }

std::string hex(const str& bytes) { return as_std(hex_encode(bytes, false)); }

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// Whether the child's output holds the text by now.
bool peer_said(child& c, const std::string& text) {
  c.read_output(0);
  return c.output().find(text) != std::string::npos;
}

// The "CLIENT_RANDOM <random> <master>" lines of a key-log file.
std::vector<std::string> key_log_lines(const std::string& file) {
  std::vector<std::string> out;
  for (const std::string& line : lines_of(file_text(file)))
    if (line.rfind("CLIENT_RANDOM ", 0) == 0) out.push_back(lower(line));
  return out;
}

using handshake_certs::limits;

class TlsInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!certs().ok) GTEST_SKIP() << "openssl missing or could not make certificates";
    ASSERT_TRUE(work_.create("tls_interop_"));
    log_ = std::make_unique<tls_pair::tls_log>();
    mutex_guard g(ctrl_run_mutex, "TlsInterop::SetUp");
    install_hooks();  // the servers read their settings through them
    saved_store_ = certificate_store;
    saved_rsa_ = default_rsa_certificate;
    saved_ec_ = default_ec_certificate;
    saved_ignore_ = ctrl_read_registry(reg_ignore_wrong_domain);
    for (const auto& entry : tls_sessions) saved_sessions_.push_back(entry.first);
    // The connections here name no domain of the system; the server answers
    // them as an installation that serves any name does.
    ctrl_write_registry(reg_ignore_wrong_domain, str("true"), false);
    certificate_store.clear();
    const handshake_certs::files& c = certs();
    server_ = set_certificate(str("domain"), str("pbx.example.com"), c.text("pbx.pem"), c.text("pbx.key"));
    ASSERT_FALSE(server_.chain.empty());
    ASSERT_FALSE(set_certificate(str("domain"), str("alice.example.com"), c.text("alice.pem"), c.text("alice.key"))
                     .chain.empty());
    // Trusted CAs are filed under their common names, where the chain
    // check looks for issuers.
    ASSERT_FALSE(set_certificate(str("server"), str("Handshake Test CA"), c.text("ca.pem"), str()).chain.empty());
    ASSERT_FALSE(set_certificate(str("client"), str("Handshake Test CA"), c.text("ca.pem"), str()).chain.empty());
    default_rsa_certificate = server_;
    certificate_store[str("default")] = server_;
    ASSERT_TRUE(parse_certificate_pem(media_, str("domain"), c.text("ec.pem"), c.text("ec.key")));
    default_ec_certificate = media_;
  }

  void TearDown() override {
    for (auto& c : children_) c->stop();
    if (HasFailure()) dump();
    children_.clear();
    log_.reset();
    if (!certs().ok) return;
    mutex_guard g(ctrl_run_mutex, "TlsInterop::TearDown");
    certificate_store = saved_store_;
    default_rsa_certificate = saved_rsa_;
    default_ec_certificate = saved_ec_;
    ctrl_write_registry(reg_ignore_wrong_domain, saved_ignore_, false);
    // The sessions our servers stored go, with their timers.
    for (auto entry = tls_sessions.begin(); entry != tls_sessions.end();) {
      if (std::find(saved_sessions_.begin(), saved_sessions_.end(), entry->first) == saved_sessions_.end())
        entry = tls_sessions.erase(entry);
      else
        ++entry;
    }
  }

  std::string file(const std::string& name) const { return work_.path() + "/" + name; }

  // Starts openssl with the arguments. Its message trace goes to its
  // standard output with everything else: a trace file would lose its
  // buffered tail when the child is killed. DTLS gets the plain message
  // dump: -trace decodes each fragment of a fragmented Certificate as a
  // whole one and leaves the decoding errors queued, which makes a later
  // read that merely waits for more report an error and close.
  child& spawn(std::vector<std::string> args) {
    const bool dtls = std::find(args.begin(), args.end(), "-dtls1") != args.end() ||
                      std::find(args.begin(), args.end(), "-dtls1_2") != args.end();
    args.insert(args.begin(), "openssl");
    args.push_back(dtls ? "-msg" : "-trace");
    children_.push_back(std::make_unique<child>());
    EXPECT_TRUE(children_.back()->start(args));
    return *children_.back();
  }

  // An s_server listening on a free port; the test fails when it does not
  // come up.
  child& start_s_server(std::vector<std::string> args, bool dtls, int* port) {
    *port = tls_socket_driver::free_port(dtls ? SOCK_DGRAM : SOCK_STREAM);
    args.insert(args.begin(), {"s_server", "-accept", "127.0.0.1:" + std::to_string(*port), "-naccept", "1"});
    child& c = spawn(args);
    EXPECT_TRUE(c.wait_for_output("ACCEPT", deadline(5000))) << "s_server did not start";
    return c;
  }

  child& start_s_client(std::vector<std::string> args, int port) {
    args.insert(args.begin(), {"s_client", "-connect", "127.0.0.1:" + std::to_string(port)});
    return spawn(args);
  }

  // Our side as the settings and the owner leave it before the first byte.
  void configure(tls& t, const limits& l, const std::string& key_log) {
    mutex_guard g(ctrl_run_mutex, "TlsInterop::configure");
    t.reset();
    t.set_parameters(str(l.client_min), str(l.client_max), str(l.server_min), str(l.server_max),
                     str(l.dtls_min), str(l.dtls_max), str(l.rc4), as_str(key_log));
    t.set_log_prefix(str("interop"));
  }

  void configure_server(tls& t, const limits& l, const std::string& key_log, bool sessions = true) {
    configure(t, l, key_log);
    mutex_guard g(ctrl_run_mutex, "TlsInterop::configure_server");
    t.incoming = true;
    t.set_session_cache(sessions);
  }

  // s_client connected to a listener of ours, and our server (configured
  // already) on that connection; null when s_client did not connect.
  std::unique_ptr<tls_stream> serve_s_client(tls& server, const std::vector<std::string>& args, child** peer) {
    int port = 0;
    socket_fd listener = tls_socket_driver::listen_tcp(&port);
    *peer = &start_s_client(args, port);
    socket_fd accepted = tls_socket_driver::accept_within(listener, deadline(5000));
    if (!accepted.ok()) return nullptr;
    return std::make_unique<tls_stream>(server, std::move(accepted));
  }

  // Our TLS client, started: its Client Hello is on the wire.
  std::unique_ptr<tls_stream> start_our_client(tls& t, int port, const limits& l, const std::string& key_log,
                                               const std::string& server_name, bool check,
                                               const std::string& domain = "") {
    configure(t, l, key_log);
    socket_fd s = tls_socket_driver::connect_tcp(port, deadline(3000));
    EXPECT_TRUE(s.ok()) << "could not connect to s_server";
    {
      mutex_guard g(ctrl_run_mutex, "TlsInterop::start_our_client");
      t.set_client_role(check);
      t.set_server_name(as_str(server_name));
      if (!domain.empty()) t.set_domain(as_str(domain));
      t.start_client();
    }
    auto stream = std::make_unique<tls_stream>(t, std::move(s));
    stream->send();
    return stream;
  }

  // s_client -dtls* sending to a UDP socket of ours, and our DTLS server
  // (configured already) started on it; null when the socket failed.
  std::unique_ptr<dtls_datagrams> serve_dtls_s_client(tls& server, const std::vector<std::string>& args,
                                                      child** peer) {
    int port = 0;
    socket_fd sock = tls_socket_driver::bind_loopback(SOCK_DGRAM, &port);
    if (!sock.ok()) return nullptr;
    *peer = &start_s_client(args, port);
    {
      mutex_guard g(ctrl_run_mutex, "TlsInterop::serve_dtls_s_client");
      server.start_dtls(false);
    }
    return std::make_unique<dtls_datagrams>(server, std::move(sock), false);
  }

  // Our DTLS client (configured already) started towards the s_server on
  // port, its first flight sent; null when the socket failed.
  std::unique_ptr<dtls_datagrams> start_our_dtls_client(tls& client, int port) {
    int own_port = 0;
    socket_fd sock = tls_socket_driver::bind_loopback(SOCK_DGRAM, &own_port);
    const sockaddr_in to = tls_socket_driver::loopback(port);
    if (!sock.ok() || connect(sock.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return nullptr;
    {
      mutex_guard g(ctrl_run_mutex, "TlsInterop::start_our_dtls_client");
      client.start_dtls(true);
    }
    auto d = std::make_unique<dtls_datagrams>(client, std::move(sock), true);
    d->after_input();
    return d;
  }

  // Runs the handshake until it finishes or fails.
  static bool handshake(tls_stream& s, tls& t, int ms = 5000) {
    s.run_until([&] { return t.established || t.failed || t.closed || t.alert_received; }, deadline(ms));
    return t.established;
  }

  // Data both ways: ours reaches the peer's output, the peer's typed line
  // reaches us.
  void echo_both_ways(tls_stream& s, child& peer) {
    s.send("0123 from tellmar\n");
    EXPECT_TRUE(peer.wait_for_output("0123 from tellmar", deadline(3000))) << "peer did not get our data";
    peer.write_input("4567 from openssl\n");
    EXPECT_TRUE(s.run_until([&] { return s.received().find("4567 from openssl\n") != std::string::npos; },
                            deadline(3000)))
        << "we did not get the peer's data";
  }

  bool log_has(const std::string& text) const {
    for (const std::string& line : log_->lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  void expect_same_key_log(const std::string& ours, const std::string& theirs) {
    const std::vector<std::string> a = key_log_lines(ours);
    const std::vector<std::string> b = key_log_lines(theirs);
    ASSERT_EQ(a.size(), 1u) << file_text(ours);
    ASSERT_EQ(b.size(), 1u) << file_text(theirs);
    EXPECT_EQ(a[0], b[0]);
  }

  void dump() const {
    std::string text = "---- our TLS log ----\n";
    const std::vector<std::string> lines = log_ ? log_->lines() : std::vector<std::string>();
    const size_t from = lines.size() > 300 ? lines.size() - 300 : 0;
    for (size_t i = from; i < lines.size(); ++i) text += lines[i] + "\n";
    for (const auto& c : children_) text += "---- " + c->command() + " ----\n" + c->output().substr(0, 40000) + "\n";
    fprintf(stderr, "%s", text.c_str());
  }

  temp_dir work_;
  std::unique_ptr<tls_pair::tls_log> log_;
  std::vector<std::unique_ptr<child>> children_;
  certificate server_;  // the server's default entry
  certificate media_;   // the DTLS certificate

 private:
  certificate_map saved_store_;
  certificate saved_rsa_;
  certificate saved_ec_;
  str saved_ignore_;
  std::vector<str> saved_sessions_;
};

// ---------------------------------------------------------------------------
// Versions and suites, both directions.

struct suite_row {
  const char* name;
  std::vector<std::string> openssl_args;  // version and cipher options
  uint16_t suite;
  uint32_t version;
  const char* openssl_version;  // as s_client prints it
};

const suite_row suite_rows[] = {
    {"Tls12_EcdheRsaAes128Gcm", {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"}, 0xC02F, 0x0303, "TLSv1.2"},
    {"Tls12_EcdheRsaAes128Sha", {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA"}, 0xC013, 0x0303, "TLSv1.2"},
    {"Tls12_EcdheRsaAes128Sha256", {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA256"}, 0xC027, 0x0303, "TLSv1.2"},
    {"Tls12_EcdheRsaAes256Sha", {"-tls1_2", "-cipher", "ECDHE-RSA-AES256-SHA"}, 0xC014, 0x0303, "TLSv1.2"},
    {"Tls12_RsaAes128Sha", {"-tls1_2", "-cipher", "AES128-SHA"}, 0x002F, 0x0303, "TLSv1.2"},
    {"Tls12_RsaAes256Sha", {"-tls1_2", "-cipher", "AES256-SHA"}, 0x0035, 0x0303, "TLSv1.2"},
    {"Tls11_RsaAes128Sha", {"-tls1_1", "-cipher", "AES128-SHA:@SECLEVEL=0"}, 0x002F, 0x0302, "TLSv1.1"},
    {"Tls11_RsaAes256Sha", {"-tls1_1", "-cipher", "AES256-SHA:@SECLEVEL=0"}, 0x0035, 0x0302, "TLSv1.1"},
    {"Tls10_RsaAes128Sha", {"-tls1", "-cipher", "AES128-SHA:@SECLEVEL=0"}, 0x002F, 0x0301, "TLSv1"},
    {"Tls10_RsaAes256Sha", {"-tls1", "-cipher", "AES256-SHA:@SECLEVEL=0"}, 0x0035, 0x0301, "TLSv1"},
    // OpenSSL's own choice of everything: a TLS 1.3 capable client that we
    // hold at TLS 1.2, and a server that takes our order.
    {"Defaults", {}, 0xC02F, 0x0303, "TLSv1.2"},
};

// Names the row in failure messages instead of dumping its bytes.
void PrintTo(const suite_row& row, std::ostream* os) { *os << row.name; }

class TlsInteropSuites : public TlsInterop, public ::testing::WithParamInterface<suite_row> {};

TEST_P(TlsInteropSuites, OurServerAgainstSClient) {
  const suite_row& row = GetParam();
  std::vector<std::string> args = row.openssl_args;
  args.insert(args.end(), {"-keylogfile", file("openssl.keys")});
  tls server;
  configure_server(server, limits(), file("ours.keys"));
  child* peer = nullptr;
  const auto s = serve_s_client(server, args, &peer);
  ASSERT_TRUE(s) << "s_client did not connect";
  ASSERT_TRUE(handshake(*s, server)) << "handshake did not finish";
  EXPECT_EQ(server.cipher_suite, two_bytes(row.suite));
  EXPECT_EQ(server.version, two_bytes(row.version));
  ASSERT_TRUE(peer->wait_for_output("Cipher is", deadline(3000)));
  EXPECT_EQ(wait_for_value(*peer, "Protocol  : ", deadline(3000)), row.openssl_version);
  // OpenSSL 3 clients go on only with a server that confirms secure
  // renegotiation.
  EXPECT_NE(peer->output().find("Secure Renegotiation IS supported"), std::string::npos);
  echo_both_ways(*s, *peer);
  expect_same_key_log(file("ours.keys"), file("openssl.keys"));

  // s_client ends on the end of its input with a close_notify; we answer it.
  peer->close_input();
  s->run_until([&] { return server.closed; }, deadline(3000));
  EXPECT_TRUE(server.closed) << "no close_notify answered";
  EXPECT_TRUE(log_has("Received closure alert"));
  EXPECT_FALSE(server.failed);
  EXPECT_TRUE(peer->wait_exit(deadline(3000)));
}

TEST_P(TlsInteropSuites, OurClientAgainstSServer) {
  const suite_row& row = GetParam();
  int port = 0;
  std::vector<std::string> args = row.openssl_args;
  args.insert(args.end(), {"-cert", certs().path("pbx.pem"), "-key", certs().path("pbx.key"), "-keylogfile",
                           file("openssl.keys")});
  child& peer = start_s_server(args, false, &port);
  tls client;
  auto s = start_our_client(client, port, limits(), file("ours.keys"), "pbx.example.com", true);
  ASSERT_TRUE(handshake(*s, client)) << "handshake did not finish";
  EXPECT_EQ(client.cipher_suite, two_bytes(row.suite));
  EXPECT_EQ(client.version, two_bytes(row.version));
  EXPECT_EQ(as_std(client.peer_certificate_name), "pbx.example.com");
  ASSERT_TRUE(peer.wait_for_output("CIPHER is", deadline(3000)));
  echo_both_ways(*s, peer);
  expect_same_key_log(file("ours.keys"), file("openssl.keys"));

  {
    mutex_guard g(ctrl_run_mutex, "OurClientAgainstSServer");
    client.send_alert(tls_close_notify, tls_level_warning);
  }
  s->send();
  EXPECT_TRUE(peer.wait_for_output("CONNECTION CLOSED", deadline(3000))) << "s_server saw no close_notify";
  EXPECT_TRUE(peer.wait_exit(deadline(3000)));
}

INSTANTIATE_TEST_SUITE_P(Matrix, TlsInteropSuites, ::testing::ValuesIn(suite_rows),
                         [](const ::testing::TestParamInfo<suite_row>& info) { return std::string(info.param.name); });

// A server held at TLS 1.1 that may pick any suite: OpenSSL takes the first
// of ours it can run there, an ECDHE suite whose Server Key Exchange has the
// signature form of TLS 1.0 and 1.1 (no algorithm bytes, MD5 and SHA-1).
TEST_F(TlsInterop, OurClientAgainstTls11ServerChoosingEcdhe) {
  for (const char* version : {"-tls1_1", "-tls1"}) {
    SCOPED_TRACE(version);
    int port = 0;
    child& peer = start_s_server({version, "-cipher", "DEFAULT:@SECLEVEL=0", "-cert", certs().path("pbx.pem"),
                                  "-key", certs().path("pbx.key")},
                                 false, &port);
    tls client;
    auto s = start_our_client(client, port, limits(), "", "pbx.example.com", true);
    EXPECT_TRUE(handshake(*s, client)) << "handshake did not finish";
    EXPECT_EQ(client.cipher_suite, two_bytes(0xC013));
    if (client.established) echo_both_ways(*s, peer);
    peer.stop();
  }
}

// ---------------------------------------------------------------------------
// Server names.

TEST_F(TlsInterop, OurServerPicksTheCertificateByName) {
  struct name_case {
    const char* sent;
    const char* subject;
  };
  const name_case cases[] = {
      {"alice.example.com", "subject=CN = alice.example.com"},
      {"pbx.example.com", "subject=CN = pbx.example.com"},
      {"other.example.com", "subject=CN = pbx.example.com"},  // the default entry
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.sent);
    log_->clear();
    tls server;
    configure_server(server, limits(), "");
    child* peer = nullptr;
    const auto s = serve_s_client(server, {"-servername", c.sent}, &peer);
    ASSERT_TRUE(s);
    ASSERT_TRUE(handshake(*s, server));
    ASSERT_TRUE(peer->wait_for_output("Cipher is", deadline(3000)));
    EXPECT_NE(peer->output().find(c.subject), std::string::npos);
    if (std::string(c.sent) == "other.example.com") {
      EXPECT_TRUE(log_has("No specific certificate found for domain other.example.com"));
    }
    echo_both_ways(*s, *peer);
    peer->stop();
  }
}

// Without ignore_wrong_domain the server answers only names it serves: the
// system's own name; any other Client Hello gets no answer at all.
TEST_F(TlsInterop, OurServerAnswersOnlyKnownNames) {
  str saved_name;
  {
    mutex_guard g(ctrl_run_mutex, "OurServerAnswersOnlyKnownNames");
    saved_name = ctrl_read_registry(reg_sys_adr);
    ctrl_write_registry(reg_ignore_wrong_domain, str("false"), false);
    ctrl_write_registry(reg_sys_adr, str("sys.example.com"), false);
  }
  for (const char* name : {"sys.example.com", "nobody.example.com"}) {
    SCOPED_TRACE(name);
    log_->clear();
    const bool known = std::string(name) == "sys.example.com";
    tls server;
    configure_server(server, limits(), "");
    child* peer = nullptr;
    const auto s = serve_s_client(server, {"-tls1_2", "-servername", name}, &peer);
    ASSERT_TRUE(s);
    EXPECT_EQ(handshake(*s, server, 3000), known);
    if (known) {
      echo_both_ways(*s, *peer);
    } else {
      EXPECT_TRUE(server.closed);
      EXPECT_TRUE(log_has("Client hello did not match any known address, ignoring it"));
      peer->read_output(200);
      EXPECT_EQ(peer->output().find("ServerHello"), std::string::npos) << "the server answered";
    }
    peer->stop();
  }
  mutex_guard g(ctrl_run_mutex, "OurServerAnswersOnlyKnownNames");
  ctrl_write_registry(reg_sys_adr, saved_name, false);
}

TEST_F(TlsInterop, OurClientSendsTheNameAndChecksIt) {
  int port = 0;
  child& peer = start_s_server({"-cert", certs().path("pbx.pem"), "-key", certs().path("pbx.key"), "-servername",
                                "alice.example.com", "-cert2", certs().path("alice.pem"), "-key2",
                                certs().path("alice.key")},
                               false, &port);
  tls client;
  auto s = start_our_client(client, port, limits(), "", "alice.example.com", true);
  ASSERT_TRUE(handshake(*s, client));
  EXPECT_EQ(as_std(client.peer_certificate_name), "alice.example.com");
  EXPECT_TRUE(peer.wait_for_output("Switching server context", deadline(3000)));
  echo_both_ways(*s, peer);
}

TEST_F(TlsInterop, OurClientRefusesACertificateForAnotherName) {
  int port = 0;
  child& peer = start_s_server({"-cert", certs().path("pbx.pem"), "-key", certs().path("pbx.key")}, false, &port);
  tls client;
  auto s = start_our_client(client, port, limits(), "", "gamma.example.com", true);
  EXPECT_FALSE(handshake(*s, client));
  EXPECT_TRUE(client.failed);
  EXPECT_TRUE(log_has("Certificate for gamma.example.com could not be verified with pbx.example.com"));
  EXPECT_TRUE(peer.wait_for_output("SSL alert number 46", deadline(3000)));
}

// The server's messages spread over records of at most 512 bytes, and the
// server ending the connection: our client answers its close_notify.
// s_server -rev sends each line back reversed and closes on "CLOSE".
TEST_F(TlsInterop, OurClientTakesSmallRecordsAndTheServersClose) {
  for (const char* version : {"-tls1_2", "-tls1"}) {
    SCOPED_TRACE(version);
    log_->clear();
    int port = 0;
    start_s_server({version, "-cipher", "DEFAULT:@SECLEVEL=0", "-rev", "-max_send_frag", "512", "-cert",
                    certs().path("pbx.pem"), "-key", certs().path("pbx.key")},
                   false, &port);
    tls client;
    auto s = start_our_client(client, port, limits(), "", "pbx.example.com", true);
    ASSERT_TRUE(handshake(*s, client));
    const std::string big(3000, 'z');
    s->send("0123" + big + "\n");
    EXPECT_TRUE(s->run_until([&] { return s->received().find(big + "3210") != std::string::npos; },
                             deadline(3000)));
    s->send("CLOSE\n");
    s->run_until([&] { return client.closed; }, deadline(3000));
    EXPECT_TRUE(log_has("Received closure alert"));
    EXPECT_TRUE(client.closed);
    EXPECT_FALSE(client.failed);
    children_.back()->stop();
  }
}

// ---------------------------------------------------------------------------
// Session resumption: s_client stores the session of a full handshake and
// offers it again. Our client never offers a session, so there is no case
// the other way round.

TEST_F(TlsInterop, SClientResumesItsSessionWithOurServer) {
  for (const char* version : {"-tls1_2", "-tls1"})
  for (bool sessions : {true, false}) {
    SCOPED_TRACE(version);
    SCOPED_TRACE(sessions ? "session cache on" : "session cache off");
    // Without the cache our server gives out no session id, so the second
    // round offers the session stored with the cache on.
    const std::string session_file = file(std::string(version) + ".sess");
    str first_id;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      log_->clear();
      tls server;
      configure_server(server, limits(), "", sessions);
      child* peer = nullptr;
      const auto s = serve_s_client(
          server,
          {version, "-cipher", "DEFAULT:@SECLEVEL=0", "-no_ticket", round == 0 ? "-sess_out" : "-sess_in",
           round == 0 && !sessions ? file("off.sess") : session_file},
          &peer);
      ASSERT_TRUE(s);
      ASSERT_TRUE(handshake(*s, server));
      ASSERT_TRUE(peer->wait_for_output("Cipher is", deadline(3000)));
      const bool reused = peer->output().find("Reused, ") != std::string::npos;
      EXPECT_EQ(reused, sessions && round == 1);
      EXPECT_EQ(log_has("Resuming session"), sessions && round == 1);
      if (round == 0) first_id = server.session_id;
      if (sessions && round == 1) {
        EXPECT_EQ(server.session_id, first_id);
      }
      echo_both_ways(*s, *peer);
      peer->close_input();
      s->run_until([&] { return server.closed; }, deadline(3000));
      peer->wait_exit(deadline(3000));
    }
  }
}

// ---------------------------------------------------------------------------
// Client certificates.

struct client_cert_case {
  const char* name;
  std::vector<std::string> server_args;
  const char* domain;  // whose certificate our client may send
  bool sent;
};

TEST_F(TlsInterop, OurClientAnswersACertificateRequest) {
  const std::string ca = certs().path("ca.pem");
  // A leaf as the "CA" whose name the request lists: no certificate of ours
  // has that issuer. The chain is verified against the real CA.
  const std::string other_names = certs().path("self.pem");
  const client_cert_case cases[] = {
      // The request names our certificate's issuer.
      {"tls12 issuer listed", {"-tls1_2", "-Verify", "1", "-CAfile", ca}, "alice.example.com", true},
      {"tls10 issuer listed", {"-tls1", "-cipher", "AES128-SHA:@SECLEVEL=0", "-Verify", "1", "-CAfile", ca},
       "alice.example.com", true},
      // No CA names in the request: the domain's chain goes out.
      {"tls12 no names", {"-tls1_2", "-Verify", "1", "-verifyCAfile", ca}, "alice.example.com", true},
      {"tls11 no names", {"-tls1_1", "-cipher", "AES256-SHA:@SECLEVEL=0", "-Verify", "1", "-verifyCAfile", ca},
       "alice.example.com", true},
      // Nothing that fits: an empty list, which an optional request accepts.
      {"tls12 no names, no domain", {"-tls1_2", "-verify", "1", "-verifyCAfile", ca}, "", false},
      {"tls12 other names", {"-tls1_2", "-verify", "1", "-CAfile", other_names, "-verifyCAfile", ca},
       "alice.example.com", false},
  };
  for (const client_cert_case& c : cases) {
    SCOPED_TRACE(c.name);
    int port = 0;
    std::vector<std::string> args = c.server_args;
    args.insert(args.end(), {"-cert", certs().path("pbx.pem"), "-key", certs().path("pbx.key")});
    child& peer = start_s_server(args, false, &port);
    tls client;
    auto s = start_our_client(client, port, limits(), "", "pbx.example.com", true, c.domain);
    ASSERT_TRUE(handshake(*s, client));
    ASSERT_TRUE(peer.wait_for_output("CIPHER is", deadline(3000)));
    EXPECT_EQ(peer.output().find("subject=CN = alice.example.com") != std::string::npos, c.sent);
    EXPECT_EQ(peer.output().find("Client certificate") != std::string::npos, c.sent);
    echo_both_ways(*s, peer);
    peer.stop();
  }
}

TEST_F(TlsInterop, OurClientWithoutCertificateMeetsARequiringServer) {
  int port = 0;
  child& peer = start_s_server({"-tls1_2", "-Verify", "1", "-verifyCAfile", certs().path("ca.pem"), "-cert",
                                certs().path("pbx.pem"), "-key", certs().path("pbx.key")},
                               false, &port);
  tls client;
  auto s = start_our_client(client, port, limits(), "", "pbx.example.com", true);
  EXPECT_FALSE(handshake(*s, client));
  EXPECT_TRUE(log_has("Alert Fatal (2): Handshake failure (40)"));
  EXPECT_TRUE(peer.wait_for_output("peer did not return a certificate", deadline(3000)));
}

// Our TLS server asks for no certificate; s_client holding one sends none.
TEST_F(TlsInterop, OurTlsServerAsksNoCertificate) {
  tls server;
  configure_server(server, limits(), "");
  child* peer = nullptr;
  const auto s =
      serve_s_client(server, {"-tls1_2", "-cert", certs().path("alice.pem"), "-key", certs().path("alice.key")}, &peer);
  ASSERT_TRUE(s);
  ASSERT_TRUE(handshake(*s, server));
  ASSERT_TRUE(peer->wait_for_output("Cipher is", deadline(3000)));
  EXPECT_NE(peer->output().find("No client certificate CA names sent"), std::string::npos);
  EXPECT_TRUE(server.client_certificate_domain.empty());
  echo_both_ways(*s, *peer);
}

// ---------------------------------------------------------------------------
// Refusals: the alert each side sends and the other reports.

struct refusal_case {
  const char* name;
  limits ours;
  std::vector<std::string> openssl_args;
  const char* our_log;      // in our log
  const char* peer_output;  // in openssl's output
};

TEST_F(TlsInterop, OurServerRefuses) {
  limits min12;
  min12.server_min = "tls12";
  const refusal_case cases[] = {
      {"TLS 1.0 below the minimum", min12, {"-tls1", "-cipher", "ALL:@SECLEVEL=0"},
       "TLS version 3.1 is not supported", "SSL alert number 70"},
      {"TLS 1.1 below the minimum", min12, {"-tls1_1", "-cipher", "ALL:@SECLEVEL=0"},
       "TLS version 3.2 is not supported", "SSL alert number 70"},
      {"only ECDSA suites", limits(), {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES128-SHA"},
       "No common cipher suite in client hello", "SSL alert number 40"},
      {"ECDHE under TLS 1.1", limits(), {"-tls1_1", "-cipher", "ECDHE-RSA-AES128-SHA:@SECLEVEL=0"},
       "No common cipher suite in client hello", "SSL alert number 40"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    log_->clear();
    tls server;
    configure_server(server, c.ours, "");
    child* peer = nullptr;
    const auto s = serve_s_client(server, c.openssl_args, &peer);
    ASSERT_TRUE(s);
    EXPECT_FALSE(handshake(*s, server));
    EXPECT_TRUE(server.failed);
    EXPECT_TRUE(log_has(c.our_log));
    EXPECT_TRUE(peer->wait_for_output(c.peer_output, deadline(3000)));
    EXPECT_TRUE(peer->wait_exit(deadline(3000)));
  }
}

TEST_F(TlsInterop, OurServerHeldAtTls11AnswersWithTls11) {
  limits max11;
  max11.server_max = "tls11";
  tls server;
  configure_server(server, max11, "");
  child* peer = nullptr;
  const auto s = serve_s_client(server, {"-cipher", "DEFAULT:@SECLEVEL=0"}, &peer);
  ASSERT_TRUE(s);
  ASSERT_TRUE(handshake(*s, server));
  EXPECT_EQ(server.version, two_bytes(0x0302));
  EXPECT_TRUE(suite_is_rsa(server.cipher_suite));
  ASSERT_TRUE(peer->wait_for_output("Cipher is", deadline(3000)));
  EXPECT_EQ(wait_for_value(*peer, "Protocol  : ", deadline(3000)), "TLSv1.1");
  echo_both_ways(*s, *peer);
}

TEST_F(TlsInterop, OurClientRefuses) {
  limits min12;
  min12.client_min = "tls12";
  limits max11;
  max11.client_max = "tls11";
  const std::string ec_cert = certs().path("ec.pem");
  const std::string ec_key = certs().path("ec.key");
  const refusal_case cases[] = {
      // We refuse the server's version and say so.
      {"server at TLS 1.1, our minimum 1.2", min12, {"-tls1_1", "-cipher", "ALL:@SECLEVEL=0"},
       "Version not supported or enabled", "SSL alert number 70"},
      // The server refuses our offer and tells us.
      {"our maximum 1.1 offers 1.0, server wants 1.2", max11, {"-tls1_2"}, "Alert Fatal (2): Protocol version (70)",
       "unsupported protocol"},
      {"no suite in common", limits(), {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-GCM-SHA256", "-cert", ec_cert,
                                        "-key", ec_key},
       "Alert Fatal (2): Handshake failure (40)", "no shared cipher"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    log_->clear();
    int port = 0;
    std::vector<std::string> args = c.openssl_args;
    if (std::find(args.begin(), args.end(), "-cert") == args.end())
      args.insert(args.end(), {"-cert", certs().path("pbx.pem"), "-key", certs().path("pbx.key")});
    child& peer = start_s_server(args, false, &port);
    tls client;
    auto s = start_our_client(client, port, c.ours, "", "pbx.example.com", true);
    EXPECT_FALSE(handshake(*s, client));
    EXPECT_FALSE(client.established);
    EXPECT_TRUE(log_has(c.our_log));
    EXPECT_TRUE(peer.wait_for_output(c.peer_output, deadline(3000)));
    peer.stop();
  }
}

TEST_F(TlsInterop, Rc4Suites) {
  if (!openssl_has_rc4()) GTEST_SKIP() << "this OpenSSL is built without the RC4 suites";
  for (const char* cipher : {"RC4-MD5", "RC4-SHA"}) {
    SCOPED_TRACE(cipher);
    limits rc4;
    rc4.rc4 = "true";
    tls server;
    configure_server(server, rc4, "");
    child* peer = nullptr;
    const auto s = serve_s_client(server, {"-tls1_2", "-cipher", std::string(cipher) + ":@SECLEVEL=0"}, &peer);
    ASSERT_TRUE(s);
    ASSERT_TRUE(handshake(*s, server));
    echo_both_ways(*s, *peer);
    peer->stop();
  }
}

// ---------------------------------------------------------------------------
// DTLS with the SRTP key export.

const char* const srtp_args[] = {"-use_srtp", "SRTP_AES128_CM_SHA1_80", "-keymatexport", "EXTRACTOR-dtls_srtp",
                                 "-keymatexportlen", "60"};

std::vector<std::string> with_srtp(std::vector<std::string> args) {
  args.insert(args.end(), std::begin(srtp_args), std::end(srtp_args));
  return args;
}

struct dtls_case {
  const char* name;
  std::vector<std::string> openssl_args;
  limits ours;
  uint32_t version;
  const char* client_certificate;  // name of the one the client sends; "" for none
};

TEST_F(TlsInterop, DtlsOurServerExportsTheSrtpKeys) {
  const std::string client_cert = certs().path("alice.pem");
  const std::string client_key = certs().path("alice.key");
  const dtls_case cases[] = {
      {"DTLS 1.2 with client certificate", {"-dtls1_2", "-cert", client_cert, "-key", client_key}, limits(),
       0xFEFD, "alice.example.com"},
      {"DTLS 1.2 without client certificate", {"-dtls1_2"}, limits(), 0xFEFD, ""},
      {"DTLS 1.2 with an EC client certificate",
       {"-dtls1_2", "-cert", certs().path("bob.pem"), "-key", certs().path("bob.key")}, limits(), 0xFEFD,
       "bob.example.com"},
      // OpenSSL cuts its Certificate into many fragments of small datagrams.
      {"DTLS 1.2, client certificate in fragments",
       {"-dtls1_2", "-mtu", "300", "-cert", client_cert, "-key", client_key}, limits(), 0xFEFD,
       "alice.example.com"},
      {"DTLS 1.0", {"-dtls1", "-cipher", "DEFAULT:@SECLEVEL=0"}, limits(), 0xFEFF, ""},
  };
  for (const dtls_case& c : cases) {
    SCOPED_TRACE(c.name);
    log_->clear();
    if (c.version == 0xFEFF) {
      // DTLS 1.0 runs only the RSA key exchange, which needs an RSA
      // certificate where DTLS takes its certificate from.
      mutex_guard g(ctrl_run_mutex, "DtlsOurServer");
      default_ec_certificate = server_;
    }
    tls server;
    configure_server(server, c.ours, file("ours.keys"), false);
    child* p = nullptr;
    const auto datagrams = serve_dtls_s_client(server, with_srtp(c.openssl_args), &p);
    ASSERT_TRUE(datagrams);
    child& peer = *p;
    dtls_datagrams& d = *datagrams;
    d.run_until([&] { return server.srtp_keys_ready || server.failed || server.alert_received; },
                deadline(6000));
    ASSERT_TRUE(server.srtp_keys_ready) << "DTLS handshake did not finish";
    EXPECT_EQ(server.version, two_bytes(c.version));
    EXPECT_EQ(server.srtp_profile, two_bytes(0x0001));
    EXPECT_EQ(lower(wait_for_value(peer, "Keying material: ", deadline(3000))), hex(server.srtp_keying_material));
    EXPECT_NE(peer.output().find("SRTP Extension negotiated, profile=SRTP_AES128_CM_SHA1_80"), std::string::npos);
    EXPECT_EQ(log_has("Client cert domain "), *c.client_certificate != 0);
    if (*c.client_certificate) {
      EXPECT_TRUE(log_has(std::string("Client cert domain ") + c.client_certificate));
    }
    peer.write_input("4567 from openssl\n");
    EXPECT_TRUE(d.run_until([&] { return d.received().find("4567 from openssl") != std::string::npos; },
                            deadline(3000)));
    d.send_data("0123 from tellmar\n");
    EXPECT_TRUE(peer.wait_for_output("0123 from tellmar", deadline(3000)));
    peer.stop();
    mutex_guard g(ctrl_run_mutex, "DtlsOurServer");
    default_ec_certificate = media_;
  }
}

// OpenSSL offering a profile this side cannot key first: our server takes
// the next one, and both ends agree on it and on the keys.
TEST_F(TlsInterop, DtlsOurServerSkipsSrtpProfilesItCannotKey) {
  tls server;
  configure_server(server, limits(), file("ours.keys"), false);
  child* p = nullptr;
  const auto datagrams =
      serve_dtls_s_client(server,
                          {"-dtls1_2", "-use_srtp", "SRTP_AEAD_AES_128_GCM:SRTP_AES128_CM_SHA1_32", "-keymatexport",
                           "EXTRACTOR-dtls_srtp", "-keymatexportlen", "60"},
                          &p);
  ASSERT_TRUE(datagrams);
  child& peer = *p;
  dtls_datagrams& d = *datagrams;
  d.run_until([&] { return server.srtp_keys_ready || server.failed || server.alert_received; }, deadline(6000));
  ASSERT_TRUE(server.srtp_keys_ready) << "DTLS handshake did not finish";
  EXPECT_EQ(server.srtp_profile, two_bytes(0x0002));
  EXPECT_EQ(lower(wait_for_value(peer, "Keying material: ", deadline(3000))), hex(server.srtp_keying_material));
  EXPECT_NE(peer.output().find("SRTP Extension negotiated, profile=SRTP_AES128_CM_SHA1_32"), std::string::npos)
      << peer.output();
  peer.stop();
}

TEST_F(TlsInterop, DtlsOurServerRefuses) {
  limits min12;
  min12.dtls_min = "tls12";
  const refusal_case cases[] = {
      {"DTLS 1.0 below the minimum", min12, {"-dtls1", "-cipher", "DEFAULT:@SECLEVEL=0"},
       "TLS version 254.255 is not supported", "SSL alert number 70"},
      // DTLS 1.0 runs no ECDHE suite, and the RSA key exchange does not fit
      // the P-256 certificate of DTLS.
      {"DTLS 1.0 with the EC certificate", limits(), {"-dtls1", "-cipher", "DEFAULT:@SECLEVEL=0"},
       "No common cipher suite in client hello", "SSL alert number 40"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    log_->clear();
    tls server;
    configure_server(server, c.ours, "", false);
    child* p = nullptr;
    const auto datagrams = serve_dtls_s_client(server, with_srtp(c.openssl_args), &p);
    ASSERT_TRUE(datagrams);
    child& peer = *p;
    dtls_datagrams& d = *datagrams;
    d.run_until([&] { return server.failed || server.srtp_keys_ready; }, deadline(5000));
    EXPECT_TRUE(server.failed);
    EXPECT_FALSE(server.srtp_keys_ready);
    EXPECT_TRUE(log_has(c.our_log));
    // The owner keeps working the flight, which now holds the alert.
    EXPECT_TRUE(d.run_until([&] { return peer_said(peer, c.peer_output); }, deadline(4000)));
    peer.stop();
  }
}

TEST_F(TlsInterop, DtlsOurClientRefusesAnOlderServer) {
  limits min12;
  min12.dtls_min = "tls12";
  int port = 0;
  child& peer = start_s_server(with_srtp({"-dtls1", "-cipher", "DEFAULT:@SECLEVEL=0", "-cert", certs().path("pbx.pem"),
                                          "-key", certs().path("pbx.key")}),
                               true, &port);
  tls client;
  configure(client, min12, "");
  const auto datagrams = start_our_dtls_client(client, port);
  ASSERT_TRUE(datagrams);
  dtls_datagrams& d = *datagrams;
  d.run_until([&] { return client.failed || client.srtp_keys_ready; }, deadline(5000));
  EXPECT_TRUE(client.failed);
  EXPECT_FALSE(client.srtp_keys_ready);
  EXPECT_TRUE(log_has("Version not supported or enabled"));
  // The owner keeps working the flight, which now holds the alert.
  EXPECT_TRUE(d.run_until([&] { return peer_said(peer, "SSL alert number 70"); }, deadline(4000)));
}

TEST_F(TlsInterop, DtlsOurClientExportsTheSrtpKeys) {
  limits dtls10;
  dtls10.dtls_max = "tls10";
  const std::string ec_cert = certs().path("ec.pem");
  const std::string ec_key = certs().path("ec.key");
  const std::string rsa_cert = certs().path("pbx.pem");
  const std::string rsa_key = certs().path("pbx.key");
  const std::string ca = certs().path("ca.pem");
  const dtls_case cases[] = {
      {"DTLS 1.2, ECDSA server", {"-dtls1_2", "-cert", ec_cert, "-key", ec_key}, limits(), 0xFEFD, ""},
      {"DTLS 1.2, ECDSA server asking for a certificate",
       {"-dtls1_2", "-cert", ec_cert, "-key", ec_key, "-Verify", "1", "-CAfile", ca}, limits(), 0xFEFD,
       "ec.example.com"},
      {"DTLS 1.2, RSA server", {"-dtls1_2", "-cert", rsa_cert, "-key", rsa_key}, limits(), 0xFEFD, ""},
      // OpenSSL cuts its Certificate into many fragments of small datagrams.
      {"DTLS 1.2, server certificate in fragments", {"-dtls1_2", "-mtu", "300", "-cert", rsa_cert, "-key", rsa_key},
       limits(), 0xFEFD, ""},
      {"DTLS 1.0", {"-dtls1", "-cipher", "DEFAULT:@SECLEVEL=0", "-cert", rsa_cert, "-key", rsa_key}, dtls10, 0xFEFF,
       ""},
  };
  for (const dtls_case& c : cases) {
    SCOPED_TRACE(c.name);
    log_->clear();
    int port = 0;
    child& peer = start_s_server(with_srtp(c.openssl_args), true, &port);
    tls client;
    configure(client, c.ours, file("ours.keys"));
    const auto datagrams = start_our_dtls_client(client, port);
    ASSERT_TRUE(datagrams);
    dtls_datagrams& d = *datagrams;
    d.run_until([&] { return client.srtp_keys_ready || client.failed || client.alert_received; },
                deadline(6000));
    ASSERT_TRUE(client.srtp_keys_ready) << "DTLS handshake did not finish";
    EXPECT_EQ(client.version, two_bytes(c.version));
    EXPECT_EQ(client.srtp_profile, two_bytes(0x0001));
    EXPECT_EQ(lower(wait_for_value(peer, "Keying material: ", deadline(3000))), hex(client.srtp_keying_material));
    if (*c.client_certificate) {
      EXPECT_NE(peer.output().find(std::string("subject=CN = ") + c.client_certificate), std::string::npos);
    }
    peer.write_input("4567 from openssl\n");
    EXPECT_TRUE(d.run_until([&] { return d.received().find("4567 from openssl") != std::string::npos; },
                            deadline(3000)));
    d.send_data("0123 from tellmar\n");
    EXPECT_TRUE(peer.wait_for_output("0123 from tellmar", deadline(3000)));
    peer.stop();
  }
}

}  // namespace
