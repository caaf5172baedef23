// The hello exchange: the Client Hello our client sends, the server's
// version, suite and extension handling, its choice of certificate by server
// name, whether it answers at all, session resumption, the client's reading
// of the Server Hello and the DTLS Hello Verify Request, and refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/cert_store.h"
#include "crypto/tls.h"
#include "crypto/tls_params.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/clock.h"
#include "foundation/encoding.h"
#include "foundation/str.h"
#include "foundation/str_util.h"
#include "tests/crypto/tls_handshake_certs.h"
#include "tests/crypto/tls_pair.h"

namespace {

using handshake_certs::alerts_of;
using handshake_certs::handshake_messages;
using handshake_certs::limits;
using handshake_certs::types_of;
using tls_pair::tls_log;
using tls_pair::two_bytes;

str u24(uint32_t v) {
  return str::str_chars3(static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v));
}

// A Client Hello as a peer might send it.
struct hello {
  uint32_t version = tls12_version;
  std::vector<uint16_t> suites = {0xC02F, 0x002F};
  bool groups = true;  // supported_groups {23}
  std::vector<std::string> names;
  str session_id;
  bool srtp = false;
  std::vector<uint16_t> srtp_profiles = {0x0001, 0x0002};
  str extra_extensions;
  bool dtls = false;

  str body() const {
    str b = two_bytes(version) + str::str_repeat(0x11, 32);
    b.append_char(static_cast<char>(session_id.length()));
    b += session_id;
    if (dtls) b.append_char(0);
    str list;
    for (uint16_t s : suites) list += two_bytes(s);
    b += two_bytes(static_cast<uint32_t>(list.length())) + list;
    b += str::str_chars2(1, 0);
    str ext;
    if (!names.empty()) {
      str entries;
      for (const std::string& n : names) {
        entries.append_char(0);
        entries += two_bytes(static_cast<uint32_t>(n.size())) + from_std(n);
      }
      const str data = two_bytes(static_cast<uint32_t>(entries.length())) + entries;
      ext += two_bytes(0) + two_bytes(static_cast<uint32_t>(data.length())) + data;
    }
    if (groups) ext += two_bytes(10) + two_bytes(4) + two_bytes(2) + two_bytes(23);
    if (srtp) {
      str profiles;
      for (uint16_t p : srtp_profiles) profiles += two_bytes(p);
      str data = two_bytes(static_cast<uint32_t>(profiles.length())) + profiles;
      data.append_char(0);
      ext += two_bytes(14) + two_bytes(static_cast<uint32_t>(data.length())) + data;
    }
    ext += extra_extensions;
    b += two_bytes(static_cast<uint32_t>(ext.length())) + ext;
    return b;
  }
};

str handshake_record(uint32_t type, const str& body, uint32_t record_version = tls12_version) {
  str message;
  message.append_char(static_cast<char>(type));
  message += u24(static_cast<uint32_t>(body.length())) + body;
  return tls_pair::tls_record_bytes(tls_handshake, record_version, message);
}

// A DTLS record holding one whole handshake message.
str dtls_handshake_record(uint32_t type, uint32_t message_seq, const str& body, uint64_t record_seq) {
  str message;
  message.append_char(static_cast<char>(type));
  message += u24(static_cast<uint32_t>(body.length())) + two_bytes(message_seq) + u24(0) +
             u24(static_cast<uint32_t>(body.length())) + body;
  str record = str::str_chars3(tls_handshake, static_cast<char>(0xFE), static_cast<char>(0xFD));
  record += str::str_repeat(0, 2);
  for (int shift = 40; shift >= 0; shift -= 8) record.append_char(static_cast<char>(record_seq >> shift));
  record += two_bytes(static_cast<uint32_t>(message.length())) + message;
  return record;
}

class TlsHello : public handshake_certs::store_fixture {
 protected:
  void SetUp() override {
    handshake_certs::store_fixture::SetUp();
    if (IsSkipped()) return;
    ctrl_write_registry(reg_ignore_wrong_domain, str("true"), false);
    ctrl_write_registry(reg_ignore_wrong_domain_sip_ldap, str("false"), false);
    ctrl_write_registry(reg_sys_adr, str(), false);
  }

  // A fresh server given one Client Hello; its answer on the wire.
  str answer(tls& server, const hello& h, const limits& l = limits()) {
    server.reset();
    handshake_certs::apply(server, l);
    server.set_log_prefix(str("TEST"));
    server.receive(handshake_record(tls_client_hello, h.body()));
    return server.send(str());
  }

  // The Server Hello fields: version, session id, suite, extensions.
  struct server_hello {
    uint32_t version = 0;
    str session_id;
    uint32_t suite = 0;
    str extensions;
  };
  static server_hello parse_server_hello(const str& body) {
    server_hello out;
    int32_t at = 0;
    out.version = static_cast<uint32_t>(read_field(body, at, 2).at(0) << 8 | body.at(1));
    (void)read_field(body, at, 32);
    out.session_id = read_vector8(body, at);
    const str suite = read_field(body, at, 2);
    out.suite = static_cast<uint32_t>(suite.at(0) << 8 | suite.at(1));
    (void)read_field(body, at, 1);
    if (at < body.length()) out.extensions = read_vector16(body, at);
    return out;
  }
};

