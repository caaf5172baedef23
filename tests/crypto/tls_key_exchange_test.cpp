// The key exchange, end to end and step by step: our client against our
// server for every version and suite, the sizes of the messages, the
// client's checks of the Server Key Exchange, the server's handling of
// malformed RSA pre-master secrets (no oracle: the same path and a random
// secret), points off the curve, repeated key exchanges, and the session
// cache.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/digest.h"
#include "crypto/ecdsa.h"
#include "crypto/tls.h"
#include "crypto/tls_params.h"
#include "foundation/encoding.h"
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

class TlsKeyExchange : public handshake_certs::store_fixture {
 protected:
  void SetUp() override {
    handshake_certs::store_fixture::SetUp();
    if (IsSkipped()) return;
    ctrl_write_registry(reg_ignore_wrong_domain, str("true"), false);
  }
};

// Our client and our server agree on every TLS version and suite and carry
// data both ways afterwards.
TEST_F(TlsKeyExchange, EveryTlsVersionAndSuite) {
  struct row {
    const char* server_max;
    uint16_t suite;
    uint32_t version;
  };
  const row rows[] = {
      {"tls10", 0x002F, 0x0301}, {"tls10", 0x0035, 0x0301}, {"tls10", 0x0004, 0x0301},
      {"tls11", 0x002F, 0x0302}, {"tls11", 0x0005, 0x0302}, {"tls11", 0x0035, 0x0302},
      {"tls12", 0x002F, 0x0303}, {"tls12", 0x0035, 0x0303}, {"tls12", 0x0004, 0x0303},
      {"tls12", 0x0005, 0x0303}, {"tls12", 0xC013, 0x0303}, {"tls12", 0xC014, 0x0303},
      {"tls12", 0xC027, 0x0303}, {"tls12", 0xC02F, 0x0303},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.server_max << " suite " << std::hex << r.suite);
    limits l;
    l.server_max = r.server_max;
    l.rc4 = "true";
    tls_connection_pair p(l);
    handshake_certs::run_tls(p, {r.suite});
    ASSERT_TRUE(p.client.established);
    ASSERT_TRUE(p.server.established);
    EXPECT_EQ(p.client.cipher_suite, two_bytes(r.suite));
    EXPECT_EQ(p.server.version, two_bytes(r.version));
    EXPECT_EQ(p.client.version, two_bytes(r.version));
    EXPECT_EQ(p.client.params.master_secret, p.server.params.master_secret);
    EXPECT_EQ(p.client.peer_certificate_name, str("pbx.example.com"));
    EXPECT_FALSE(p.client.failed || p.server.failed);
    const str to_server = p.client.send(str("hello server"));
    EXPECT_EQ(to_std(p.server.receive(to_server)), "hello server");
    EXPECT_EQ(to_std(p.client.receive(p.server.send(str("hello client")))), "hello client");
  }
}

// DTLS 1.2 with both ECDSA suites: the server presents the built-in P-256
// default, asks for a certificate, and the client answers with the same
// default; the SRTP keys agree.
TEST_F(TlsKeyExchange, Dtls12BothEcdsaSuites) {
  for (uint16_t suite : {0xC009, 0xC00A}) {
    SCOPED_TRACE(suite);
    tls client, server;
    server.start_dtls(false);
    handshake_certs::start_dtls_offering(client, {suite, 0x002F});
    handshake_certs::pump_dtls(client, server);
    ASSERT_TRUE(client.established);
    ASSERT_TRUE(server.established);
    EXPECT_EQ(server.cipher_suite, two_bytes(suite));
    EXPECT_EQ(server.version, two_bytes(0xFEFD));
    EXPECT_TRUE(client.srtp_keys_ready && server.srtp_keys_ready);
    EXPECT_EQ(client.srtp_keying_material, server.srtp_keying_material);
    EXPECT_EQ(client.srtp_keying_material.length(), 60);
    EXPECT_EQ(client.srtp_profile, two_bytes(1));
    EXPECT_EQ(client.certificate.chain, default_ec_certificate.chain);
    EXPECT_EQ(server.peer_certificate.chain, default_ec_certificate.chain);
  }
}

