// The certificate messages: the field readers and the DER writer they use,
// the name matching of server certificates, the chain a server sends, the
// client's checks of a received chain, its answer to a Certificate Request
// with a Certificate Verify that openssl's keys check out, and the server's
// naming of a client only after that signature verifies.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/cert_store.h"
#include "crypto/digest.h"
#include "crypto/ecdsa.h"
#include "crypto/tls.h"
#include "foundation/str.h"
#include "foundation/str_util.h"
#include "tests/crypto/tls_handshake_certs.h"
#include "tests/crypto/tls_pair.h"

namespace {

using handshake_certs::alerts_of;
using handshake_certs::handshake_messages;
using handshake_certs::limits;
using handshake_certs::records_of;
using handshake_certs::tls_connection_pair;
using handshake_certs::types_of;
using tls_pair::tls_log;
using tls_pair::two_bytes;

using alert_list = std::vector<std::pair<uint32_t, uint32_t>>;

str u24(uint32_t v) {
  return str::str_chars3(static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v));
}

str certificate_body(const std::vector<str>& chain) {
  str list;
  for (const str& der : chain) list += u24(static_cast<uint32_t>(der.length())) + der;
  return u24(static_cast<uint32_t>(list.length())) + list;
}

std::string joined(const std::vector<str>& names) {
  std::string out;
  for (const str& n : names) out += (out.empty() ? "" : " ") + to_std(n);
  return out;
}

TEST(TlsCertificateNames, PatternMatching) {
  struct row {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const row rows[] = {
      {"*.example.com", "sip.example.com", true},  {"*.example.com", "a.b.example.com", true},
      {"*.example.com", "Example.Com", true},      {"*.example.com", "SIP.EXAMPLE.COM", true},
      {"*.example.com", "badexample.com", false},  {"*.example.com", "example.org", false},
      {"*.example.com", ".example.com", true},     {"*.example.com", "xample.com", false},
      {"sip.example.com", "SIP.example.com", true}, {"sip.example.com", "www.example.com", false},
      {"sip.example.com", "a.sip.example.com", false}, {"*.example.com", "", false},
      {"", "", false},                             {"*", "a", false},
      {"*.", "a", false},                          {"x*.example.com", "ax.example.com", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.pattern << " / " << r.name);
    EXPECT_EQ(certificate_name_matches(str(r.pattern), str(r.name)), r.matches);
  }
}

TEST(TlsCertificateFields, ReadersStayInsideTheData) {
  struct row {
    std::string data;
    int32_t start;
    int width;  // 3: read_vector24
    std::string field;
    int32_t end;
  };
  const row rows[] = {
      {std::string("\x00\x00\x02" "ab" "c", 6), 0, 3, "ab", 5},
      {std::string("\x00\x00\x05" "ab", 5), 0, 3, "ab", 8},   // clipped, position past the end
      {std::string("\x00\x01", 2), 0, 3, "", 2},              // shorter than the prefix
      {std::string("\x00\x00\x00", 3), 0, 3, "", 3},
      {std::string("xy\x00\x00", 4), 2, 3, "", 5},            // prefix bytes past the end read as 0
      {std::string("\x02" "ab", 3), 0, 1, "ab", 3},
      {std::string("\x05" "ab", 3), 0, 1, "ab", 6},
      {std::string("\x00\x03" "abcd", 6), 0, 2, "abc", 5},
      {std::string("\x00\x03", 2), 0, 2, "", 2},              // nothing after the prefix
      {std::string("\x01", 1), 0, 2, "", 1},                  // prefix cut short
      {std::string("", 0), 0, 2, "", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "width " << r.width << " start " << r.start << " size " << r.data.size());
    int32_t at = r.start;
    const str data = from_std(r.data);
    const str field = r.width == 3 ? read_vector24(data, at) : read_vector_n(data, at, r.width);
    EXPECT_EQ(to_std(field), r.field);
    EXPECT_EQ(at, r.end);
  }
}

TEST(TlsCertificateFields, DerElementLengths) {
  EXPECT_EQ(asn1_encode(0x30, str("ab")), str("\x30\x02" "ab", 4));
  const str name200 = str::str_repeat('n', 200);
  const str element = asn1_encode(0x30, name200);
  EXPECT_EQ(element.left(3), str("\x30\x81\xc8", 3));
  // As a CA-list entry: its 2-byte length first.
  EXPECT_EQ(two_bytes(static_cast<uint32_t>(element.length())), str("\x00\xcb", 2));
  EXPECT_EQ(asn1_encode(4, str::str_repeat(1, 300)).left(4), str("\x04\x82\x01\x2c", 4));
  EXPECT_EQ(asn1_encode(4, str::str_repeat(1, 70000)).left(5), str("\x04\x83\x01\x11\x70", 5));
  EXPECT_EQ(asn1_encode(4, str::str_repeat(1, 127)).left(2), str("\x04\x7f", 2));
}

class TlsCertificateMessages : public handshake_certs::store_fixture {
 protected:
  void SetUp() override {
    handshake_certs::store_fixture::SetUp();
    if (IsSkipped()) return;
    ctrl_write_registry(reg_ignore_wrong_domain, str("true"), false);
  }

  // A client that has sent its Client Hello and takes a Certificate.
  static void take_certificate(tls& client, const std::vector<str>& chain, const char* server_name,
                               bool check) {
    client.set_log_prefix(str("TEST"));
    client.set_client_role(check);
    client.set_server_name(str(server_name));
    client.start_client();
    (void)client.send(str());
    client.receive(records_of({{tls_certificate_message, certificate_body(chain)}}));
  }
};

TEST_F(TlsCertificateMessages, CertificateRequestBytes) {
  struct row {
    bool dtls;
    uint32_t version;
    str body;
  };
  const row rows[] = {
      {true, 0xFEFD, str("\x02\x01\x40\x00\x06\x04\x01\x04\x03\x02\x03\x00\x00", 13)},
      {true, 0xFEFF, str("\x02\x01\x40\x00\x00", 5)},
  };
  for (const row& r : rows) {
    tls server;
    server.start_dtls(false);
    server.version = two_bytes(r.version);
    server.send_certificate_request();
    ASSERT_EQ(server.output_queue.size(), 1u);
    EXPECT_EQ(server.output_queue.begin()->second.handshake_type, tls_certificate_request_message);
    EXPECT_EQ(to_std(server.output_queue.begin()->second.payload.substr_from(12)), to_std(r.body));
  }
}

// A server entry holding a leaf and its CA goes out whole, in order, and
// both first names are logged.
TEST_F(TlsCertificateMessages, ServerSendsTheWholeChain) {
  const handshake_certs::files& f = handshake_certs::get();
  const certificate chained = set_certificate(str("domain"), str("chain.example.com"),
                                              f.text("pbx.pem") + f.text("ca.pem"), f.text("pbx.key"));
  ASSERT_EQ(chained.chain.size(), 2u);
  tls_log log;
  tls_connection_pair p(limits(), "chain.example.com");
  p.client.set_client_role(false);
  p.client.start_client();
  p.server.set_domain(str("chain.example.com"));
  p.server.receive(p.client.send(str()));
  const auto messages = handshake_messages(p.server.send(str()));
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[1].second, certificate_body(chained.chain));
  EXPECT_TRUE(log.has("TEST server: Sending certificate chain pbx.example.com Handshake Test CA"));
}