// What our client puts into its Client Hello for its limits: version,
// offered suites in order, and the extensions byte for byte.
TEST_F(TlsHello, ClientHelloFollowsTheLimits) {
  const str sni = str("\x00\x00\x00\x14\x00\x12\x00\x00\x0fpbx.example.com", 24);
  const str sig_tls = str("\x00\x0d\x00\x08\x00\x06\x04\x01\x05\x01\x02\x01", 12);
  const str sig_dtls = str("\x00\x0d\x00\x08\x00\x06\x04\x01\x04\x03\x02\x03", 12);
  const str formats_groups = str("\x00\x0b\x00\x02\x01\x00\x00\x0a\x00\x04\x00\x02\x00\x17", 14);
  const str srtp = str("\x00\x0e\x00\x07\x00\x04\x00\x01\x00\x02\x00", 11);
  struct row {
    const char* what;
    bool dtls;
    limits l;
    uint32_t version;
    std::vector<uint16_t> suites;
    str extensions;
  };
  limits tls11;
  tls11.client_max = "tls11";
  limits rc4;
  rc4.rc4 = "true";
  limits dtls10;
  dtls10.dtls_max = "tls10";
  const std::vector<row> rows = {
      {"TLS 1.2", false, limits(), 0x0303, {0xC02F, 0xC013, 0xC027, 0xC014, 0x002F, 0x0035},
       sni + sig_tls + formats_groups},
      {"TLS 1.1 maximum offers 1.0", false, tls11, 0x0301, {0x002F, 0x0035}, sni + sig_tls + formats_groups},
      {"RC4 enabled", false, rc4, 0x0303,
       {0xC02F, 0xC013, 0xC027, 0xC014, 0x002F, 0x0035, 0x0004, 0x0005}, sni + sig_tls + formats_groups},
      {"DTLS 1.2", true, limits(), 0xFEFD,
       {0xC009, 0xC00A, 0xC02F, 0xC013, 0xC027, 0xC014, 0x002F, 0x0035},
       sni + sig_dtls + formats_groups + srtp},
      {"DTLS 1.0 maximum", true, dtls10, 0xFEFF, {0x002F, 0x0035}, sni + sig_dtls + formats_groups + srtp},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    tls client;
    handshake_certs::apply(client, r.l);
    client.set_server_name(str("pbx.example.com"));
    const uint64_t before = now_ms() / 1000;
    str body;
    if (r.dtls) {
      client.start_dtls(true);
      ASSERT_EQ(client.output_queue.size(), 1u);
      body = client.output_queue.begin()->second.payload.substr_from(12);
    } else {
      client.start_client();
      const auto messages = handshake_messages(client.send(str()));
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].first, tls_client_hello);
      body = messages[0].second;
    }
    int32_t at = 0;
    EXPECT_EQ(read_field(body, at, 2), two_bytes(r.version));
    EXPECT_EQ(client.version, two_bytes(r.version));
    EXPECT_EQ(client.client_version, two_bytes(r.version));
    const str random = read_field(body, at, 32);
    EXPECT_EQ(random, client.params.client_random);
    const uint64_t stamp = static_cast<uint64_t>(random.at(0)) << 24 | random.at(1) << 16 |
                           random.at(2) << 8 | random.at(3);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, now_ms() / 1000);
    EXPECT_TRUE(read_vector8(body, at).empty());  // session id
    if (r.dtls) {
      EXPECT_TRUE(read_vector8(body, at).empty());  // cookie
    }
    str suites;
    for (uint16_t s : r.suites) suites += two_bytes(s);
    EXPECT_EQ(to_std(read_vector16(body, at)), to_std(suites));
    EXPECT_EQ(read_vector8(body, at), str::str_chars2(0, 0).left(1));
    EXPECT_EQ(to_std(read_vector16(body, at)), to_std(r.extensions));
    EXPECT_EQ(at, body.length());
  }
}

TEST_F(TlsHello, ElevenByteServerNameExtension) {
  tls client;
  client.set_server_name(str("example.org"));
  client.start_client();
  const str body = handshake_messages(client.send(str()))[0].second;
  const str expected = str("\x00\x00\x00\x10\x00\x0e\x00\x00\x0b" "example.org", 20);
  EXPECT_GE(body.find(expected), 0);
  tls anonymous;
  anonymous.start_client();
  EXPECT_LT(handshake_messages(anonymous.send(str()))[0].second.find(str("\x00\x00\x00", 3)), 0);
}

