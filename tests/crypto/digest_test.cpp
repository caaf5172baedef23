#include "crypto/digest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/str.h"
#include "tests/crypto/byte_strings.h"
#include "tests/crypto/peer_process.h"

namespace {

using namespace byte_strings;
using byte_strings::hex;

std::string hex(const uint8_t* p, size_t n) { return peer_process::to_hex(std::string(reinterpret_cast<const char*>(p), n)); }

// Lengths around every block and padding boundary of the 64- and 128-byte
// digests, plus a few multi-block sizes.
std::vector<size_t> interesting_lengths() {
  std::vector<size_t> v;
  for (size_t n = 0; n <= 260; ++n) v.push_back(n);
  for (size_t n : {447, 448, 511, 512, 1000, 1023, 1024, 1025, 4095, 4096, 4097, 65535, 65536, 65537, 100003}) v.push_back(n);
  return v;
}

struct all_digests {
  std::string md5, md5_hexs, md4, sha1, sha256, sha384, sha512;
};

all_digests ours(const std::string& m) {
  str s = S(m);
  return {hex(md5_binary(s)), to_std(md5_hex(s)), hex(md4_binary(s)), hex(sha1_binary(s)),
          hex(sha256_binary(s)), hex(sha384_binary(s)), hex(sha512_binary(s))};
}

// The published vectors of RFC 1320, RFC 1321 and FIPS 180-4 examples.
TEST(DigestVectors, PublishedMessages) {
  struct row {
    const char* message;
    const char* md4;
    const char* md5;
  };
  const row rfc[] = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "bde52cb31de33e46245e05fbdbd6fb24", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "d9130a8164549fe818874806e1c7014b", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "e33b4ddc9c38f2199c3e7b164fcc0536", "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const row& r : rfc) {
    SCOPED_TRACE(r.message);
    EXPECT_EQ(hex(md4_binary(str(r.message))), r.md4);
    EXPECT_EQ(hex(md5_binary(str(r.message))), r.md5);
    EXPECT_EQ(to_std(md5_hex(str(r.message))), r.md5);
  }