// The DTLS certificate is the one load_default_certificates made in the
// working directory, whatever the domain's own certificate.
TEST_F(TlsKeyExchange, DtlsPresentsTheInstallationsDefault) {
  tls client, server;
  server.set_domain(str("pbx.example.com"));
  server.start_dtls(false);
  client.start_dtls(true);
  handshake_certs::pump_dtls(client, server);
  ASSERT_TRUE(client.established);
  const handshake_certs::defaults& d = handshake_certs::built_in();
  const std::string pem = file_text(d.dir + "/" + default_ec_certificate_file);
  certificate from_file;
  ASSERT_TRUE(parse_certificate_pem(from_file, str("default"), from_std(pem), from_std(pem)));
  EXPECT_EQ(client.certificate.chain, from_file.chain);
  EXPECT_EQ(server.certificate.ec_private, from_file.ec_private);
}

// The message sizes: an RSA Client Key Exchange for 2048 bits, with its
// type-2 block; an ECDHE one; an RSA-signed Server Key Exchange.
TEST_F(TlsKeyExchange, MessageSizes) {
  {
    tls_connection_pair p;
    p.server.receive(handshake_certs::start_offering(p.client, {0x002F}));
    p.client.receive(p.server.send(str()));
    const auto flight = handshake_messages(p.client.send(str()));
    ASSERT_GE(flight.size(), 1u);
    ASSERT_EQ(flight[0].first, tls_client_key_exchange);
    const str body = flight[0].second;
    ASSERT_EQ(body.length(), 258);
    EXPECT_EQ(body.left(2), two_bytes(256));
    const str block = rsa_decrypt_raw(p.server.rsa_key, body.substr_from(2));
    ASSERT_EQ(block.length(), 256);
    EXPECT_EQ(block.left(2), two_bytes(2));
    for (int32_t i = 2; i < 2 + 205; ++i) EXPECT_NE(block.at(i), 0) << i;
    EXPECT_EQ(block.at(207), 0);
    EXPECT_EQ(block.substr(208, 2), two_bytes(0x0303));  // the version offered
  }
  {
    tls_connection_pair p;
    p.server.receive(handshake_certs::start_offering(p.client, {0xC02F}));
    const auto server_flight = handshake_messages(p.server.send(str()));
    ASSERT_EQ(types_of(server_flight), (std::vector<uint32_t>{tls_server_hello, tls_certificate_message,
                                                             tls_server_key_exchange, tls_server_hello_done}));
    const str ske = server_flight[2].second;
    EXPECT_EQ(ske.length(), 4 + 65 + 2 + 2 + 256);
    EXPECT_EQ(ske.left(4), str("\x03\x00\x17\x41", 4));
    EXPECT_EQ(ske.substr(69, 4), str("\x04\x01\x01\x00", 4));
    p.client.receive(records_of(server_flight));
    const auto flight = handshake_messages(p.client.send(str()));
    ASSERT_GE(flight.size(), 1u);
    EXPECT_EQ(flight[0].second.length(), 66);
    EXPECT_EQ(flight[0].second.left(2), str("\x41\x04", 2));
  }
}

// The server's ECDSA signature is a DER SEQUENCE of r and s over the
// randoms and the parameters, and openssl's view of the same bytes agrees.
TEST_F(TlsKeyExchange, EcdsaServerKeyExchangeSignature) {
  tls client, server;
  server.start_dtls(false);
  handshake_certs::start_dtls_offering(client, {0xC009});
  for (const auto& [n, datagram] : client.dtls_flight()) server.dtls_receive(datagram);
  str ske;
  for (const auto& [n, record] : server.output_queue)
    if (record.handshake_type == tls_server_key_exchange) ske = record.payload.substr_from(12);
  ASSERT_FALSE(ske.empty());
  EXPECT_EQ(ske.substr(69, 2), str("\x04\x03", 2));
  int32_t at = 71;
  const str signature = read_vector16(ske, at);
  str r, s;
  EXPECT_TRUE(ecdsa_parse_der(signature, r, s));
  const str hash = sha256_binary(client.params.client_random + server.params.server_random + ske.left(69));
  p256_state verifier;
  EXPECT_TRUE(ecdsa_verify(verifier, str("\x04", 1) + default_ec_certificate.public_point, hash, signature));
}

