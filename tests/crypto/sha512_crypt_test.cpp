#include "crypto/sha512_crypt.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/str.h"
#include "tests/crypto/byte_strings.h"
#include "tests/crypto/peer_process.h"

namespace {

using namespace byte_strings;

std::string crypt_of(const std::string& key, const std::string& setting) { return to_std(sha512_crypt(S(key), S(setting))); }

// The SHA-512 vectors published with the SHA-crypt scheme whose round
// counts lie in range.
TEST(Sha512CryptVectors, PublishedScheme) {
  struct row {
    const char* setting;
    const char* key;
    const char* expected;
  };
  const row rows[] = {
      {"$6$saltstring", "Hello world!",
       "$6$saltstring$svn8UoSVapNtMuq1ukKS4tPQd8iKwSMHWjl/O817G3uBnIFNjnQJuesI68u4OTLiBFdcbYEdFCoEOfaS35inz1"},
      {"$6$rounds=10000$saltstringsaltstring", "Hello world!",
       "$6$rounds=10000$saltstringsaltst$OW1/O6BYHV6BcXZu8QVeXbDWra3Oeqh0sbHbbMCVNSnCM/UrjmM0Dp8vOuZeHBy/"
       "YTBmSK6H9qs/y3RnOaw5v."},
      {"$6$rounds=5000$toolongsaltstring", "This is just a test",
       "$6$rounds=5000$toolongsaltstrin$lQ8jolhgVRVhY4b5pZKaysCLi0QBxGoNeKQzQ3glMhwllF7oGDZxUhx1yxdYcz/"
       "e1JSbq3y6JMxxl8audkUEm0"},
      {"$6$rounds=1400$anotherlongsaltstring",
       "a very much longer text to encrypt.  This one even stretches over morethan one line.",
       "$6$rounds=1400$anotherlongsalts$POfYwTEok97VWcjxIiSOjiykti.o/pQs.wPvMxQ6Fm7I6IoYN3CmLs66x9t0oSwbtEW7o7UmJEiDwGqd8p4ur1"},
      {"$6$rounds=77777$short", "we have a short salt string but not a short password",
       "$6$rounds=77777$short$WuQyW2YR.hBNpjjRhpYD/ifIw05xdfeEyQoMxIXbkvr0gge1a1x3yRULJ5CCaUeOxFmtlcGZelFl5CxtgfiAc0"},
      {"$6$rounds=123456$asaltof16chars..", "a short string",
       "$6$rounds=123456$asaltof16chars..$BtCwjqMJGx5hrJhZywWvt0RLE8uZ4oPwcelCjmw2kSYu.Ec6ycULevoBK25fs2xXgMNrCzIMVcgEJAstJeonj1"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.setting);
    EXPECT_EQ(crypt_of(r.key, r.setting), r.expected);
  }
}

// The system's departure from the scheme: an out-of-range count is ignored
// (5000 rounds, no "rounds=" in the result) rather than clamped.
TEST(Sha512CryptSetting, OutOfRangeRoundsFallBackToDefault) {
  const std::string plain = crypt_of("pw", "$6$salt");
  EXPECT_EQ(crypt_of("pw", "$6$rounds=999$salt"), plain);
  EXPECT_EQ(crypt_of("pw", "$6$rounds=1000000000$salt"), plain);
  EXPECT_EQ(crypt_of("pw", "$6$rounds=$salt"), plain);
  EXPECT_EQ(crypt_of("pw", "$6$rounds=-5000$salt"), plain);
  // A count too large for 32 bits must not wrap into the valid range.
  EXPECT_EQ(crypt_of("pw", "$6$rounds=4294968296$salt"), plain);
  EXPECT_EQ(crypt_of("the minimum number is still observed", "$6$rounds=10$roundstoolow"),
            crypt_of("the minimum number is still observed", "$6$roundstoolow"));
  EXPECT_EQ(crypt_of("pw", "$6$rounds=5000$salt"), "$6$rounds=5000" + plain.substr(2));
  const std::string thousand = crypt_of("pw", "$6$rounds=1000$salt");
  EXPECT_EQ(thousand.substr(0, 20), "$6$rounds=1000$salt$");
  EXPECT_NE(thousand.substr(20), plain.substr(9));
  // Blanks before the number are skipped.
  EXPECT_EQ(crypt_of("pw", "$6$rounds= 1000$salt"), thousand);
}

TEST(Sha512CryptSetting, SaltIsCutAndStoredHashesReproduce) {
  const std::string twenty = crypt_of("key", "$6$abcdefghijklmnopqrst");
  EXPECT_EQ(twenty.substr(0, 20), "$6$abcdefghijklmnop$");
  EXPECT_EQ(twenty, crypt_of("key", "$6$abcdefghijklmnop"));

  const std::string stored = crypt_of("right", "$6$rounds=2000$NaCl");
  EXPECT_EQ(crypt_of("right", stored), stored);
  EXPECT_NE(crypt_of("wrong", stored), stored);
  const std::string stored2 = crypt_of("right", "$6$NaCl");
  EXPECT_EQ(crypt_of("right", stored2), stored2);

  // Without the "$6$" prefix the setting is the salt text.
  EXPECT_EQ(crypt_of("key", "NaCl"), crypt_of("key", "$6$NaCl"));
  EXPECT_EQ(crypt_of("key", "rounds=1000$NaCl"), crypt_of("key", "$6$rounds=1000$NaCl"));
  // "rounds=" without a "$" after it: the text after it is the salt.
  EXPECT_EQ(crypt_of("key", "$6$rounds=1000"), crypt_of("key", "$6$1000"));
  EXPECT_EQ(crypt_of("key", "$6$rounds=1000").substr(0, 8), "$6$1000$");

  const std::string empty_salt = crypt_of("key", "$6$");
  EXPECT_EQ(empty_salt.substr(0, 4), "$6$$");
  EXPECT_EQ(empty_salt.size(), 4u + 86u);
}

// Garbage settings still give a well-formed hash: "$6$", a salt of at most
// 16 bytes without "$", "$" and 86 characters of the output alphabet.
TEST(Sha512CryptSetting, GarbageSettingsGiveWellFormedHashes) {
  std::mt19937 rng(99);
  const std::string alphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::vector<std::string> settings = {"$", "$$$$", "$6", "$6$$$", "$6$rounds=", "$6$rounds=$", "rounds=",
                                       std::string("$6$\0\xff\x80$x", 8), "$6$rounds=1000x$s", "$5$salt"};
  for (int i = 0; i < 12; ++i) {
    std::string s;
    for (size_t n = 0, len = rng() % 40; n < len; ++n) s.push_back(static_cast<char>(rng()));
    settings.push_back((i % 2 ? "$6$" : "") + s);
  }
  for (const std::string& setting : settings) {
    SCOPED_TRACE(peer_process::to_hex(setting));
    const std::string out = crypt_of("key", setting);
    ASSERT_GE(out.size(), 3u + 1u + 86u);
    EXPECT_EQ(out.substr(0, 3), "$6$");
    EXPECT_EQ(out[out.size() - 87], '$');
    EXPECT_EQ(out.find_first_not_of(alphabet, out.size() - 86), std::string::npos);
    std::string middle = out.substr(3, out.size() - 87 - 3);
    if (middle.compare(0, 7, "rounds=") == 0 && middle.find('$') != std::string::npos)
      middle = middle.substr(middle.find('$') + 1);
    EXPECT_LE(middle.size(), 16u);
    EXPECT_EQ(middle.find('$'), std::string::npos);
  }
}

// Random keys (0 to 200 bytes of any value but 0, long keys past one SHA-512
// block included), salts and round counts against the system's crypt(3)
// through python3; ctypes hands it the key bytes unchanged.
TEST(Sha512CryptPeer, MatchesPythonCrypt) {
  if (!peer_process::on_path("python3")) GTEST_SKIP() << "python3 not found";
  int status = 0;
  const std::string probe = peer_process::run(
      "python3 -c 'import ctypes,ctypes.util; l=ctypes.CDLL(ctypes.util.find_library(\"crypt\")); "
      "l.crypt.restype=ctypes.c_char_p; print(l.crypt(b\"x\",b\"$6$ab\").decode())' 2>/dev/null",
      &status);
  if (status != 0 || probe.compare(0, 6, "$6$ab$") != 0) GTEST_SKIP() << "no SHA-512 crypt(3) reachable from python3";
  temp_dir dir("crypto_peer_");
  ASSERT_FALSE(dir.path().empty());
  std::mt19937 rng(6);
  const char* alphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::vector<std::pair<std::string, std::string>> cases;
  std::string lines;
  const size_t key_lengths[] = {0, 1, 7, 63, 64, 65, 127, 128, 129, 200};
  int i = 0;
  for (size_t k : key_lengths) {
    std::string key;
    for (size_t n = 0; n < k; ++n) key.push_back(static_cast<char>(1 + rng() % 255));
    std::string salt;
    for (size_t n = 0, len = rng() % 17; n < len; ++n) salt.push_back(alphabet[rng() % 64]);
    std::string setting = "$6$";
    if (i % 3 == 1) setting += "rounds=" + std::to_string(1000 + rng() % 3000) + "$";
    setting += salt;
    cases.emplace_back(key, setting);
    lines += peer_process::to_hex(key) + " " + setting + "\n";
    ++i;
  }
  ASSERT_TRUE(write_file_text(dir.file("cases"), lines));
  const std::string script =
      "import ctypes,ctypes.util,sys\n"
      "l=ctypes.CDLL(ctypes.util.find_library('crypt'))\n"
      "l.crypt.restype=ctypes.c_char_p\n"
      "for line in open(sys.argv[1]):\n"
      " k,s=line.rstrip('\\n').split(' ')\n"
      " print(l.crypt(bytes.fromhex(k),s.encode()).decode())\n";
  ASSERT_TRUE(write_file_text(dir.file("crypt_peer.py"), script));
  std::istringstream out(
      peer_process::run("python3 " + dir.file("crypt_peer.py") + " " + dir.file("cases"), &status));
  ASSERT_EQ(status, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.first.size() << ", setting " << c.second);
    std::string expected;
    ASSERT_TRUE(std::getline(out, expected));
    EXPECT_EQ(crypt_of(c.first, c.second), expected);
  }
}

}  // namespace