// The client's verdict on a server certificate: trusted chain and name,
// wildcard names, no check at all, and the refusals with their alerts.
TEST_F(TlsCertificateMessages, ClientChecksTheServerCertificate) {
  const handshake_certs::files& f = handshake_certs::get();
  const str self_signed = f.der("self.pem");
  struct row {
    const char* what;
    std::vector<str> chain;
    const char* server_name;
    bool check;
    const char* accepted_name;  // nullptr: refused
    std::string line;
    uint32_t alert;
  };
  const std::vector<row> rows = {
      {"name matches", pbx.chain, "pbx.example.com", true, "pbx.example.com",
       "TEST: Certificate name pbx.example.com matches", 0},
      {"wildcard", pbx.chain, "sip.PBX.example.com", true, "*.pbx.example.com",
       "TEST: Certificate name *.pbx.example.com matches", 0},
      {"other name", pbx.chain, "c.example.com", true, nullptr,
       "TEST: Certificate for c.example.com could not be verified with " + joined(pbx.names), 46},
      {"empty server name", pbx.chain, "", true, nullptr, "TEST: Certificate for  could not be verified", 46},
      {"untrusted", {self_signed}, "self.example.com", true, nullptr,
       "TEST: Certificate for self.example.com could not be verified", 46},
      {"unchecked self-signed", {self_signed}, "whatever", false, "self.example.com", "", 0},
      {"empty chain", {}, "pbx.example.com", true, nullptr, "TEST: No certificates available", 48},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    tls_log log;
    tls client;
    take_certificate(client, r.chain, r.server_name, r.check);
    if (!r.line.empty()) {
      EXPECT_TRUE(log.has(r.line));
    }
    const str wire = client.send(str());
    if (r.accepted_name) {
      EXPECT_TRUE(alerts_of(wire).empty());
      EXPECT_EQ(client.peer_certificate_name, str(r.accepted_name));
      EXPECT_EQ(client.certificate.chain, r.chain);
    } else {
      EXPECT_EQ(alerts_of(wire), (alert_list{{2, r.alert}}));
      EXPECT_TRUE(client.peer_certificate_name.empty());
      EXPECT_TRUE(client.certificate.chain.empty());
    }
  }
}