// What the client makes of a tampered Server Key Exchange.
TEST_F(TlsKeyExchange, ClientChecksTheServerKeyExchange) {
  struct row {
    const char* what;
    int32_t at;       // byte of the body to replace; -1: no change
    uint8_t value;
    int32_t cut;      // bytes to drop from the end
    const char* line;
    uint32_t alert;   // 0: none
  };
  const row rows[] = {
      {"intact", -1, 0, 0, nullptr, 0},
      {"curve 24", 2, 24, 0, "TEST client: Unsupported curve", 255},
      {"curve type 1", 0, 1, 0, "TEST client: Unsupported curve", 255},
      {"point length 33", 3, 33, 0, "TEST client: Unsupported curve", 255},
      {"point off the curve", 40, 0x55, 0, "TEST client: Remote point from server is not on the curve", 0},
      {"SHA-1 with RSA", 69, 2, 0, "TEST client: Hash mismatch", 51},
      {"signature changed", 100, 0x33, 0, "TEST client: Hash mismatch", 51},
      {"signature cut", -1, 0, 10, "TEST client: Hash mismatch", 51},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    tls_log log;
    tls_connection_pair p;
    p.server.receive(handshake_certs::start_offering(p.client, {0xC013}));
    auto flight = handshake_messages(p.server.send(str()));
    ASSERT_EQ(flight.size(), 4u);
    str& ske = flight[2].second;
    if (r.at >= 0) {
      str changed = ske;
      changed.set_at(r.at, static_cast<char>(ske.at(r.at) == r.value ? r.value ^ 1 : r.value));
      ske = changed;
    }
    if (r.cut > 0) ske = ske.left(ske.length() - r.cut);
    flight.pop_back();  // take the Server Hello Done away to look at the state before it
    p.client.receive(records_of(flight));
    const str wire = p.client.send(str());
    if (r.line) {
      EXPECT_TRUE(log.has(r.line));
    }
    if (r.alert) {
      EXPECT_EQ(alerts_of(wire), (alert_list{{2, r.alert}}));
      EXPECT_TRUE(p.client.params.master_secret.empty());
    } else {
      EXPECT_TRUE(alerts_of(wire).empty());
      EXPECT_EQ(p.client.params.master_secret.empty(), r.line != nullptr);
    }
  }
}

// A certificate whose key the signature cannot use: an EC server
// certificate behind an RSA signature.
TEST_F(TlsKeyExchange, ServerKeyExchangeWithoutAMatchingKey) {
  tls_log log;
  tls_connection_pair p;
  p.server.receive(handshake_certs::start_offering(p.client, {0xC013}));
  auto flight = handshake_messages(p.server.send(str()));
  ASSERT_EQ(flight.size(), 4u);
  // The Certificate of the P-256 domain in place of the RSA one.
  str list;
  for (const str& der : ec.chain)
    list += str::str_chars3(static_cast<char>(der.length() >> 16), static_cast<char>(der.length() >> 8),
                            static_cast<char>(der.length())) + der;
  const uint32_t n = static_cast<uint32_t>(list.length());
  flight[1].second = str::str_chars3(static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)) + list;
  p.client.set_client_role(false);
  p.client.receive(records_of(flight));
  EXPECT_TRUE(log.has("TEST client: No public key available"));
  EXPECT_EQ(alerts_of(p.client.send(str())).at(0), (std::pair<uint32_t, uint32_t>{2, 48}));
}

// The RSA key exchange gives a peer no oracle: a block with the wrong
// length, padding or version still yields a master secret, made from a
// fresh random pre-master (never the same twice), with the same log lines
// and no alert; only a sound block yields the client's secret.
TEST_F(TlsKeyExchange, MalformedRsaPreMasterLeaksNothing) {
  struct row {
    const char* what;
    int kind;
  };
  const row rows[] = {
      {"sound", 0},          {"block type 1", 1},   {"zero in the padding", 2}, {"no separator", 3},
      {"wrong version", 4},  {"short ciphertext", 5}, {"long ciphertext", 6},  {"empty", 7},
      {"length beyond the body", 8},
  };
  std::vector<std::string> lines_of_first_bad;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    str masters[2];
    for (int run = 0; run < 2; ++run) {
      tls_log log;
      tls_connection_pair p;
      p.server.receive(handshake_certs::start_offering(p.client, {0x002F}));
      (void)p.server.send(str());
      const str pre_master = two_bytes(0x0303) + random_bytes(46);
      str block = two_bytes(2) + str::str_repeat(0x5a, 256 - 51) + str::str_repeat(0, 1) + pre_master;
      if (r.kind == 1) block.set_at(1, 1);
      if (r.kind == 2) block.set_at(20, 0);
      if (r.kind == 3) block.set_at(207, 0x11);
      if (r.kind == 4) block.set_at(209, 1);
      rsa_key pub;
      rsa_set_public_key(pub, pbx.public_exponent, pbx.public_modulus);
      str encrypted = rsa_encrypt_raw(pub, block);
      if (r.kind == 5) encrypted = encrypted.left(255);
      if (r.kind == 6) encrypted += str::str_repeat(1, 1);
      if (r.kind == 7) encrypted = str();
      str body = two_bytes(static_cast<uint32_t>(encrypted.length())) + encrypted;
      if (r.kind == 8) body = two_bytes(300) + encrypted.left(100);
      log.clear();
      p.server.receive(records_of({{tls_client_key_exchange, body}}));
      EXPECT_TRUE(alerts_of(p.server.send(str())).empty());
      EXPECT_FALSE(p.server.failed);
      EXPECT_EQ(p.server.params.master_secret.length(), 48);
      const str expected = tls::prf_tls12(pre_master, str("master secret"),
                                          p.server.params.client_random + p.server.params.server_random, 48);
      EXPECT_EQ(p.server.params.master_secret == expected, r.kind == 0);
      masters[run] = p.server.params.master_secret;
      // The same lines, with the same data, whatever the block.
      std::vector<std::string> lines;
      for (const std::string& line : log.lines())
        if (line.find("Random(") == std::string::npos && line.find("Receive Client Key") == std::string::npos)
          lines.push_back(line);
      if (lines_of_first_bad.empty()) lines_of_first_bad = lines;
      EXPECT_EQ(lines, lines_of_first_bad);
    }
    if (r.kind != 0) {
      EXPECT_NE(masters[0], masters[1]);
    }
  }
}