// The version the server answers with, or its refusal, for its limits and
// the client's offer; DTLS numbers run backwards.
TEST_F(TlsHello, VersionAgainstTheServerLimits) {
  struct row {
    bool dtls;
    const char* min;
    const char* max;
    uint32_t offered;
    uint32_t answered;  // 0: refused with protocol_version
  };
  const row rows[] = {
      {false, "tls10", "tls12", 0x0303, 0x0303}, {false, "tls10", "tls12", 0x0301, 0x0301},
      {false, "tls10", "tls11", 0x0303, 0x0302}, {false, "tls12", "tls12", 0x0301, 0},
      {false, "tls11", "tls12", 0x0300, 0},      {false, "tls10", "tls12", 0x0304, 0x0303},
      {false, "tls10", "tls10", 0x0302, 0x0301}, {true, "tls10", "tls12", 0xFEFD, 0xFEFD},
      {true, "tls10", "tls10", 0xFEFD, 0xFEFF},  {true, "tls12", "tls12", 0xFEFF, 0},
      {true, "tls10", "tls12", 0xFEFF, 0xFEFF},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.dtls ? "DTLS " : "TLS ") << r.min << ".." << r.max << " offered "
                                    << std::hex << r.offered);
    tls_log log;
    limits l;
    l.server_min = l.dtls_min = r.min;
    l.server_max = l.dtls_max = r.max;
    hello h;
    h.version = r.offered;
    h.suites = {0x002F};
    h.dtls = r.dtls;
    tls server;
    str body;
    std::vector<std::pair<uint32_t, uint32_t>> alerts;
    if (r.dtls) {
      // DTLS 1.0 has RSA suites only: an RSA default certificate for these.
      const ::certificate saved_default = default_ec_certificate;
      default_ec_certificate = pbx;
      handshake_certs::apply(server, l);
      server.set_log_prefix(str("TEST"));
      server.start_dtls(false);
      server.flight_ready = false;  // as the owner leaves it after the start
      server.dtls_receive(dtls_handshake_record(tls_client_hello, 0, h.body(), 0));
      default_ec_certificate = saved_default;
      // A refusal's alert leaves at once, not with the next retransmission.
      if (r.answered == 0) {
        EXPECT_TRUE(server.flight_ready);
      }
      for (const auto& [n, datagram] : server.dtls_flight()) {
        if (datagram.at(0) == tls_handshake && datagram.at(13) == tls_server_hello)
          body = datagram.substr(13 + 12, datagram.length());
        if (datagram.at(0) == tls_alert) alerts.emplace_back(datagram.at(13), datagram.at(14));
      }
    } else {
      const str wire = answer(server, h, l);
      alerts = alerts_of(wire);
      for (const auto& m : handshake_messages(wire))
        if (m.first == tls_server_hello) body = m.second;
    }
    if (r.answered == 0) {
      EXPECT_TRUE(body.empty());
      EXPECT_EQ(alerts, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 70}}));
      const std::string line = "TEST: TLS version " + std::to_string(r.offered >> 8) + "." +
                               std::to_string(r.offered & 0xFF) + " is not supported";
      EXPECT_TRUE(log.has(r.dtls ? "DTLS " + line : line));
    } else {
      ASSERT_FALSE(body.empty());
      EXPECT_EQ(parse_server_hello(body).version, r.answered);
      EXPECT_TRUE(alerts.empty());
    }
  }
}

