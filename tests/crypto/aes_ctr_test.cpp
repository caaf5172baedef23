#include "crypto/aes_ctr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/encoding.h"
#include "tests/crypto/openssl_enc_peer.h"

namespace {

str unhex(const char* text) { return hex_decode(str(text)); }

std::string hex(const str& bytes) {
  const str h = hex_encode(bytes, false);
  return std::string(h.data(), static_cast<size_t>(h.length()));
}

std::string counter_hex(const aes_cm& cm) { return hex(str::str_bytes(cm.counter, 16)); }

class AesCmTest : public testing::Test {
 protected:
  void SetUp() override {
    aes_cm_build_tables();
    // The session key and salt of the keystream example in RFC 3711.
    aes_cm_set_key(cm, unhex("2b7e151628aed2a6abf7158809cf4f3c"), unhex("f0f1f2f3f4f5f6f7f8f9fafbfcfd"));
  }
  aes_cm cm;
};

TEST_F(AesCmTest, KeystreamVectorOfRfc3711) {
  EXPECT_EQ(counter_hex(cm), "f0f1f2f3f4f5f6f7f8f9fafbfcfd0000");
  EXPECT_EQ(hex(aes_cm_crypt(cm, str::str_repeat(0, 48))),
            "e03ead0935c95e80e166b16dd92b4eb4d23513162b02d0f72a43a2fe4a5f97ab41e95b3bb0a2e8dd477901e4fca894c0");
  EXPECT_EQ(counter_hex(cm), "f0f1f2f3f4f5f6f7f8f9fafbfcfd0003");

  cm.counter[14] = 0xfe;
  cm.counter[15] = 0xff;
  EXPECT_EQ(hex(aes_cm_crypt(cm, str::str_repeat(0, 48))),
            "ec8cdf7398607cb0f2d21675ea9ea1e4362b7c3c6773516318a077d7fc5073ae6a2cc3787889374fbeb4c81b17ba6c44");
  EXPECT_EQ(counter_hex(cm), "f0f1f2f3f4f5f6f7f8f9fafbfcfdff02");
}

TEST_F(AesCmTest, PartialBlocksAndCounterSteps) {
  const str stream = aes_cm_crypt(cm, str::str_repeat(0, 64));
  aes_cm_set_key(cm, cm.key, cm.salt);

  // 17 bytes take two blocks; the rest of the second is dropped and the
  // next call starts on the third.
  EXPECT_EQ(hex(aes_cm_crypt(cm, str::str_repeat(0, 17))), hex(stream.left(17)));
  EXPECT_EQ(cm.counter[15], 2);
  EXPECT_EQ(cm.position, 0u);
  EXPECT_EQ(hex(aes_cm_crypt(cm, str::str_repeat(0, 5))), hex(stream.substr(32, 5)));
  EXPECT_TRUE(aes_cm_crypt(cm, str()).empty());
  EXPECT_EQ(cm.counter[15], 3);

  // Crypting twice from the same counter gives the data back.
  const str data("An SRTP payload of some forty bytes......");
  uint8_t saved[16];
  memcpy(saved, cm.counter, 16);
  const str sealed = aes_cm_crypt(cm, data);
  EXPECT_NE(hex(sealed), hex(data));
  memcpy(cm.counter, saved, 16);
  EXPECT_EQ(hex(aes_cm_crypt(cm, sealed)), hex(data));
}

TEST_F(AesCmTest, CounterWrapsInItsTwoBytes) {
  cm.counter[14] = cm.counter[15] = 0xff;
  aes_cm expected = cm;
  aes_cm_next_block(expected);  // made from ...ffff
  EXPECT_EQ(hex(aes_cm_crypt(cm, str::str_repeat(0, 16))), hex(str::str_bytes(expected.keystream, 16)));
  EXPECT_EQ(counter_hex(cm), "f0f1f2f3f4f5f6f7f8f9fafbfcfd0000");
}

TEST_F(AesCmTest, ShortKeyAndSaltCountAsZeroPadded) {
  aes_cm short_cm, padded_cm;
  aes_cm_set_key(short_cm, unhex("0102"), unhex("a0a1a2"));
  aes_cm_set_key(padded_cm, unhex("01020000000000000000000000000000"), unhex("a0a1a2000000000000000000000000ffff"));
  EXPECT_EQ(counter_hex(short_cm), "a0a1a200000000000000000000000000");
  EXPECT_EQ(hex(aes_cm_crypt(short_cm, str::str_repeat(0, 20))), hex(aes_cm_crypt(padded_cm, str::str_repeat(0, 20))));
  EXPECT_EQ(hex(short_cm.salt), "a0a1a2");
}

TEST(SrtpKeyDerivationTest, KeyDerivationVectorOfRfc3711) {
  const str master_key = unhex("e1f97a0d3e018be0d64fa32c06de4139");
  const str master_salt = unhex("0ec675ad498afeebb6960b3aabe6");
  srtp_session_keys keys;
  aes_cm_set_key(keys.cm, master_key, master_salt);
  srtp_derive_keys(keys, master_salt);
  EXPECT_EQ(hex(keys.session_key), "c61e7a93744f39ee10734afe3ff7a087");
  EXPECT_EQ(hex(keys.session_salt.left(14)), "30cbbc08863d8c85d49db34a9ae1");
  EXPECT_EQ(keys.session_salt.length(), 16);
  EXPECT_EQ(hex(keys.session_auth_key), "cebe321f6ff7716b6fd4ab49af256a156d38baa4");
  // Ready for packets: keyed with the session key and salt.
  EXPECT_EQ(hex(keys.cm.key), hex(keys.session_key));
  EXPECT_EQ(counter_hex(keys.cm), "30cbbc08863d8c85d49db34a9ae10000");
}

// RFC 3711 gives no SRTCP vector: the labels 3, 4 and 5 are checked against
// openssl's AES-128-CTR keystream from the same counter blocks.
TEST(SrtpKeyDerivationTest, SrtcpKeysMatchOpensslCounterMode) {
  if (!peer_process::on_path("openssl")) GTEST_SKIP() << "openssl not on PATH";
  const str master_key = unhex("e1f97a0d3e018be0d64fa32c06de4139");
  const str master_salt = unhex("0ec675ad498afeebb6960b3aabe6");
  const std::string key(master_key.data(), 16);
  std::vector<openssl_enc_peer::enc_case> cases;
  for (int label : {3, 5, 4}) {
    std::string iv(master_salt.data(), 14);
    iv += std::string(2, '\0');
    iv[7] = static_cast<char>(iv[7] ^ label);
    cases.push_back({"aes-128-ctr", key, iv, "", std::string(label == 4 ? 20 : 16, '\0')});
  }
  std::vector<std::string> outputs;
  ASSERT_TRUE(openssl_enc_peer::run_batch(cases, outputs));
  srtp_session_keys keys;
  aes_cm_set_key(keys.cm, master_key, master_salt);
  srtcp_derive_keys(keys, master_salt);
  EXPECT_EQ(hex(keys.session_key), peer_process::to_hex(outputs[0]));
  EXPECT_EQ(hex(keys.session_salt), peer_process::to_hex(outputs[1]));
  EXPECT_EQ(hex(keys.session_auth_key), peer_process::to_hex(outputs[2]));
}

TEST(AesCmPeerTest, RandomPacketsMatchOpensslCounterMode) {
  if (!peer_process::on_path("openssl")) GTEST_SKIP() << "openssl not on PATH";
  std::mt19937 rng(5);
  auto random_string = [&rng](size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 255);
    return s;
  };
  std::vector<openssl_enc_peer::enc_case> cases;
  for (size_t n : {1, 2, 15, 16, 17, 31, 32, 33, 100, 160, 172, 1000, 1500, 4099}) {
    std::string iv = random_string(14) + std::string(2, '\0');
    cases.push_back({"aes-128-ctr", random_string(16), iv, "", random_string(n)});
  }
  std::vector<std::string> outputs;
  ASSERT_TRUE(openssl_enc_peer::run_batch(cases, outputs));
  aes_cm_build_tables();
  for (size_t i = 0; i < cases.size(); ++i) {
    const openssl_enc_peer::enc_case& c = cases[i];
    SCOPED_TRACE(c.input.size());
    aes_cm cm;
    aes_cm_set_key(cm, str::str_bytes(c.key.data(), 16), str::str_bytes(c.iv.data(), 14));
    const str input = str::str_bytes(c.input.data(), static_cast<int32_t>(c.input.size()));
    EXPECT_EQ(hex(aes_cm_crypt(cm, input)), peer_process::to_hex(outputs[i]));
  }
}

}  // namespace

