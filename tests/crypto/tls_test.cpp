#include "crypto/tls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/cert_store.h"
#include "crypto/hmac.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/str.h"
#include "foundation/tcp_socket.h"
#include "foundation/str_util.h"
#include "tests/crypto/tls_pair.h"

namespace {

using tls_pair::tls_log;

TEST(TlsObject, FreshObjectHasTheDefaultLimits) {
  tls t;
  EXPECT_EQ(t.client_min_version, 0x0303u);
  EXPECT_EQ(t.client_max_version, 0x0303u);
  EXPECT_EQ(t.server_min_version, 0x0303u);
  EXPECT_EQ(t.server_max_version, 0x0303u);
  EXPECT_EQ(t.dtls_min_version, 0xFEFFu);
  EXPECT_EQ(t.dtls_max_version, 0xFEFDu);
  EXPECT_EQ(t.write_sequence_number, str::str_repeat(0, 8));
  EXPECT_EQ(t.write_epoch_sequence, str::str_repeat(0, 6));
  EXPECT_EQ(t.params.block_length, 1u);
  EXPECT_EQ(t.expected_message_sequence, -1);
  EXPECT_TRUE(t.check_server_certificate);
  EXPECT_TRUE(t.send_finished_after_peer);
}

TEST(TlsObject, ResetClearsTheConnectionAndKeepsTheSettings) {
  tls_pair::pair p(0xC02F, dtls12_version, true);
  tls& t = p.client;
  t.set_parameters(str("tls11"), str("tls12"), str("tls10"), str("tls11"), str("tls12"), str("tls10"),
                   str("true"), str("keys.log"));
  t.fingerprint = str("AB:CD");
  t.srtp_keying_material = str::str_repeat(7, 60);
  t.srtp_profile = str("\x00\x01", 2);
  t.dtls_handshake_buffer = str("partial fragment");
  t.handshake_buffer = str("partial");
  t.pending_application_data = str("waiting");
  t.session_id = str::str_repeat(1, 32);
  t.session_cache = true;
  t.set_log_prefix(str("HTTP 10.0.0.1:5061"));
  t.set_owner_index(4);
  t.set_client_role(false);
  t.offered_suites = {0xC02F};
  t.dtls_highest_sequence[1] = 9;
  t.output_queue[0] = {str("x"), tls_handshake, 1};
  t.next_queue_key = 1;
  t.failed = true;
  t.closed = true;
  t.transcript = str("messages");

  t.reset();
  EXPECT_FALSE(t.dtls);
  EXPECT_TRUE(t.srtp_keying_material.empty());  // no keys of the last call
  EXPECT_TRUE(t.srtp_profile.empty());
  EXPECT_TRUE(t.dtls_handshake_buffer.empty());
  EXPECT_TRUE(t.handshake_buffer.empty());
  EXPECT_TRUE(t.pending_application_data.empty());
  EXPECT_TRUE(t.session_id.empty());
  EXPECT_FALSE(t.session_cache);
  EXPECT_TRUE(t.log_prefix.empty());
  EXPECT_EQ(t.log_domain, 0);
  EXPECT_TRUE(t.check_server_certificate);
  EXPECT_TRUE(t.offered_suites.empty());
  EXPECT_TRUE(t.dtls_highest_sequence.empty());
  EXPECT_TRUE(t.output_queue.empty());
  EXPECT_EQ(t.next_queue_key, 0u);
  EXPECT_FALSE(t.failed || t.closed || t.established || t.read_protected || t.write_protected);
  EXPECT_TRUE(t.params.master_secret.empty());
  EXPECT_TRUE(t.params.client_write_mac_secret.empty());
  EXPECT_EQ(t.params.cipher, 0u);
  EXPECT_EQ(t.write_epoch, str::str_repeat(0, 2));
  EXPECT_EQ(t.write_sequence_number, str::str_repeat(0, 8));
  EXPECT_TRUE(t.version.empty());
  EXPECT_TRUE(t.cipher_suite.empty());
  EXPECT_TRUE(t.transcript.empty());
  // Kept: what the settings and the local certificate gave.
  EXPECT_EQ(t.client_min_version, 0x0302u);
  EXPECT_EQ(t.server_max_version, 0x0302u);
  EXPECT_EQ(t.dtls_min_version, 0xFEFDu);
  EXPECT_EQ(t.dtls_max_version, 0xFEFFu);
  EXPECT_TRUE(t.rc4_enabled);
  EXPECT_EQ(t.key_log_file, str("keys.log"));
  EXPECT_EQ(t.fingerprint, str("AB:CD"));

  // A reset connection works as a new one: plaintext records again.
  tls_log log;
  t.receive(tls_pair::tls_record_bytes(99, tls12_version, str("z")));
  EXPECT_TRUE(log.has("Received unknown type 99 on record layer"));
}

TEST(TlsLogging, PrefixDtlsAndDataRendering) {
  tls_log log;
  tls t;
  t.set_log_prefix(str("SIP 192.168.1.5:5061"));
  t.log(5, str("hello"));
  EXPECT_TRUE(log.has("SIP 192.168.1.5:5061: hello"));
  t.log_data(str("Send Client Hello"), str("\x01\x02\x03\x04\x05\x06\x07\xab", 8));
  EXPECT_TRUE(log.has("SIP 192.168.1.5:5061: Send Client Hello(01020304050607ab)"));
  t.log_data(str("Random"), str("\x01\x02\x03\x04\x05\x06\x07\x08\xab", 9));
  EXPECT_TRUE(log.has("SIP 192.168.1.5:5061: Random(01020304..060708AB)"));
  t.dtls = true;
  t.log_debug(str("step"));
  EXPECT_TRUE(log.has("DTLS SIP 192.168.1.5:5061: step"));
}

TEST(TlsLogging, DomainLogOnlyWithAnOwner) {
  tls_log log;
  const int domain = 4711;
  set_domain_log_level(domain, log_cat_tls, str("9"));
  set_domain_log_length(domain, 100);
  auto domain_lines = [&] {
    mutex_guard g(log_mutex, "test");
    std::vector<std::string> out;
    for (const log_entry& e : domain_log_buffer(domain).entries) out.push_back(to_std(e.text));
    return out;
  };
  tls t;
  t.set_log_prefix(str("HTTP peer"));
  t.log(9, str("no owner"));
  EXPECT_TRUE(domain_lines().empty());
  t.set_owner_index(domain);
  t.log_data(str("Receive Finished"), str("\x01", 1));
  ASSERT_EQ(domain_lines().size(), 1u);
  EXPECT_EQ(domain_lines()[0], "HTTP peer: Receive Finished(01)");
  EXPECT_TRUE(log.has("HTTP peer: Receive Finished(01)"));
  log_delete_domain(domain);
}

TEST(TlsVersions, VersionTests) {
  struct row {
    const char* version;
    int length;
    bool dtls;
    bool ssl3, tls11, tls12;
  };
  const row rows[] = {
      {"", 0, false, true, false, false},         {"\x03\x00", 2, false, true, false, false},
      {"\x02\x00", 2, false, true, false, false}, {"\x03\x01", 2, false, false, false, false},
      {"\x03\x02", 2, false, false, true, false}, {"\x03\x03", 2, false, false, false, true},
      {"\x03\x03", 2, true, false, false, false}, {"\xfe\xfd", 2, true, false, false, true},
      {"\xfe\xff", 2, true, false, false, false}, {"\x03", 1, false, true, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.length << " bytes, dtls " << r.dtls << " " << int(r.version[0]));
    tls t;
    t.version = str(r.version, r.length);
    t.dtls = r.dtls;
    EXPECT_EQ(t.is_ssl3(), r.ssl3);
    EXPECT_EQ(t.is_tls11(), r.tls11);
    EXPECT_EQ(t.is_tls12(), r.tls12);
  }
}

TEST(TlsSuites, PropertiesOfEveryCode) {
  struct row {
    uint16_t code;
    bool rsa, ecdsa, ecdhe;
    uint32_t cipher, mac, block;
    bool cbc, gcm;
  };
  const row rows[] = {
      {0x0000, false, false, false, 0, 0, 1, false, false},
      {0x0004, true, false, false, 1, 1, 1, false, false},
      {0x0005, true, false, false, 1, 2, 1, false, false},
      {0x002F, true, false, false, 2, 2, 16, true, false},
      {0x0035, true, false, false, 3, 2, 16, true, false},
      {0xC013, false, false, true, 2, 2, 16, true, false},
      {0xC014, false, false, true, 3, 2, 16, true, false},
      {0xC027, false, false, true, 2, 3, 16, true, false},
      {0xC02F, false, false, true, 2, 3, 16, true, true},
      {0xC009, false, true, true, 2, 2, 16, true, false},
      {0xC00A, false, true, true, 3, 2, 16, true, false},
      {0xC02B, false, false, false, 0, 0, 1, false, false},  // not known here
      {0x1301, false, false, false, 0, 0, 1, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.code);
    const str code = tls_pair::two_bytes(r.code);
    EXPECT_EQ(suite_is_rsa(code), r.rsa);
    EXPECT_EQ(suite_is_ecdsa(code), r.ecdsa);
    EXPECT_EQ(suite_is_ecdhe(code), r.ecdhe);
    EXPECT_EQ(suite_cipher(code), r.cipher);
    EXPECT_EQ(suite_mac(code), r.mac);
    EXPECT_EQ(suite_block_length(code), r.block);
    EXPECT_EQ(suite_is_cbc(code), r.cbc);
    EXPECT_EQ(suite_is_gcm(code), r.gcm);
  }
  EXPECT_EQ(suite_cipher(str("\xC0", 1)), 0u);
  tls t;
  t.offered_suites = {0x002F, 0xC02F};
  EXPECT_TRUE(t.client_offered_suite(0xC02F));
  EXPECT_FALSE(t.client_offered_suite(0xC013));
}

// The halves of the secret: bytes 0-23 and 24-47 of 48; 0-24 and 24-48 of
// 49, sharing byte 24.
TEST(TlsPrf, Tls10SplitsTheSecret) {
  const str label("test label");
  const str seed = random_bytes(32);
  const str s48 = random_bytes(48);
  EXPECT_EQ(tls::prf_tls10(s48, label, seed, 100),
            p_md5(s48.left(24), label + seed, 100).left(100) ^ p_sha1(s48.substr(24, 24), label + seed, 100).left(100));
  const str s49 = random_bytes(49);
  EXPECT_EQ(tls::prf_tls10(s49, label, seed, 37),
            p_md5(s49.left(25), label + seed, 37).left(37) ^ p_sha1(s49.substr(24, 25), label + seed, 37).left(37));
  EXPECT_EQ(tls::prf_tls12(s48, label, seed, 7).length(), 7);
  EXPECT_EQ(tls::prf_tls12(s48, label, seed, 7), p_sha256(s48, label + seed, 7).left(7));
}

TEST(TlsFingerprint, Sha256OfTheDtlsCertificateAsOpensslShowsIt) {
  temp_dir dir("tls_fingerprint_");
  ASSERT_FALSE(dir.path().empty());
  const std::string pem = dir.path() + "/cert.pem";
  const std::string der = dir.path() + "/cert.der";
  const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " +
                           dir.path() + "/key.pem -out " + pem + " -subj /CN=dtls.example -days 2 >/dev/null 2>&1" +
                           " && openssl x509 -in " + pem + " -outform DER -out " + der;
  if (system(make.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a certificate";
  std::string expected;
  {
    FILE* p = popen(("openssl x509 -in " + pem + " -noout -fingerprint -sha256").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    if (fgets(line, sizeof line, p)) expected = line;
    pclose(p);
  }
  expected = expected.substr(expected.find('=') + 1);
  while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();

  const certificate saved = default_ec_certificate;
  default_ec_certificate = certificate();
  default_ec_certificate.chain.push_back(from_std(file_text(der)));
  tls t;
  t.set_domain(str("example.com"));
  t.dtls_fingerprint();
  default_ec_certificate = saved;
  EXPECT_TRUE(t.dtls);
  EXPECT_EQ(t.fingerprint.length(), 95);
  EXPECT_EQ(to_std(t.fingerprint), expected);
}

// The accepting side's mark belongs to one connection: a reused object
// starts unmarked until its new acceptor marks it again.
TEST(TlsIncoming, MarkLastsUntilReset) {
  tls t;
  EXPECT_FALSE(t.incoming);
  tcp_connection::set_incoming(t, true);
  EXPECT_TRUE(t.incoming);
  t.reset();
  EXPECT_FALSE(t.incoming);
}

}  // namespace
