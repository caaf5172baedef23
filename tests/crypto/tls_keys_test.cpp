// Key derivation, record MAC and Finished: the master secret, key block,
// Finished values and DTLS-SRTP keying material against `openssl kdf
// TLS1-PRF`, the keys installed against `openssl enc`, the record MAC
// against `openssl dgst -hmac`, and the key log.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/digest.h"
#include "crypto/key_log.h"
#include "crypto/tls.h"
#include "foundation/str.h"
#include "foundation/str_util.h"
#include "foundation/udp_socket.h"
#include "tests/crypto/openssl_kdf.h"
#include "tests/crypto/peer_process.h"
#include "tests/crypto/secret_in_log.h"
#include "tests/crypto/tls_pair.h"
#include "tests/support/python_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"

namespace {

using tls_pair::tls_log;
using tls_pair::two_bytes;

struct version_case {
  uint32_t version;
  bool dtls;
  uint16_t suite;
};

const char* digest_of(const tls& t) { return t.is_tls12() ? "SHA256" : "MD5-SHA1"; }

// A connection after its hellos: version, suite and randoms set.
void after_hellos(tls& t, const version_case& c, bool client) {
  t.dtls = c.dtls;
  t.version = two_bytes(c.version);
  t.cipher_suite = two_bytes(c.suite);
  t.params.connection_end = client ? 1 : 0;
  t.params.client_random = random_bytes(32);
  t.params.server_random = random_bytes(32);
}

std::string hex(const str& s) { return python_peer::to_hex(to_std(s)); }

using secret_in_log::upper;

TEST(TlsKeysMasterSecret, MatchesOpenssl) {
  if (!openssl_kdf::available()) GTEST_SKIP() << "openssl kdf missing";
  const struct {
    version_case c;
    int32_t premaster_length;  // RSA: a whole decrypted block
    int32_t secret_length;     // the part that counts
  } rows[] = {
      {{tls10_version, false, 0x002F}, 256, 48}, {{tls11_version, false, 0x0035}, 48, 48},
      {{tls12_version, false, 0x002F}, 256, 48}, {{tls12_version, false, 0xC02F}, 32, 32},
      {{tls12_version, false, 0xC013}, 40, 32},  {{dtls10_version, true, 0x002F}, 48, 48},
      {{dtls12_version, true, 0xC009}, 32, 32},  {{tls12_version, false, 0x002F}, 20, 20},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.c.suite);
    SCOPED_TRACE(r.c.version);
    tls t;
    after_hellos(t, r.c, false);
    const str premaster = random_bytes(r.premaster_length);
    t.make_master_secret(premaster);
    EXPECT_EQ(to_std(t.params.master_secret),
              openssl_kdf::prf(digest_of(t), to_std(premaster.right(r.secret_length)),
                               "master secret" + to_std(t.params.client_random + t.params.server_random), 48));
  }
}

TEST(TlsKeysKeyBlock, CutAsTheSuiteSays) {
  if (!openssl_kdf::available()) GTEST_SKIP() << "openssl kdf missing";
  const struct {
    version_case c;
    int32_t block;
    int32_t mac;
    int32_t key;
    int32_t iv;
    const char* cipher;  // openssl enc name of the bulk cipher, when CBC
  } rows[] = {
      {{tls10_version, false, 0x002F}, 104, 20, 16, 16, "aes-128-cbc"},
      {{tls12_version, false, 0x0035}, 136, 20, 32, 16, "aes-256-cbc"},
      {{tls12_version, false, 0xC027}, 128, 32, 16, 16, "aes-128-cbc"},
      {{tls12_version, false, 0xC02F}, 40, 0, 16, 4, nullptr},
      {{tls11_version, false, 0x0004}, 64, 16, 16, 0, nullptr},
      {{tls10_version, false, 0x0005}, 72, 20, 16, 0, nullptr},
      {{dtls10_version, true, 0xC00A}, 136, 20, 32, 16, "aes-256-cbc"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.c.suite);
    for (bool client : {true, false}) {
      SCOPED_TRACE(client);
      tls t;
      after_hellos(t, r.c, client);
      t.params.master_secret = random_bytes(48);
      t.write_sequence_number = str::str_repeat(5, 8);
      t.read_sequence_number = str::str_repeat(6, 8);
      t.perform_change_cipher_spec();
      const std::string block =
          openssl_kdf::prf(digest_of(t), to_std(t.params.master_secret),
                           "key expansion" + to_std(t.params.server_random + t.params.client_random), r.block);
      ASSERT_EQ(static_cast<int32_t>(block.size()), r.block);
      EXPECT_EQ(2 * (r.mac + r.key + r.iv), r.block);
      EXPECT_EQ(to_std(t.params.client_write_mac_secret), block.substr(0, r.mac));
      EXPECT_EQ(to_std(t.params.server_write_mac_secret), block.substr(r.mac, r.mac));
      EXPECT_EQ(t.params.aead, r.c.suite == 0xC02F ? 1u : 0u);
      // Sequence numbers start again on TLS; DTLS numbers its records itself.
      EXPECT_EQ(t.write_sequence_number, str::str_repeat(r.c.dtls ? 5 : 0, 8));
      EXPECT_EQ(t.read_sequence_number, str::str_repeat(r.c.dtls ? 6 : 0, 8));
      if (!r.cipher) continue;
      // The write direction encrypts with this side's key and IV.
      const int32_t own = client ? 0 : 1;
      const std::string key = block.substr(2 * r.mac + own * r.key, r.key);
      const std::string iv = block.substr(2 * r.mac + 2 * r.key + own * r.iv, r.iv);
      const str plain = random_bytes(32);
      const std::string expected = peer_process::run(
          "printf '%s' " + python_peer::to_hex(to_std(plain)) + " | xxd -r -p | openssl enc -" + r.cipher +
          " -nopad -K " + python_peer::to_hex(key) + " -iv " + python_peer::to_hex(iv) + " | xxd -p | tr -d '\\n'");
      EXPECT_EQ(hex(t.write_aes.encrypt(plain, str(), str())), expected);
    }
  }
}