// The AES-instruction path and the table path give the same keystream, the
// same counter and the same last block, across the counter's wrap too.
TEST(AesCmPaths, InstructionsAndTablesAgree) {
  std::mt19937 rng(11);
  for (int32_t n : {0, 1, 15, 16, 17, 63, 64, 65, 127, 160, 172, 1500}) {
    for (uint16_t start : {0, 0xfffd, 0x1234}) {
      SCOPED_TRACE(std::to_string(n) + " from " + std::to_string(start));
      std::string key(16, '\0'), salt(14, '\0'), data(static_cast<size_t>(n), '\0');
      for (char& c : key) c = static_cast<char>(rng());
      for (char& c : salt) c = static_cast<char>(rng());
      for (char& c : data) c = static_cast<char>(rng());
      aes_cm a, b;
      aes_cm_set_key(a, str(key.data(), 16), str(salt.data(), 14));
      a.counter[14] = static_cast<uint8_t>(start >> 8);
      a.counter[15] = static_cast<uint8_t>(start);
      b = a;
      std::string x = data, y = data;
      aes_cm_force_portable(true);
      aes_cm_xor(a, reinterpret_cast<uint8_t*>(x.data()), n);
      aes_cm_force_portable(false);
      aes_cm_xor(b, reinterpret_cast<uint8_t*>(y.data()), n);
      EXPECT_EQ(x, y);
      EXPECT_EQ(counter_hex(a), counter_hex(b));
      if (n > 0) EXPECT_EQ(memcmp(a.keystream, b.keystream, 16), 0);
      EXPECT_EQ(a.position, 0u);
      EXPECT_EQ(b.position, 0u);
    }
  }
}