// The Finished check is where a bad pre-master ends the handshake: the
// client's encrypted Finished does not open at the server, which answers
// with the same alert as for any forged record.
TEST_F(TlsKeyExchange, BadPreMasterFailsAtTheFinished) {
  tls_connection_pair p;
  p.server.receive(handshake_certs::start_offering(p.client, {0x002F}));
  p.client.receive(p.server.send(str()));
  auto flight = tls_pair::split_records(p.client.send(str()));
  ASSERT_EQ(flight.size(), 3u);  // Client Key Exchange, ChangeCipherSpec, Finished
  str cke = flight[0].fragment;
  cke.set_at(100, static_cast<char>(cke.at(100) ^ 0x40));
  str wire = tls_pair::tls_record_bytes(tls_handshake, tls12_version, cke);
  for (size_t i = 1; i < flight.size(); ++i)
    wire += tls_pair::tls_record_bytes(flight[i].type, flight[i].version, flight[i].fragment);
  tls_log log;
  p.server.receive(wire);
  EXPECT_TRUE(p.server.failed);
  EXPECT_FALSE(p.server.established);
  EXPECT_FALSE(p.server.params.master_secret.empty());
  bool bad_record = false;
  for (const std::string& line : log.lines()) bad_record |= line.rfind("TEST server: Bad Record Mac", 0) == 0;
  EXPECT_TRUE(bad_record);
}

// Points off the curve leave the side that receives them without a master
// secret; the ChangeCipherSpec that follows is refused.
TEST_F(TlsKeyExchange, ClientPointOffTheCurve) {
  tls_log log;
  tls_connection_pair p;
  p.server.receive(handshake_certs::start_offering(p.client, {0xC02F}));
  (void)p.server.send(str());
  str point = str("\x04", 1) + str::str_repeat(0x01, 64);
  str body = str("\x41", 1) + point;
  p.server.receive(records_of({{tls_client_key_exchange, body}}));
  EXPECT_TRUE(log.has("TEST server: Remote point from client is not on the curve"));
  EXPECT_TRUE(p.server.params.master_secret.empty());
  p.server.receive(tls_pair::tls_record_bytes(tls_change_cipher_spec, tls12_version, str("\x01", 1)));
  EXPECT_EQ(alerts_of(p.server.send(str())), (alert_list{{2, 10}}));
  EXPECT_TRUE(log.has("TEST server: Cannot change chipher spec without master secret"));

  for (const str& bad : {str("\x41", 1), str(), str("\x05\x04\x01\x02\x03\x04", 6)}) {
    tls_connection_pair q;
    q.server.receive(handshake_certs::start_offering(q.client, {0xC02F}));
    (void)q.server.send(str());
    q.server.receive(records_of({{tls_client_key_exchange, bad}}));
    EXPECT_TRUE(q.server.params.master_secret.empty());
  }
}