// A Certificate whose lengths claim more than it holds is read as far as
// it goes; empty entries are skipped.
TEST_F(TlsCertificateMessages, TruncatedCertificateLists) {
  const str leaf = pbx.chain.front();
  struct row {
    str body;
    int count;
  };
  const row rows[] = {
      {certificate_body({leaf, leaf}), 2},
      {certificate_body({leaf, leaf}).left(3 + 3 + leaf.length() + 3 + 10), 2},  // second clipped
      {u24(3 + 0 + 3 + 2) + u24(0) + u24(2) + str("ab"), 1},                    // empty entry skipped
      {u24(100000) + u24(5) + str("abc"), 1},
      {str("\x00\x00", 2), 0},
      {str(), 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.count);
    tls_log log;
    tls server;
    server.set_log_prefix(str("TEST"));
    server.receive(records_of({{tls_certificate_message, r.body}}));
    EXPECT_TRUE(log.has("TEST: Received chain with " + std::to_string(r.count) + " certificates"));
  }
}

TEST_F(TlsCertificateMessages, ServerHelloDoneWithoutACertificate) {
  tls_log log;
  tls client;
  client.set_log_prefix(str("TEST"));
  client.start_client();
  (void)client.send(str());
  client.receive(records_of({{tls_server_hello_done, str()}}));
  EXPECT_TRUE(log.has("TEST: No public key found"));
  const str wire = client.send(str());
  EXPECT_EQ(alerts_of(wire), (alert_list{{2, 48}}));
  EXPECT_TRUE(handshake_messages(wire).empty());
}