// The suite the server picks: the first of the client's list that it
// accepts; ECDHE only under (D)TLS 1.2 with P-256, ECDSA only in DTLS, RC4
// only when enabled.
TEST_F(TlsHello, SuiteChoice) {
  struct row {
    const char* what;
    bool dtls;
    uint32_t version;
    std::vector<uint16_t> suites;
    bool groups;
    bool rc4;
    const char* server_max;
    uint32_t chosen;  // 0: handshake_failure
    const char* name = nullptr;  // server name; the P-256 certificate for ec.example.com
  };
  const std::vector<row> rows = {
      {"client order decides", false, 0x0303, {0x0035, 0xC02F}, true, false, "tls12", 0x0035},
      {"ECDHE first", false, 0x0303, {0xC02F, 0x002F}, true, false, "tls12", 0xC02F},
      {"no supported_groups", false, 0x0303, {0xC02F, 0x002F}, false, false, "tls12", 0x002F},
      {"TLS 1.1 gets no ECDHE", false, 0x0302, {0xC013, 0x0035}, true, false, "tls12", 0x0035},
      {"server limited to 1.1", false, 0x0303, {0xC02F, 0x002F}, true, false, "tls11", 0x002F},
      {"ECDSA not in TLS", false, 0x0303, {0xC009, 0x0035}, true, false, "tls12", 0x0035},
      {"RC4 refused", false, 0x0303, {0x0005, 0x0004, 0x002F}, true, false, "tls12", 0x002F},
      {"RC4 enabled", false, 0x0303, {0x0005, 0x002F}, true, true, "tls12", 0x0005},
      {"RC4 only, disabled", false, 0x0303, {0x0004, 0x0005}, true, false, "tls12", 0},
      {"nothing known", false, 0x0303, {0x1301, 0xC02B, 0x009C}, true, false, "tls12", 0},
      {"empty list", false, 0x0303, {}, true, false, "tls12", 0},
      {"DTLS 1.2 takes ECDSA", true, 0xFEFD, {0xC02F, 0xC009}, true, false, "tls12", 0xC009},
      // DTLS presents the P-256 default certificate, which cannot serve an
      // RSA suite, and DTLS 1.0 knows no other.
      {"DTLS 1.0 no ECDHE, EC key takes no RSA suite", true, 0xFEFF, {0xC009, 0x002F}, true, false,
       "tls12", 0},
      {"EC certificate refuses RSA suites", false, 0x0303, {0xC02F, 0x002F}, true, false, "tls12", 0,
       "ec.example.com"},
      {"RSA certificate unaffected", false, 0x0303, {0xC02F, 0x002F}, true, false, "tls12", 0xC02F,
       "pbx.example.com"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    tls_log log;
    limits l;
    l.server_max = r.server_max;
    l.rc4 = r.rc4 ? "true" : "false";
    hello h;
    h.version = r.version;
    h.suites = r.suites;
    h.groups = r.groups;
    h.dtls = r.dtls;
    if (r.name) h.names = {r.name};
    tls server;
    if (r.dtls) {
      handshake_certs::apply(server, l);
      server.start_dtls(false);
      server.dtls_receive(dtls_handshake_record(tls_client_hello, 0, h.body(), 0));
      EXPECT_EQ(server.cipher_suite, r.chosen ? two_bytes(r.chosen) : str());
      continue;
    }
    const str wire = answer(server, h, l);
    const auto messages = handshake_messages(wire);
    if (r.chosen == 0) {
      EXPECT_TRUE(messages.empty());
      EXPECT_EQ(alerts_of(wire), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 40}}));
      EXPECT_TRUE(log.has("TEST: No common cipher suite in client hello"));
      continue;
    }
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(parse_server_hello(messages[0].second).suite, r.chosen);
    // The first flight: Server Hello, Certificate, the key exchange for
    // ECDHE, Server Hello Done; no Certificate Request over TLS.
    std::vector<uint32_t> flight = {tls_server_hello, tls_certificate_message};
    if (suite_is_ecdhe(two_bytes(r.chosen))) flight.push_back(tls_server_key_exchange);
    flight.push_back(tls_server_hello_done);
    EXPECT_EQ(types_of(messages), flight);
  }
}

TEST_F(TlsHello, MatchedSuiteIsLogged) {
  tls_log log;
  hello h;
  h.suites = {0xC02F};
  tls server;
  answer(server, h);
  EXPECT_TRUE(log.has("TEST: Matched cipher suite TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"));
}

// The extensions the server reads: groups into peer_groups, use_srtp only
// in DTLS, everything else (ALPN among them) skipped; an entry running
// past the block ends the walk.
TEST_F(TlsHello, ExtensionsReadByTheServer) {
  hello h;
  h.suites = {0x002F};
  h.srtp = true;
  h.srtp_profiles = {0x0007, 0x0001};
  // ALPN "h2" before, then an entry claiming more than the block holds.
  h.extra_extensions = two_bytes(16) + two_bytes(5) + two_bytes(3) + str("\x02h2", 3) + two_bytes(10) +
                       two_bytes(40) + two_bytes(2) + two_bytes(24);
  tls server;
  answer(server, h);
  EXPECT_EQ(server.peer_groups, (std::vector<uint32_t>{23}));
  EXPECT_TRUE(server.srtp_profile.empty());  // TLS ignores use_srtp

  h.dtls = true;
  h.version = 0xFEFD;
  tls dtls_server;
  dtls_server.start_dtls(false);
  dtls_server.dtls_receive(dtls_handshake_record(tls_client_hello, 0, h.body(), 0));
  EXPECT_EQ(dtls_server.srtp_profile, two_bytes(0x0001));  // the first this side supports
  EXPECT_TRUE(dtls_server.srtp_mki.empty());
}