TEST(TlsKeysRecordMac, MatchesOpensslHmac) {
  const struct {
    uint16_t suite;
    const char* digest;
  } rows[] = {{0x0004, "md5"}, {0x002F, "sha1"}, {0xC027, "sha256"}};
  temp_dir dir("tls_mac");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.digest);
    for (bool writing : {true, false}) {
      tls t;
      after_hellos(t, {tls10_version, false, r.suite}, true);
      t.params.master_secret = random_bytes(48);
      t.perform_change_cipher_spec();
      const str sequence = random_bytes(8);
      const str data = random_bytes(77);
      const str mac = t.record_mac(writing, tls_handshake, two_bytes(0x0301), sequence, data);
      // The client writes with the client key and reads with the server's.
      const str& key = writing ? t.params.client_write_mac_secret : t.params.server_write_mac_secret;
      const std::string input = to_std(sequence) + std::string("\x16\x03\x01\x00\x4d", 5) + to_std(data);
      ASSERT_TRUE(write_file_text(dir.file("input"), input));
      const std::string out = peer_process::run(std::string("openssl dgst -") + r.digest +
                                                " -mac HMAC -macopt hexkey:" + hex(key) + " -r " +
                                                dir.file("input"));
      EXPECT_EQ(out.substr(0, out.find(' ')), hex(mac));
    }
  }
}

TEST(TlsKeysFinished, VerifyDataMatchesOpenssl) {
  if (!openssl_kdf::available()) GTEST_SKIP() << "openssl kdf missing";
  const version_case cases[] = {{tls10_version, false, 0x002F},
                                {tls12_version, false, 0xC02F},
                                {dtls10_version, true, 0x002F},
                                {dtls12_version, true, 0xC009}};
  for (const version_case& c : cases) {
    SCOPED_TRACE(c.version);
    tls t;
    after_hellos(t, c, true);
    t.params.master_secret = random_bytes(48);
    t.transcript = random_bytes(700);
    const std::string hash = to_std(t.is_tls12() ? sha256_binary(t.transcript)
                                                 : md5_binary(t.transcript) + sha1_binary(t.transcript));
    const std::string secret = to_std(t.params.master_secret);
    const std::string client_finished = openssl_kdf::prf(digest_of(t), secret, "client finished" + hash, 12);
    const std::string server_finished = openssl_kdf::prf(digest_of(t), secret, "server finished" + hash, 12);
    EXPECT_EQ(to_std(t.finished_verify_data(true)), client_finished);
    EXPECT_EQ(to_std(t.finished_verify_data(false)), server_finished);
    t.params.connection_end = 0;
    EXPECT_EQ(to_std(t.finished_verify_data(true)), server_finished);
    EXPECT_EQ(to_std(t.finished_verify_data(false)), client_finished);
  }
}

TEST(TlsKeysFinished, WrongBodiesFail) {
  tls t;
  after_hellos(t, {tls12_version, false, 0xC02F}, false);
  t.params.master_secret = random_bytes(48);
  t.read_protected = true;
  t.transcript = str("client hello ... client key exchange");
  const str good = t.finished_verify_data(false);
  str flipped = good;
  flipped.set_at(11, static_cast<char>(good.at(11) ^ 1));
  for (const str& body : {good.left(11), good + str("x"), flipped, str()}) {
    SCOPED_TRACE(body.length());
    tls_log logged;
    tls copy = t;
    copy.receive_finished(body);
    EXPECT_TRUE(logged.has("Finished failed"));
    EXPECT_FALSE(copy.established);
    EXPECT_TRUE(copy.failed);
    const std::vector<tls_pair::record> out = tls_pair::split_records(copy.send(str()));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].fragment, str::str_chars2(2, 21));
  }
  t.receive_finished(good);
  EXPECT_TRUE(t.established);
  EXPECT_FALSE(t.failed);
  EXPECT_TRUE(t.srtp_keying_material.empty());  // no export for TLS
  EXPECT_FALSE(t.srtp_keys_ready);
}