// How a TLS client answers a Certificate Request, for the request's types
// and CA names and the client's domain; a Certificate Verify goes out only
// with a certificate and checks out with that certificate's key over the
// messages before it.
TEST_F(TlsCertificateMessages, TlsClientAnswersACertificateRequest) {
  struct row {
    const char* what;
    const char* server_max;
    uint16_t suite;
    str request;
    const char* domain;
    bool sends;
    str algorithm;  // of the Certificate Verify; empty before TLS 1.2
  };
  const str sig = str("\x00\x06\x04\x01\x04\x03\x02\x03", 8);
  const str alice_issuer = asn1_encode(0x30, alice.issuer);
  const str ca_list = two_bytes(static_cast<uint32_t>(alice_issuer.length() + 2)) +
                      two_bytes(static_cast<uint32_t>(alice_issuer.length())) + alice_issuer;
  const str other = asn1_encode(0x30, alice.subject);
  const str other_list = two_bytes(static_cast<uint32_t>(other.length() + 2)) +
                         two_bytes(static_cast<uint32_t>(other.length())) + other;
  const std::vector<row> rows = {
      {"ECDSA type only", "tls12", 0x002F, str("\x01\x40", 2) + sig + two_bytes(0), "alice.example.com", false, str()},
      {"no CA names, no domain", "tls12", 0x002F, str("\x02\x01\x40", 3) + sig + two_bytes(0), "", false, str()},
      {"no CA names, RSA domain", "tls12", 0x002F, str("\x02\x01\x40", 3) + sig + two_bytes(0), "alice.example.com",
       true, str("\x04\x01", 2)},
      {"no CA names, ECDHE", "tls12", 0xC02F, str("\x01\x01", 2) + sig + two_bytes(0), "alice.example.com", true,
       str("\x04\x01", 2)},
      {"P-256 domain", "tls12", 0x002F, str("\x01\x01", 2) + sig + two_bytes(0), "bob.example.com", true,
       str("\x04\x03", 2)},
      {"TLS 1.0, issuer listed", "tls10", 0x002F, str("\x01\x01", 2) + ca_list, "alice.example.com", true, str()},
      {"TLS 1.0, other CA", "tls10", 0x002F, str("\x01\x01", 2) + other_list, "alice.example.com", false, str()},
      {"TLS 1.1, P-256 domain", "tls11", 0x0035, str("\x01\x01", 2) + two_bytes(0), "bob.example.com", true, str()},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    limits l;
    l.server_max = r.server_max;
    tls_connection_pair p(l);
    p.client.set_domain(str(r.domain));
    p.server.receive(handshake_certs::start_offering(p.client, {r.suite}));
    auto flight = handshake_messages(p.server.send(str()));
    ASSERT_GE(flight.size(), 3u);
    flight.insert(flight.end() - 1, {tls_certificate_request_message, r.request});
    p.client.receive(records_of(flight, r.server_max[4] == '2' ? 0x0303 : 0x0301));
    // The plaintext messages before the ChangeCipherSpec.
    str plain;
    for (const tls_pair::record& record : tls_pair::split_records(p.client.send(str()))) {
      if (record.type != tls_handshake) break;
      plain += tls_pair::tls_record_bytes(record.type, record.version, record.fragment);
    }
    const auto messages = handshake_messages(plain);
    const certificate& own = std::string(r.domain) == "bob.example.com" ? bob : alice;
    if (!r.sends) {
      ASSERT_EQ(messages.size(), 2u);
      EXPECT_EQ(messages[0], (std::pair<uint32_t, str>{tls_certificate_message, u24(0)}));
      EXPECT_EQ(messages[1].first, tls_client_key_exchange);
      EXPECT_TRUE(p.client.certificate_request.empty());
      continue;
    }
    ASSERT_EQ(types_of(messages), (std::vector<uint32_t>{tls_certificate_message, tls_client_key_exchange,
                                                        tls_certificate_verify}));
    EXPECT_EQ(messages[0].second, certificate_body(own.chain));
    const str verify = messages[2].second;
    EXPECT_EQ(verify.left(r.algorithm.length()), r.algorithm);
    int32_t at = r.algorithm.length();
    const str signature = read_vector16(verify, at);
    str cv_message = str::str_chars4(tls_certificate_verify, 0, static_cast<char>(verify.length() >> 8),
                                     static_cast<char>(verify.length()));
    cv_message += verify;
    const int32_t cv_at = p.client.transcript.find(cv_message);
    ASSERT_GT(cv_at, 0);
    const str signed_messages = p.client.transcript.left(cv_at);
    const uint32_t algorithm = r.algorithm.empty() ? 0 : static_cast<uint32_t>(r.algorithm.at(0) << 8 | r.algorithm.at(1));
    EXPECT_EQ(check_handshake_signature(own, algorithm, signed_messages, signature), 1);
    EXPECT_TRUE(p.client.certificate_request.empty());
  }
}

// DTLS, where the server asks for a client certificate: the client's
// second flight and the server's naming of the client.
class TlsClientCertificate : public TlsCertificateMessages {
 protected:
  // Runs the hellos; the client's second flight is left queued.
  void start(tls& client, tls& server) {
    client.set_log_prefix(str("TEST client"));
    server.set_log_prefix(str("TEST server"));
    server.start_dtls(false);
    client.start_dtls(true);
    client.flight_ready = false;
    for (const auto& [n, datagram] : client.dtls_flight()) server.dtls_receive(datagram);
    server.flight_ready = false;
    for (const auto& [n, datagram] : server.dtls_flight()) client.dtls_receive(datagram);
    ASSERT_TRUE(client.flight_ready);
    client.flight_ready = false;
  }
  static str server_alerts(tls& server) {
    str out;
    for (const auto& [n, record] : server.output_queue)
      if (record.content_type == tls_alert) out += record.payload;
    return out;
  }
};

TEST_F(TlsClientCertificate, SecondFlightReplacesTheFirst) {
  tls client, server;
  start(client, server);
  std::vector<uint32_t> kinds;
  for (const auto& [n, record] : client.output_queue)
    kinds.push_back(record.content_type == tls_handshake ? record.handshake_type : 100 + record.content_type);
  EXPECT_EQ(kinds, (std::vector<uint32_t>{tls_certificate_message, tls_client_key_exchange, tls_certificate_verify,
                                         100 + tls_change_cipher_spec, tls_finished}));
}