// The DTLS server takes the first profile of the client's list that it can
// key (0x0001 and 0x0002), wherever it stands; none when the list holds
// none, and then the Server Hello's use_srtp names none either.
TEST_F(TlsHello, DtlsServerTakesTheFirstSrtpProfileItSupports) {
  struct row {
    std::vector<uint16_t> offered;
    int32_t chosen;  // -1 for none
  };
  const row rows[] = {
      {{0x0001, 0x0002}, 0x0001},
      {{0x0002, 0x0001}, 0x0002},
      {{0x0007, 0x0001}, 0x0001},
      {{0x0008, 0x0007, 0x0005, 0x0002}, 0x0002},
      {{0x0005, 0x0006}, -1},
      {{0x0100, 0x0200}, -1},  // the supported codes with their bytes turned round
      {{0xFFFF}, -1},
      {{}, -1},
  };
  for (const row& r : rows) {
    std::string trace;
    for (uint16_t p : r.offered) trace += std::to_string(p) + " ";
    SCOPED_TRACE(trace);
    hello h;
    h.dtls = true;
    h.version = 0xFEFD;
    h.srtp = true;
    h.srtp_profiles = r.offered;
    h.suites = {0xC009};
    tls server;
    server.start_dtls(false);
    server.dtls_receive(dtls_handshake_record(tls_client_hello, 0, h.body(), 0));
    const str want = r.chosen < 0 ? str() : two_bytes(static_cast<uint32_t>(r.chosen));
    EXPECT_EQ(to_std(server.srtp_profile), to_std(want));
    ASSERT_FALSE(server.output_queue.empty());
    const str body = server.output_queue.begin()->second.payload.substr_from(12);
    str use_srtp = two_bytes(static_cast<uint32_t>(want.length())) + want;
    use_srtp.append_char(0);
    EXPECT_EQ(to_std(parse_server_hello(body).extensions.left(4 + use_srtp.length())),
              to_std(two_bytes(14) + two_bytes(static_cast<uint32_t>(use_srtp.length())) + use_srtp));
  }
}

// A DTLS Server Hello always carries use_srtp, empty when the client
// offered none; a TLS one carries no extensions.
TEST_F(TlsHello, ServerHelloExtensions) {
  for (bool srtp : {true, false}) {
    SCOPED_TRACE(srtp);
    hello h;
    h.dtls = true;
    h.version = 0xFEFD;
    h.srtp = srtp;
    h.suites = {0xC009};
    tls server;
    server.start_dtls(false);
    server.dtls_receive(dtls_handshake_record(tls_client_hello, 0, h.body(), 0));
    ASSERT_FALSE(server.output_queue.empty());
    const str body = server.output_queue.begin()->second.payload.substr_from(12);
    const str expected = srtp ? str("\x00\x0e\x00\x05\x00\x02\x00\x01\x00", 9)
                              : str("\x00\x0e\x00\x03\x00\x00\x00", 7);
    EXPECT_EQ(to_std(parse_server_hello(body).extensions), to_std(expected));
  }
  hello h;
  tls server;
  const auto messages = handshake_messages(answer(server, h));
  ASSERT_FALSE(messages.empty());
  EXPECT_TRUE(parse_server_hello(messages[0].second).extensions.empty());
  EXPECT_EQ(messages[0].second.length(), 2 + 32 + 1 + 2 + 1);
}

// A client that signals secure renegotiation, by the signalling suite or
// by the extension, gets the empty renegotiation_info back; this side
// never renegotiates, and current clients refuse a server that stays
// silent.
TEST_F(TlsHello, RenegotiationInfoConfirmed) {
  const str confirmation = str("\xff\x01\x00\x01\x00", 5);
  struct row {
    const char* what;
    std::vector<uint16_t> suites;
    str extension;
    bool dtls;
    str extensions;
  };
  const std::vector<row> rows = {
      {"signalling suite", {0x002F, 0x00FF}, str(), false, confirmation},
      {"extension", {0x002F}, confirmation, false, confirmation},
      {"neither", {0x002F}, str(), false, str()},
      {"DTLS, after use_srtp", {0xC009, 0x00FF}, str(), true, str("\x00\x0e\x00\x03\x00\x00\x00", 7) + confirmation},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    hello h;
    h.suites = r.suites;
    h.extra_extensions = r.extension;
    str body;
    tls server;
    if (r.dtls) {
      h.dtls = true;
      h.version = 0xFEFD;
      server.start_dtls(false);
      server.dtls_receive(dtls_handshake_record(tls_client_hello, 0, h.body(), 0));
      ASSERT_FALSE(server.output_queue.empty());
      body = server.output_queue.begin()->second.payload.substr_from(12);
    } else {
      const auto messages = handshake_messages(answer(server, h));
      ASSERT_FALSE(messages.empty());
      body = messages[0].second;
    }
    EXPECT_EQ(to_std(parse_server_hello(body).extensions), to_std(r.extensions));
    EXPECT_EQ(parse_server_hello(body).suite, r.suites[0]);
  }
}