TEST(TlsKeysSrtp, KeyingMaterialExportedWhenDtlsFinishes) {
  if (!openssl_kdf::available()) GTEST_SKIP() << "openssl kdf missing";
  for (const version_case& c : {version_case{dtls12_version, true, 0xC009}, version_case{dtls10_version, true, 0x002F}}) {
    SCOPED_TRACE(c.version);
    tls t;
    after_hellos(t, c, true);
    t.params.master_secret = random_bytes(48);
    t.read_protected = true;
    t.transcript = random_bytes(300);
    t.flight_ready = false;
    // The client's last flight, which the server's Finished acknowledges.
    t.send_handshake(tls_client_key_exchange, str("key exchange"));
    t.receive_finished(t.finished_verify_data(false));
    ASSERT_TRUE(t.established);
    EXPECT_TRUE(t.srtp_keys_ready);
    EXPECT_TRUE(t.flight_ready);
    EXPECT_TRUE(t.output_queue.empty());
    // RFC 5705 without context, 60 bytes: client and server master keys
    // (16 each), then client and server master salts (14 each) (RFC 5764).
    EXPECT_EQ(to_std(t.srtp_keying_material),
              openssl_kdf::prf(digest_of(t), to_std(t.params.master_secret),
                               "EXTRACTOR-dtls_srtp" + to_std(t.params.client_random + t.params.server_random),
                               60));
  }
}

class TlsKeyLog : public ::testing::Test {
 protected:
  void TearDown() override { key_log_socket.close(); }
};

TEST_F(TlsKeyLog, FileLineAndDatagram) {
  temp_dir dir("tls_keylog");
  udp_socket receiver;
  ASSERT_TRUE(receiver.open(0, address_of("127.0.0.1"), false));
  const struct {
    bool file;
    bool socket;
  } rows[] = {{true, false}, {false, true}, {true, true}, {false, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file * 2 + r.socket);
    const std::string path = dir.file("keys/ssl.log");
    unlink(path.c_str());
    key_log_socket.close();
    if (r.socket) {
      ASSERT_TRUE(key_log_socket.open(0, address_of("127.0.0.1"), false));
      key_log_socket.set_destination(receiver.local_endpoint());
    }
    tls t;
    after_hellos(t, {tls12_version, false, 0xC02F}, false);
    if (r.file) t.key_log_file = from_std(path);
    t.make_master_secret(random_bytes(32));
    // Written as the %x conversion writes bytes: upper-case hex.
    const std::string client_random = upper(hex(t.params.client_random));
    const std::string master = upper(hex(t.params.master_secret));
    const std::string line = file_text(path);
    if (r.file) {
      EXPECT_EQ(line, "CLIENT_RANDOM " + client_random + " " + master + "\n");
      struct stat st;
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    } else {
      EXPECT_EQ(line, "");
    }
    str datagram;
    ip_endpoint from;
    for (int i = 0; i < 100 && datagram.empty(); ++i) {
      receiver.receive(datagram, from);
      if (datagram.empty() && r.socket) usleep(10000);
      if (!r.socket) break;
    }
    if (r.socket)
      EXPECT_EQ(to_std(datagram), "{\"cipher\":\"TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256\",\"sessionid\":\"" +
                                      client_random + "\",\"mastersecret\":\"" + master + "\"}");
    else
      EXPECT_TRUE(datagram.empty());
  }
}

TEST(TlsKeysLogging, NoLineCarriesKeyMaterial) {
  tls_log logged;
  for (const version_case& c : {version_case{tls12_version, false, 0xC027}, version_case{dtls12_version, true, 0xC009},
                                version_case{tls10_version, false, 0x0005}}) {
    tls t;
    after_hellos(t, c, true);
    t.make_master_secret(random_bytes(48));
    t.perform_change_cipher_spec();
    t.read_protected = true;
    t.receive_finished(t.finished_verify_data(false));
    t.send_finished();
    ASSERT_TRUE(t.established);
    std::vector<str> secrets = {t.params.master_secret, t.params.client_write_mac_secret,
                                t.params.server_write_mac_secret, t.srtp_keying_material};
    const str block = t.prf(t.params.master_secret, str("key expansion"),
                            t.params.server_random + t.params.client_random, 128);
    for (int32_t at = 0; at < block.length(); at += 4)
      for (int32_t n : {4, 16, 32}) secrets.push_back(block.substr(at, n));
    for (const str& secret : secrets)
      for (const std::string& line : logged.lines()) EXPECT_FALSE(secret_in_log::shows(line, secret)) << line;
    EXPECT_TRUE(logged.has("Master Secret()"));
    EXPECT_TRUE(logged.has("Key Block()"));
  }
}

}  // namespace