  const str abc("abc");
  EXPECT_EQ(hex(sha1_binary(abc)), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(sha256_binary(abc)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(sha384_binary(abc)),
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
  EXPECT_EQ(hex(sha512_binary(abc)),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
            "454d4423643ce80e2a9ac94fa54ca49f");
  const str two_blocks("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");
  EXPECT_EQ(hex(sha1_binary(two_blocks)), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(hex(sha256_binary(two_blocks)), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  const str long_two("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
                     "mnopqrstnopqrstu");
  EXPECT_EQ(hex(sha384_binary(long_two)),
            "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039");
  EXPECT_EQ(hex(sha512_binary(long_two)),
            "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433a"
            "c7d329eeb6dd26545e96e55b874be909");

  const str empty;
  EXPECT_EQ(hex(sha1_binary(empty)), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(hex(sha256_binary(empty)), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(sha384_binary(empty)),
            "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b");
  EXPECT_EQ(hex(sha512_binary(empty)),
            "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f"
            "63b931bd47417a81a538327af927da3e");
}

// Runs a test once on the portable transforms and once on the fastest the
// CPU offers (the SHA extensions where present).
class DigestTransforms : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { digest_force_portable(GetParam()); }
  void TearDown() override { digest_force_portable(false); }
};

INSTANTIATE_TEST_SUITE_P(DigestBoth, DigestTransforms, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "portable" : "fastest");
                         });

// Every one-shot digest over random messages of many lengths against
// python3's hashlib, which hashes with a different implementation.
TEST_P(DigestTransforms, RandomMessagesMatchHashlib) {
  if (!peer_process::on_path("python3")) GTEST_SKIP() << "python3 not found";
  temp_dir dir("crypto_peer_");
  ASSERT_FALSE(dir.path().empty());
  std::mt19937 rng(20240611);
  std::vector<std::string> messages;
  std::string packed;
  for (size_t n : interesting_lengths()) {
    messages.push_back(random_string(rng, n));
    uint32_t len = static_cast<uint32_t>(n);
    packed.append(reinterpret_cast<const char*>(&len), 4);
    packed += messages.back();
  }
  ASSERT_TRUE(write_file_text(dir.file("messages"), packed));
  const std::string script =
      "import hashlib,struct,sys\n"
      "d=open(sys.argv[1],'rb').read();i=0\n"
      "while i<len(d):\n"
      " n=struct.unpack('<I',d[i:i+4])[0];m=d[i+4:i+4+n];i+=4+n\n"
      " print(' '.join(hashlib.new(a,m).hexdigest() for a in ('md5','sha1','sha256','sha384','sha512')))\n";
  ASSERT_TRUE(write_file_text(dir.file("hash.py"), script));
  int status = 0;
  std::istringstream out(peer_process::run("python3 " + dir.file("hash.py") + " " + dir.file("messages"), &status));
  ASSERT_EQ(status, 0);
  for (const std::string& m : messages) {
    SCOPED_TRACE(m.size());
    std::string md5, sha1, sha256, sha384, sha512;
    ASSERT_TRUE(out >> md5 >> sha1 >> sha256 >> sha384 >> sha512);
    all_digests d = ours(m);
    EXPECT_EQ(d.md5, md5);
    EXPECT_EQ(d.md5_hexs, md5);
    EXPECT_EQ(d.sha1, sha1);
    EXPECT_EQ(d.sha256, sha256);
    EXPECT_EQ(d.sha384, sha384);
    EXPECT_EQ(d.sha512, sha512);
  }
}

// MD4 is not in every hashlib; openssl dgst has it in the legacy provider.
// The files also check the other digests against a second peer.
TEST(DigestPeer, OpensslDgst) {
  if (!peer_process::on_path("openssl")) GTEST_SKIP() << "openssl not found";
  temp_dir dir("crypto_peer_");
  ASSERT_FALSE(dir.path().empty());
  std::mt19937 rng(77);
  for (size_t n : {0, 55, 56, 63, 64, 65, 111, 112, 127, 128, 129, 3000}) {
    SCOPED_TRACE(n);
    const std::string m = random_string(rng, n);
    const std::string file = dir.file("m" + std::to_string(n));
    ASSERT_TRUE(write_file_text(file, m));
    const all_digests d = ours(m);
    struct {
      const char* option;
      const std::string& ours;
    } rows[] = {{"-md5", d.md5},       {"-sha1", d.sha1},     {"-sha256", d.sha256},
                {"-sha384", d.sha384}, {"-sha512", d.sha512}, {"-provider legacy -provider default -md4", d.md4}};
    for (const auto& r : rows) {
      SCOPED_TRACE(r.option);
      int status = 0;
      std::string line = peer_process::run(std::string("openssl dgst ") + r.option + " -r " + file + " 2>/dev/null", &status);
      if (status != 0) {
        ADD_FAILURE() << "openssl dgst " << r.option << " failed";
        continue;
      }
      EXPECT_EQ(line.substr(0, line.find(' ')), r.ours);
    }
  }
}

// Any split of a message gives the one-shot digest; pieces of 0 bytes and
// pieces that straddle block boundaries included.
TEST_P(DigestTransforms, PiecesMatchOneShot) {
  std::mt19937 rng(5);
  for (size_t n : {0, 1, 55, 56, 63, 64, 65, 111, 112, 127, 128, 129, 300, 1000, 5000}) {
    for (int trial = 0; trial < 8; ++trial) {
      SCOPED_TRACE(testing::Message() << n << " bytes, trial " << trial);
      const std::string m = random_string(rng, n);
      std::vector<size_t> cuts;
      for (size_t at = 0; at < n;) {
        size_t piece = trial == 0 ? 1 : rng() % (trial * 40);
        piece = std::min(piece, n - at);
        cuts.push_back(piece);
        at += piece;
      }
      md5_context c5, c4;
      sha1_context c1;
      sha256_context c256;
      sha512_context c384, c512;
      md5_init(c5);
      md5_init(c4);
      sha1_init(c1);
      sha256_init(c256);
      sha384_init(c384);
      sha512_init(c512);
      size_t at = 0;
      for (size_t piece : cuts) {
        const str p = S(m.substr(at, piece));
        const uint8_t* b = reinterpret_cast<const uint8_t*>(m.data() + at);
        md5_update(c5, p);
        md4_update(c4, p);
        if (piece % 2) {
          sha1_update(c1, p);
          sha256_update(c256, p);
          sha384_update(c384, p);
          sha512_update(c512, p);
        } else {
          sha1_update(c1, b, static_cast<uint32_t>(piece));
          sha256_update(c256, b, static_cast<int32_t>(piece));
          sha384_update(c384, b, static_cast<int32_t>(piece));
          sha512_update(c512, b, static_cast<int32_t>(piece));
        }
        at += piece;
      }
      const all_digests d = ours(m);
      uint8_t out1[20];
      sha1_final(c1, out1);
      EXPECT_EQ(hex(md5_final_binary(c5)), d.md5);
      EXPECT_EQ(hex(md4_final(c4)), d.md4);
      EXPECT_EQ(hex(out1, 20), d.sha1);
      EXPECT_EQ(hex(sha256_final(c256)), d.sha256);
      EXPECT_EQ(hex(sha384_final(c384)), d.sha384);
      EXPECT_EQ(hex(sha512_final(c512)), d.sha512);
    }
  }
}

TEST(DigestStreaming, Md5FinalHexIsLowerCase) {
  md5_context c;
  md5_init(c);
  md5_update(c, str("The quick brown fox jumps over the lazy dog"));
  EXPECT_EQ(to_std(md5_final_hex(c)), "9e107d9d372bb6826bd81d3542a419d6");
  std::mt19937 rng(9);
  for (int i = 0; i < 200; ++i) {
    const std::string h = to_std(md5_hex(S(random_string(rng, i))));
    ASSERT_EQ(h.size(), 32u);
    EXPECT_EQ(h.find_first_not_of("0123456789abcdef"), std::string::npos) << h;
  }
}

// SHA-2 contexts are ready for the next message after finishing; the fields
// are compared with a fresh context so that stale fill or totals show.
TEST(DigestStreaming, Sha2FinalReinitialises) {
  const str first("first message, longer than one block of sixty-four bytes..........................");
  const str second("abc");
  sha256_context c256;
  sha256_init(c256);
  sha256_update(c256, first);
  EXPECT_EQ(sha256_final(c256), sha256_binary(first));
  sha256_update(c256, second);
  EXPECT_EQ(hex(sha256_final(c256)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  sha512_context c;
  sha384_init(c);
  sha384_update(c, first);
  EXPECT_EQ(sha384_final(c), sha384_binary(first));
  sha384_update(c, second);
  EXPECT_EQ(sha384_final(c), sha384_binary(second));

  sha512_init(c);
  sha512_update(c, first);
  EXPECT_EQ(sha512_final(c), sha512_binary(first));
  sha512_update(c, second);
  EXPECT_EQ(sha512_final(c), sha512_binary(second));
  // The finished context equals a freshly initialised one.
  sha512_context fresh;
  sha512_init(fresh);
  EXPECT_EQ(memcmp(c.state, fresh.state, sizeof c.state), 0);
  EXPECT_EQ(c.fill, 0u);
  EXPECT_EQ(c.total[0], 0u);
}

// MD5, MD4 and SHA-1 contexts are re-initialised by their user.
TEST(DigestStreaming, Md5AndSha1ReuseAfterInit) {
  const str a("one"), b("two");
  md5_context c;
  md5_init(c);
  md5_update(c, a);
  EXPECT_EQ(md5_final_binary(c), md5_binary(a));
  md5_init(c);
  md5_update(c, b);
  EXPECT_EQ(md5_final_hex(c), md5_hex(b));
  md5_init(c);
  md4_update(c, b);
  EXPECT_EQ(md4_final(c), md4_binary(b));

  sha1_context s;
  uint8_t out[20];
  sha1_init(s);
  sha1_update(s, a);
  sha1_final(s, out);
  sha1_init(s);
  sha1_update(s, b);
  sha1_final(s, out);
  EXPECT_EQ(str(out, 20), sha1_binary(b));
}

TEST(DigestStreaming, EmptyStrFeedLeavesContextUntouched) {
  sha1_context s1, s1b;
  sha256_context s2, s2b;
  sha512_context s5, s5b;
  memset(&s1, 0xa5, sizeof s1);
  memset(&s2, 0xa5, sizeof s2);
  memset(&s5, 0xa5, sizeof s5);
  s1b = s1;
  s2b = s2;
  s5b = s5;
  const str empty;
  sha1_update(s1, empty);
  sha256_update(s2, empty);
  sha384_update(s5, empty);
  sha512_update(s5, empty);
  EXPECT_EQ(memcmp(&s1, &s1b, sizeof s1), 0);
  EXPECT_EQ(memcmp(&s2, &s2b, sizeof s2), 0);
  EXPECT_EQ(memcmp(&s5, &s5b, sizeof s5), 0);
}

// The bit and byte counters carry from the low word into the high word.
TEST(DigestStreaming, CountersCarryIntoHighWord) {
  const std::string block(64, 'x');
  const uint8_t* b = reinterpret_cast<const uint8_t*>(block.data());
  md5_context m;
  md5_init(m);
  m.count[0] = 0xfffffe00u;  // 64 bytes short of the carry, block-aligned
  md5_update(m, b, 64);
  EXPECT_EQ(m.count[0], 0u);
  EXPECT_EQ(m.count[1], 1u);
  md5_update(m, b, 64);
  EXPECT_EQ(m.count[0], 512u);
  EXPECT_EQ(m.count[1], 1u);

  sha1_context s;
  sha1_init(s);
  s.count[0] = 0xfffffe00u;
  sha1_update(s, b, 64);
  EXPECT_EQ(s.count[0], 0u);
  EXPECT_EQ(s.count[1], 1u);

  sha256_context t;
  sha256_init(t);
  t.total[0] = 0xffffffc0u;
  sha256_update(t, b, 64);
  EXPECT_EQ(t.total[0], 0u);
  EXPECT_EQ(t.total[1], 1u);
}

}  // namespace
