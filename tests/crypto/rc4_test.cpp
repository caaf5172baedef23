#include "crypto/rc4.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "foundation/str.h"
#include "tests/crypto/byte_strings.h"
#include "tests/crypto/peer_process.h"

namespace {

using namespace byte_strings;

// RFC 6229 keystreams at a few offsets, including the far end of the table.
TEST(Rc4Vectors, Rfc6229) {
  struct row {
    const char* key;
    int offset;
    const char* keystream;
  };
  const row rows[] = {
      {"0102030405", 0x0000, "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405", 0x0010, "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405", 0x00f0, "28cb1132c96ce286421dcaadb8b69eae"},
      {"0102030405", 0x0100, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
      {"0102030405", 0x0ff0, "068326a2118416d21f9d04b2cd1ca050"},
      {"0102030405", 0x1000, "ff25b58995996707e51fbdf08b34d875"},
      {"01020304050607", 0x0000, "293f02d47f37c9b633f2af5285feb46b"},
      {"0102030405060708", 0x0010, "8263efdb45c4a18684ef87e6b19e5b09"},
      {"0102030405060708090a", 0x0100, "48532b21fb6079c9114c0ffd9c04a1ad"},
      {"0102030405060708090a0b0c0d0e0f10", 0x0000, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {"0102030405060708090a0b0c0d0e0f10", 0x0010, "5248c4959014126a6e8a84f11d1a9e1c"},
      {"0102030405060708090a0b0c0d0e0f10", 0x1000, "a36a4c301ae8ac13610ccbc12256cacc"},
      {"0102030405060708090a0b0c0d0e0f101112131415161718", 0x0000, "0595e57fe5f0bb3c706edac8a4b2db11"},
      {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0x0000,
       "eaa6bd25880bf93d3f5d1e4ca2611d91"},
      {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0x1000,
       "f3e4c0a2e02d1d01f7f0a74618af2b48"},
      {"833222772a", 0x0000, "80ad97bdc973df8a2e879e92a497efda"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.key << " @" << r.offset);
    rc4_state st;
    rc4_set_key(st, unhex(r.key));
    // Zero bytes through the cipher give the keystream itself.
    const str stream = rc4_crypt(st, str::str_repeat('\0', r.offset + 16));
    EXPECT_EQ(hex(stream.substr(r.offset, 16)), r.keystream);
  }
}

TEST(Rc4Vectors, ClassicTexts) {
  rc4_state st;
  rc4_set_key(st, str("Key"));
  EXPECT_EQ(hex(rc4_crypt(st, str("Plaintext"))), "bbf316e8d940af0ad3");
  rc4_set_key(st, str("Secret"));
  EXPECT_EQ(hex(rc4_crypt(st, str("Attack at dawn"))), "45a01f645fc35b383552544b9bf5");
}

// Random keys and data against openssl enc (RC4 lives in the legacy
// provider; 16-byte keys for rc4, 5-byte keys for rc4-40).
TEST(Rc4Peer, MatchesOpensslEnc) {
  if (!peer_process::on_path("openssl")) GTEST_SKIP() << "openssl not found";
  temp_dir dir("crypto_peer_");
  ASSERT_FALSE(dir.path().empty());
  int status = 0;
  peer_process::run("openssl enc -provider legacy -provider default -rc4 -K 00000000000000000000000000000000 "
                    "-in /dev/null >/dev/null 2>&1",
                    &status);
  if (status != 0) GTEST_SKIP() << "openssl has no RC4";
  std::mt19937 rng(6229);
  for (size_t n : {1, 15, 16, 17, 255, 256, 1000, 70000}) {
    for (const char* cipher : {"rc4", "rc4-40"}) {
      SCOPED_TRACE(testing::Message() << cipher << " " << n);
      const std::string key = random_string(rng, cipher[3] ? 5 : 16);
      const std::string data = random_string(rng, n);
      ASSERT_TRUE(write_file_text(dir.file("in"), data));
      peer_process::run(std::string("openssl enc -provider legacy -provider default -") + cipher + " -K " +
                            peer_process::to_hex(key) + " -in " + dir.file("in") + " -out " + dir.file("out") +
                            " 2>&1",
                        &status);
      ASSERT_EQ(status, 0);
      rc4_state st;
      rc4_set_key(st, S(key));
      EXPECT_EQ(to_std(rc4_crypt(st, S(data))), file_text(dir.file("out")));
    }
  }
}

TEST(Rc4Stream, PiecesRoundTripAndRekey) {
  std::mt19937 rng(1);
  const str key = S(random_string(rng, 16));
  const str message = S(random_string(rng, 1000));

  rc4_state whole;
  rc4_set_key(whole, key);
  const str once = rc4_crypt(whole, message);
  ASSERT_EQ(once.length(), message.length());

  // Pieces continue the keystream, and an empty piece leaves it unchanged.
  rc4_state pieces;
  rc4_set_key(pieces, key);
  str joined = rc4_crypt(pieces, message.left(1));
  EXPECT_TRUE(rc4_crypt(pieces, str()).empty());
  joined += rc4_crypt(pieces, message.substr(1, 300));
  joined += rc4_crypt(pieces, message.substr_from(301));
  EXPECT_EQ(joined, once);

  // Decryption is the same operation with a fresh state.
  rc4_state back;
  rc4_set_key(back, key);
  EXPECT_EQ(rc4_crypt(back, once), message);

  // A new key on a used state restarts the keystream.
  rc4_set_key(whole, key);
  EXPECT_EQ(rc4_crypt(whole, message), once);
}

// An empty key is the one-byte key 0; a 256-byte key uses every byte.
TEST(Rc4Stream, KeyLengthExtremes) {
  const str data = str::str_repeat('\0', 64);
  rc4_state a, b;
  rc4_set_key(a, str());
  rc4_set_key(b, str::str_repeat('\0', 1));
  EXPECT_EQ(rc4_crypt(a, data), rc4_crypt(b, data));

  std::mt19937 rng(2);
  str key = S(random_string(rng, 256));
  rc4_set_key(a, key);
  const str first = rc4_crypt(a, data);
  key.set_at(255, static_cast<char>(key.at(255) ^ 1));
  rc4_set_key(b, key);
  EXPECT_NE(rc4_crypt(b, data), first);
}

}  // namespace