// The certificate follows the first server name that has one; names
// without one are logged and passed over.
TEST_F(TlsHello, CertificateChosenByServerName) {
  struct row {
    std::vector<std::string> names;
    const char* domain;
  };
  // ec.example.com's P-256 key serves no TLS suite: chosen, then refused.
  {
    tls_log log;
    hello h;
    h.suites = {0xC02F, 0x002F};
    h.names = {"unknown.example.net", "ec.example.com"};
    tls server;
    const str wire = answer(server, h);
    EXPECT_TRUE(handshake_messages(wire).empty());
    EXPECT_EQ(alerts_of(wire), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 40}}));
    EXPECT_EQ(to_std(server.domain), "ec.example.com");
  }
  const row rows[] = {
      {{"unknown.example.net", "pbx.example.com"}, "pbx.example.com"},
      {{"pbx.example.com", "ec.example.com"}, "pbx.example.com"},
      {{"sip.pbx.example.com"}, nullptr},  // none of kind "domain"... but a wildcard SAN is no store key
      {{}, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.names.empty() ? std::string("no names") : r.names[0]);
    tls_log log;
    hello h;
    h.suites = {0x002F};
    h.names = r.names;
    tls server;
    const auto messages = handshake_messages(answer(server, h));
    ASSERT_GE(messages.size(), 2u);
    ASSERT_EQ(messages[1].first, tls_certificate_message);
    const ::certificate& expected = r.domain ? pbx : certificate_store[str("default")];
    int32_t at = 0;
    str list = read_vector24(messages[1].second, at);
    int32_t p = 0;
    EXPECT_EQ(read_vector24(list, p), expected.chain.front());
    const std::string chosen = r.domain ? r.domain : "";
    EXPECT_EQ(to_std(server.domain), chosen);
    if (!r.names.empty() && chosen != r.names[0]) {
      EXPECT_TRUE(log.has("TEST: No specific certificate found for domain " + r.names[0]));
    }
    if (r.domain) {
      EXPECT_TRUE(log.has(std::string("TEST: Received client hello for domain ") + r.domain));
    }
  }
}