// A trusted client certificate names the client, but only once its
// Certificate Verify has checked out.
TEST_F(TlsClientCertificate, NamedOnlyAfterTheCertificateVerify) {
  default_ec_certificate = bob;  // both ends present it; the client's chain verifies
  tls_log log;
  tls client, server;
  start(client, server);
  const auto datagrams = client.dtls_flight();
  ASSERT_EQ(datagrams.size(), 5u);
  auto it = datagrams.begin();
  server.dtls_receive((it++)->second);  // Certificate
  EXPECT_TRUE(log.has("DTLS TEST server: Client cert domain bob.example.com"));
  EXPECT_TRUE(server.client_certificate_domain.empty());
  server.dtls_receive((it++)->second);  // Client Key Exchange
  EXPECT_TRUE(server.client_certificate_domain.empty());
  server.dtls_receive((it++)->second);  // Certificate Verify
  EXPECT_EQ(server.client_certificate_domain, str("bob.example.com"));
  for (; it != datagrams.end(); ++it) server.dtls_receive(it->second);
  EXPECT_TRUE(server.established);
}

// A Certificate Verify that does not check out ends the handshake with
// decrypt_error and names nobody; one that never comes names nobody.
TEST_F(TlsClientCertificate, BadOrMissingSignatureNamesNobody) {
  default_ec_certificate = bob;
  for (int kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    tls_log log;
    tls client, server;
    start(client, server);
    for (auto [n, datagram] : client.dtls_flight()) {
      const bool verify = datagram.at(13) == tls_certificate_verify && datagram.at(0) == tls_handshake;
      if (verify && kind == 2) continue;  // dropped
      if (verify && kind == 0) {
        str changed = datagram;
        const int32_t at = datagram.length() - 5;
        changed.set_at(at, static_cast<char>(datagram.at(at) ^ 0x01));
        datagram = changed;
      }
      if (verify && kind == 1) {
        // A sound signature by the certificate's key, over other data.
        p256_state signer;
        p256_set_signing_key(signer, bob.ec_private);
        const str signature = ecdsa_sign_der(signer, sha256_binary(str("not the transcript")));
        const str body = str("\x04\x03", 2) + two_bytes(static_cast<uint32_t>(signature.length())) + signature;
        str message = datagram.substr(13, 1) + u24(static_cast<uint32_t>(body.length())) + datagram.substr(17, 5) +
                      u24(static_cast<uint32_t>(body.length())) + body;
        datagram = datagram.left(11) + two_bytes(static_cast<uint32_t>(message.length())) + message;
      }
      server.dtls_receive(datagram);
    }
    EXPECT_TRUE(server.client_certificate_domain.empty());
    EXPECT_FALSE(server.established);
    if (kind == 2) continue;
    EXPECT_TRUE(server.failed);
    EXPECT_EQ(server_alerts(server), str("\x02\x33", 2));
    EXPECT_TRUE(log.has("DTLS TEST server: Client certificate signature does not verify"));
  }
}

// A certificate the store cannot verify is ignored: logged, nobody named,
// and the handshake completes.
TEST_F(TlsClientCertificate, UnverifiedCertificateIsIgnored) {
  tls_log log;
  tls client, server;
  start(client, server);
  for (const auto& [n, datagram] : client.dtls_flight()) server.dtls_receive(datagram);
  EXPECT_TRUE(log.has("DTLS TEST server: Client certificate was present, but could not be verified and therefore "
                      "was ignored"));
  EXPECT_TRUE(server.established);
  EXPECT_TRUE(server.client_certificate_domain.empty());
}

// The steps that belong to the other side refuse their message.
TEST_F(TlsCertificateMessages, MessagesForTheOtherSide) {
  tls server;
  server.receive(records_of({{tls_server_hello_done, str()}}));
  EXPECT_EQ(alerts_of(server.send(str())), (alert_list{{2, 10}}));
  tls client;
  client.start_client();
  (void)client.send(str());
  client.receive(records_of({{tls_certificate_verify, str("\x04\x03\x00\x00", 4)}}));
  EXPECT_EQ(alerts_of(client.send(str())), (alert_list{{2, 10}}));
}

// Garbage in every certificate message, on both sides.
TEST_F(TlsCertificateMessages, GarbageNeverReadsPastTheData) {
  for (int i = 0; i < 200; ++i) {
    const str junk = random_bytes(static_cast<int>(random_bytes(1).at(0)));
    for (uint32_t type : {tls_certificate_message, tls_certificate_request_message, tls_certificate_verify,
                          tls_server_key_exchange, tls_client_key_exchange}) {
      tls server;
      server.receive(records_of({{tls_certificate_message, junk}, {type, junk}}));
      tls client;
      client.start_client();
      client.receive(records_of({{type, junk}, {tls_server_hello_done, str()}}));
    }
  }
}

}  // namespace