// One key exchange per handshake, and only from a client: a second Client
// Key Exchange, or one sent to a client, would let its sender choose the
// master secret.
TEST_F(TlsKeyExchange, RepeatedOrMisdirectedKeyExchange) {
  tls_connection_pair p;
  p.server.receive(handshake_certs::start_offering(p.client, {0xC02F}));
  p.client.receive(p.server.send(str()));
  const auto flight = tls_pair::split_records(p.client.send(str()));
  ASSERT_FALSE(flight.empty());
  const str cke = tls_pair::tls_record_bytes(tls_handshake, tls12_version, flight[0].fragment);
  p.server.receive(cke);
  const str master = p.server.params.master_secret;
  ASSERT_EQ(master.length(), 48);
  p.server.receive(cke);
  EXPECT_EQ(p.server.params.master_secret, master);
  EXPECT_EQ(alerts_of(p.server.send(str())), (alert_list{{2, 10}}));

  // A Client Key Exchange injected towards a client before its Server Hello
  // Done.
  tls_connection_pair q;
  q.server.receive(handshake_certs::start_offering(q.client, {0xC02F}));
  auto server_flight = handshake_messages(q.server.send(str()));
  ASSERT_EQ(server_flight.size(), 4u);
  server_flight.insert(server_flight.begin() + 3,
                       {tls_client_key_exchange, str("\x41", 1) + ecdh_public_key(q.server.ecdhe)});
  q.client.receive(records_of(server_flight));
  EXPECT_TRUE(q.client.failed);
  EXPECT_EQ(alerts_of(q.client.send(str())).at(0), (std::pair<uint32_t, uint32_t>{2, 10}));
}

// A completed key exchange with the cache on files the session: master
// secret, suite and peer name; without a session id or the cache, nothing.
TEST_F(TlsKeyExchange, SessionFiledAfterTheKeyExchange) {
  for (uint16_t suite : {0x002F, 0xC02F}) {
    for (bool cache : {true, false}) {
      SCOPED_TRACE(testing::Message() << std::hex << suite << (cache ? " cache" : " no cache"));
      tls_sessions.clear();
      tls_connection_pair p;
      p.server.set_session_cache(cache);
      handshake_certs::run_tls(p, {suite});
      ASSERT_TRUE(p.server.established);
      ASSERT_EQ(tls_sessions.size(), cache ? 1u : 0u);
      if (!cache) continue;
      tls_session& entry = tls_sessions.begin()->second;
      EXPECT_EQ(tls_sessions.begin()->first, p.server.session_id);
      EXPECT_EQ(entry.master_secret, p.server.params.master_secret);
      EXPECT_EQ(entry.cipher_suite, two_bytes(suite));
      EXPECT_EQ(entry.lifetime, 3600u);
      EXPECT_TRUE(entry.expiry_timer.is_armed());
    }
  }
  tls_sessions.clear();
}

// Secrets stay out of the step lines.
TEST_F(TlsKeyExchange, StepLinesCarryNoSecrets) {
  tls_log log;
  tls_connection_pair p;
  handshake_certs::run_tls(p, {0x002F});
  ASSERT_TRUE(p.client.established);
  EXPECT_TRUE(log.has("TEST client: Pre Master Secret()"));
  EXPECT_TRUE(log.has("TEST client: Block Padded()"));
  EXPECT_TRUE(log.has("TEST server: Pre Master Secret()"));
  for (bool upper : {true, false}) {
    const std::string master = to_std(hex_encode(p.client.params.master_secret.left(4), upper));
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find(master), std::string::npos) << line;
  }
}

TEST(TlsSignatures, SigningKeyAndHandshakeSignatureChecks) {
  p256_state key;
  ecdh_generate_key(key);
  const str scalar = key.ecdh_private.to_bytes(32);
  p256_state signer;
  p256_set_signing_key(signer, scalar);
  certificate entry;
  entry.is_ec = true;
  entry.public_point = ecdh_public_key(key).substr_from(1);
  const str data = str("signed handshake messages");
  const str sha256_signature = ecdsa_sign_der(signer, sha256_binary(data));
  const str sha1_signature = ecdsa_sign_der(signer, sha1_binary(data));
  EXPECT_EQ(check_handshake_signature(entry, 0x0403, data, sha256_signature), 1);
  EXPECT_EQ(check_handshake_signature(entry, 0x0203, data, sha1_signature), 1);
  EXPECT_EQ(check_handshake_signature(entry, 0, data, sha1_signature), 1);
  EXPECT_EQ(check_handshake_signature(entry, 0x0403, data, sha1_signature), 0);
  EXPECT_EQ(check_handshake_signature(entry, 0x0403, str("other"), sha256_signature), 0);
  EXPECT_EQ(check_handshake_signature(entry, 0x0401, data, sha256_signature), -1);
  EXPECT_EQ(check_handshake_signature(entry, 0x0601, data, sha256_signature), 0);
  EXPECT_EQ(check_handshake_signature(certificate(), 0x0403, data, sha256_signature), -1);
}

}  // namespace