// Whether a TLS server answers at all: by setting, by connection kind, by a
// server name that is a domain or the system's own address.
TEST_F(TlsHello, AddressCheck) {
  // Domain 7 holds the name, kept in memory only.
  const bool persisted = domain_alias.persist;
  domain_alias.set_persist(false);
  domain_alias.add_column(col_domain_alias_domain, true);
  domain_alias.add_column(col_domain_alias_name, true);
  const int32_t alias_row = domain_alias.create_row(false);
  domain_alias.set(alias_row, col_domain_alias_domain, str("7"), false, false);
  domain_alias.set(alias_row, col_domain_alias_name, str("tenant.example.com"), false, false);
  struct row {
    const char* what;
    const char* ignore;
    const char* ignore_sip_ldap;
    const char* prefix;
    std::vector<std::string> names;
    const char* sys_adr;
    bool answered;
  };
  const row rows[] = {
      {"HTTP, no name", "false", "false", "HTTP", {}, "", false},
      {"ignore_wrong_domain", "true", "false", "HTTP", {}, "", true},
      {"SIP with the SIP/LDAP switch", "false", "true", "SIP 10.0.0.1", {}, "", true},
      {"LDAP with the SIP/LDAP switch", "false", "true", "LDAP 10.0.0.1", {}, "", true},
      {"HTTP with the SIP/LDAP switch", "false", "true", "HTTP", {}, "", false},
      {"SIP without the switch", "false", "false", "SIP 10.0.0.1", {}, "", false},
      {"known domain", "false", "false", "HTTP", {"Tenant.Example.com"}, "", true},
      {"unknown name", "false", "false", "HTTP", {"other.example.com"}, "", false},
      {"system address", "false", "false", "HTTP", {"pbx.local"}, "pbx.local", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ctrl_write_registry(reg_ignore_wrong_domain, str(r.ignore), false);
    ctrl_write_registry(reg_ignore_wrong_domain_sip_ldap, str(r.ignore_sip_ldap), false);
    ctrl_write_registry(reg_sys_adr, str(r.sys_adr), false);
    tls_log log;
    hello h;
    h.names = r.names;
    tls server;
    server.reset();
    server.set_log_prefix(str(r.prefix));
    server.receive(handshake_record(tls_client_hello, h.body()));
    const str wire = server.send(str());
    if (r.answered) {
      EXPECT_FALSE(handshake_messages(wire).empty());
      EXPECT_FALSE(server.closed);
      if (!r.names.empty()) {
        EXPECT_TRUE(log.has(std::string(r.prefix) + ": TLS in domain " + r.names[0]));
      }
      continue;
    }
    EXPECT_TRUE(wire.empty());
    EXPECT_TRUE(server.closed);
    EXPECT_TRUE(log.has(std::string(r.prefix) + ": Client hello did not match any known address, ignoring it"));
    // Later bytes are dropped.
    server.receive(handshake_record(tls_client_hello, h.body()));
    EXPECT_TRUE(server.send(str()).empty());
  }
  domain_alias.delete_row(alias_row);
  domain_alias.set_persist(persisted);
}

// A full handshake with the session cache on files the session; a second
// connection naming its id is resumed: Server Hello with the same id,
// ChangeCipherSpec and Finished, no certificate; both sides finish.
TEST_F(TlsHello, ResumptionBySessionId) {
  tls_sessions.clear();
  handshake_certs::tls_connection_pair first;
  first.server.set_session_cache(true);
  first.run();
  ASSERT_TRUE(first.client.established);
  ASSERT_TRUE(first.server.established);
  const str id = first.server.session_id;
  ASSERT_EQ(id.length(), 32);
  EXPECT_EQ(first.client.session_id, id);
  ASSERT_EQ(tls_sessions.count(id), 1u);

  tls_log log;
  handshake_certs::tls_connection_pair second;
  second.server.set_session_cache(true);
  second.client.session_id = id;  // what a client caching the session offers
  second.client.start_client();
  const str client_hello = second.client.send(str());
  second.server.receive(client_hello);
  const str server_flight = second.server.send(str());
  const auto records = tls_pair::split_records(server_flight);
  std::vector<uint32_t> record_types;
  for (const auto& r : records) record_types.push_back(r.type);
  // Server Hello, ChangeCipherSpec, the encrypted Finished: no certificate.
  EXPECT_EQ(record_types, (std::vector<uint32_t>{tls_handshake, tls_change_cipher_spec, tls_handshake}));
  ASSERT_FALSE(records.empty());
  const auto messages = handshake_messages(tls_pair::tls_record_bytes(tls_handshake, tls12_version, records[0].fragment));
  EXPECT_EQ(types_of(messages), (std::vector<uint32_t>{tls_server_hello}));
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(parse_server_hello(messages[0].second).session_id, id);
  EXPECT_TRUE(log.has("TEST server: Resuming session " + to_std(hex_encode(id.left(4), false)) + ".." +
                      to_std(hex_encode(id.right(4), false))));
  EXPECT_EQ(second.server.params.master_secret, first.server.params.master_secret);
  // The client, which keeps no sessions, only sees a Server Hello it cannot
  // key; the resumption is complete on the server's side.
  EXPECT_TRUE(second.server.write_protected);
  EXPECT_FALSE(second.server.send_finished_after_peer);
  tls_sessions.clear();
}

TEST_F(TlsHello, UnknownSessionGetsAFullHandshake) {
  tls_sessions.clear();
  tls_log log;
  hello h;
  h.session_id = str::str_repeat(0x5a, 32);
  tls server;
  server.reset();
  server.set_log_prefix(str("TEST"));
  server.set_session_cache(true);
  server.receive(handshake_record(tls_client_hello, h.body()));
  const auto messages = handshake_messages(server.send(str()));
  ASSERT_GE(messages.size(), 3u);
  EXPECT_TRUE(log.has("TEST: Session 5a5a5a5a..5a5a5a5a not found"));
  const str id = parse_server_hello(messages[0].second).session_id;
  EXPECT_EQ(id.length(), 32);
  EXPECT_NE(id, h.session_id);
  EXPECT_EQ(messages[1].first, tls_certificate_message);
}

TEST_F(TlsHello, SessionIdSentOnlyWithTheCache) {
  for (bool cache : {false, true}) {
    SCOPED_TRACE(cache);
    tls_log log;
    hello h;
    tls server;
    server.reset();
    server.set_log_prefix(str("TEST"));
    server.set_session_cache(cache);
    server.receive(handshake_record(tls_client_hello, h.body()));
    const auto messages = handshake_messages(server.send(str()));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(parse_server_hello(messages[0].second).session_id.length(), cache ? 32 : 0);
    EXPECT_EQ(server.session_id.length(), 32);
    EXPECT_TRUE(log.has(cache ? "TEST: No session ID in client hello" : "TEST: Session not enabled for client hello"));
  }
}

// The client's side of the Server Hello: versions below its minimum are
// refused; use_srtp is taken in DTLS.
TEST_F(TlsHello, ClientReadsTheServerHello) {
  struct row {
    const char* client_min;
    uint32_t answered;
    bool refused;
  };
  const row rows[] = {{"tls10", 0x0301, false}, {"tls12", 0x0302, true}, {"tls11", 0x0302, false},
                      {"tls10", 0x0300, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.answered);
    tls_log log;
    limits l;
    l.client_min = r.client_min;
    tls client;
    handshake_certs::apply(client, l);
    client.set_log_prefix(str("TEST"));
    client.start_client();
    (void)client.send(str());
    str body = two_bytes(r.answered) + str::str_repeat(0x22, 32);
    body.append_char(1);
    body.append_char(9);
    body += two_bytes(0x002F);
    body.append_char(0);
    client.receive(handshake_record(tls_server_hello, body, r.answered));
    const str wire = client.send(str());
    if (r.refused) {
      EXPECT_EQ(alerts_of(wire), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 70}}));
      EXPECT_TRUE(log.has("TEST: Version not supported or enabled"));
      EXPECT_TRUE(client.failed);
    } else {
      EXPECT_TRUE(wire.empty());
      EXPECT_EQ(client.version, two_bytes(r.answered));
      EXPECT_EQ(client.params.server_random, str::str_repeat(0x22, 32));
      EXPECT_EQ(client.session_id, str::str_chars2(9, 0).left(1));
      EXPECT_EQ(client.cipher_suite, two_bytes(0x002F));
    }
  }

  // A suite the client did not offer is refused, RC4 while it is off above all.
  for (uint32_t suite : {0x0004u, 0x0005u, 0xC009u, 0x1301u}) {
    SCOPED_TRACE(suite);
    tls_log log;
    tls client;
    handshake_certs::apply(client, limits());
    client.set_log_prefix(str("TEST"));
    client.start_client();
    (void)client.send(str());
    str body = two_bytes(0x0303) + str::str_repeat(0x22, 32);
    body.append_char(0);
    body += two_bytes(suite);
    body.append_char(0);
    client.receive(handshake_record(tls_server_hello, body));
    EXPECT_EQ(alerts_of(client.send(str())), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 47}}));
    EXPECT_TRUE(log.has("TEST: Server chose a cipher suite that was not offered"));
    EXPECT_TRUE(client.failed);
  }

  tls client;
  client.start_dtls(true);
  str body = two_bytes(0xFEFD) + str::str_repeat(0x22, 32);
  body.append_char(0);
  body += two_bytes(0xC009);
  body.append_char(0);
  body += two_bytes(9) + two_bytes(14) + two_bytes(5) + two_bytes(2) + two_bytes(2);
  body.append_char(0);
  client.dtls_receive(dtls_handshake_record(tls_server_hello, 0, body, 0));
  EXPECT_EQ(client.srtp_profile, two_bytes(2));
  EXPECT_EQ(client.cipher_suite, two_bytes(0xC009));
}

// A Hello Verify Request: a second Client Hello with the cookie, a new
// random and the next message_seq, queued behind the first; the transcript
// starts again with it.
TEST_F(TlsHello, HelloVerifyRequest) {
  tls client;
  client.start_dtls(true);
  const str first_random = client.params.client_random;
  str body = two_bytes(0xFEFF);
  body.append_char(4);
  body += str("ckie");
  client.dtls_receive(dtls_handshake_record(tls_hello_verify_request, 0, body, 0));
  ASSERT_EQ(client.output_queue.size(), 2u);
  const str second = std::next(client.output_queue.begin())->second.payload;
  EXPECT_EQ(second.at(0), tls_client_hello);
  EXPECT_EQ(second.at(4) << 8 | second.at(5), 1);  // message_seq
  EXPECT_NE(client.params.client_random, first_random);
  const str hello_body = second.substr_from(12);
  int32_t at = 2 + 32;
  (void)read_vector8(hello_body, at);
  EXPECT_EQ(read_vector8(hello_body, at), str("ckie"));
  EXPECT_EQ(client.transcript, second);

  tls_log log;
  tls old;
  old.set_log_prefix(str("TEST"));
  old.start_dtls(true);
  old.dtls_receive(dtls_handshake_record(tls_hello_verify_request, 0, two_bytes(0x0300) + str("\x00", 1), 0));
  EXPECT_TRUE(old.failed);
  EXPECT_TRUE(log.has("DTLS TEST: Version not supported"));
}

// Hello messages sent to the wrong side are refused instead of steering it.
TEST_F(TlsHello, HellosForTheOtherSideAreRefused) {
  tls client;
  client.start_client();
  (void)client.send(str());
  hello h;
  client.receive(handshake_record(tls_client_hello, h.body()));
  EXPECT_EQ(alerts_of(client.send(str())), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 10}}));

  tls server;
  str body = two_bytes(0x0303) + str::str_repeat(0x22, 32);
  body.append_char(0);
  body += two_bytes(0x002F);
  body.append_char(0);
  server.receive(handshake_record(tls_server_hello, body));
  EXPECT_EQ(alerts_of(server.send(str())), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 10}}));
}

// Cut or garbled hellos never read past their data: every prefix of a
// real Client Hello and of a Server Hello, and random bytes.
TEST_F(TlsHello, TruncatedAndGarbageHellos) {
  hello h;
  h.names = {"pbx.example.com"};
  h.srtp = true;
  h.session_id = str::str_repeat(3, 32);
  const str full = h.body();
  for (int32_t n = 0; n <= full.length(); ++n) {
    tls server;
    server.receive(handshake_record(tls_client_hello, full.left(n)));
    (void)server.send(str());
    tls dtls_server;
    dtls_server.start_dtls(false);
    dtls_server.dtls_receive(dtls_handshake_record(tls_client_hello, 0, full.left(n), 0));
    tls client;
    client.start_client();
    (void)client.send(str());
    client.receive(handshake_record(tls_server_hello, full.left(n)));
    tls dtls_client;
    dtls_client.start_dtls(true);
    dtls_client.dtls_receive(dtls_handshake_record(tls_hello_verify_request, 0, full.left(n), 0));
  }
  for (int i = 0; i < 300; ++i) {
    const str junk = random_bytes(static_cast<int>(random_bytes(1).at(0)));
    tls server;
    server.receive(handshake_record(tls_client_hello, junk));
    tls client;
    client.start_client();
    client.receive(handshake_record(tls_server_hello, junk));
  }
  // A short Client Hello is refused as a version nobody supports.
  tls server;
  server.receive(handshake_record(tls_client_hello, str("\x03", 1)));
  EXPECT_EQ(alerts_of(server.send(str())), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 70}}));
}

}  // namespace
