#include "crypto/aes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/encoding.h"
#include "tests/crypto/openssl_enc_peer.h"
#include "tests/support/test_util.h"

namespace {

str unhex(const char* text) { return hex_decode(str(text)); }

std::string hex(const str& bytes) {
  const str h = hex_encode(bytes, false);
  return std::string(h.data(), static_cast<size_t>(h.length()));
}

std::string random_string(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 255);
  return s;
}

str encrypt_with(int32_t bits, uint32_t mode, const str& key, const str& iv, const str& data) {
  aes a;
  a.init(bits, mode);
  a.set_encrypt_key(key, iv);
  return a.encrypt(data, str(), str());
}

str decrypt_with(int32_t bits, uint32_t mode, const str& key, const str& iv, const str& data) {
  aes a;
  a.init(bits, mode);
  a.set_decrypt_key(key, iv);
  str out;
  EXPECT_TRUE(a.decrypt(data, str(), str(), out));
  return out;
}

TEST(AesBlockTest, StandardExampleVectors) {
  struct row {
    int32_t bits;
    const char* key;
    const char* cipher;
  };
  const row rows[] = {
      {128, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {192, "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "8ea2b7ca516745bfeafc49904b496089"},
  };
  const str plain = unhex("00112233445566778899aabbccddeeff");
  const str zero_iv = str::str_repeat(0, 16);
  for (const row& r : rows) {
    SCOPED_TRACE(r.bits);
    // One CBC block under a zero IV is the bare block cipher.
    EXPECT_EQ(hex(encrypt_with(r.bits, aes::mode_cbc, unhex(r.key), zero_iv, plain)), r.cipher);
    EXPECT_EQ(hex(decrypt_with(r.bits, aes::mode_cbc, unhex(r.key), zero_iv, unhex(r.cipher))),
              hex(plain));
  }
}

TEST(AesInitTest, KeySizesAndUnusableObjects) {
  aes a;
  EXPECT_EQ(a.mode, 0u);
  EXPECT_EQ(a.rounds, 10);
  a.init(256, aes::mode_gcm);
  EXPECT_EQ(a.key_words, 8);
  EXPECT_EQ(a.rounds, 14);
  a.init(192, aes::mode_cfb);
  EXPECT_EQ(a.key_words, 6);
  EXPECT_EQ(a.rounds, 12);

  a.init(100, aes::mode_cbc);
  EXPECT_EQ(a.block_words, 0);
  EXPECT_EQ(a.key_words, 0);
  EXPECT_EQ(a.rounds, 0);
  a.set_encrypt_key(str::str_repeat(1, 16), str::str_repeat(2, 16));
  str out("stale");
  EXPECT_TRUE(a.encrypt(str::str_repeat(3, 32), str(), str()).empty());
  EXPECT_FALSE(a.decrypt(str::str_repeat(3, 32), str(), str(), out));
  EXPECT_TRUE(out.empty());

  // Mode 2 is not assigned.
  a.init(128, 2);
  a.set_encrypt_key(str::str_repeat(1, 16), str::str_repeat(2, 16));
  EXPECT_TRUE(a.encrypt(str::str_repeat(3, 32), str(), str()).empty());
  EXPECT_FALSE(a.decrypt(str::str_repeat(3, 32), str(), str(), out));
}

TEST(AesCbcTest, WholeBlocksOnlyAndChainAcrossCalls) {
  const str key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
  const str iv = unhex("000102030405060708090a0b0c0d0e0f");
  std::mt19937 rng(7);
  const str a_part = from_std(random_string(rng, 48));
  const str b_part = from_std(random_string(rng, 32));

  const str whole = encrypt_with(128, aes::mode_cbc, key, iv, a_part + b_part);
  ASSERT_EQ(whole.length(), 80);
  aes enc;
  enc.init(128, aes::mode_cbc);
  enc.set_encrypt_key(key, iv);
  const str first_call = enc.encrypt(a_part, str(), str());
  const str second_call = enc.encrypt(b_part, str(), str());
  EXPECT_EQ(hex(first_call + second_call), hex(whole));

  // A short tail is dropped, not padded.
  EXPECT_EQ(hex(encrypt_with(128, aes::mode_cbc, key, iv, a_part.left(20))), hex(whole.left(16)));
  EXPECT_TRUE(encrypt_with(128, aes::mode_cbc, key, iv, a_part.left(15)).empty());

  aes dec;
  dec.init(128, aes::mode_cbc);
  dec.set_decrypt_key(key, iv);
  str first, second;
  ASSERT_TRUE(dec.decrypt(whole.left(48), str(), str(), first));
  ASSERT_TRUE(dec.decrypt(whole.substr_from(48) + str("xyz"), str(), str(), second));
  EXPECT_EQ(hex(first + second), hex(a_part + b_part));
}

TEST(AesCfbTest, OutputAsLongAsInputAndRoundTrips) {
  const str key = str::str_repeat(0x42, 16);
  const str iv = str::str_repeat(0x17, 16);
  std::mt19937 rng(11);
  for (int32_t n : {1, 15, 16, 17, 20, 31, 32, 33, 100}) {
    SCOPED_TRACE(n);
    const str plain = from_std(random_string(rng, static_cast<size_t>(n)));
    const str cipher = encrypt_with(128, aes::mode_cfb, key, iv, plain);
    EXPECT_EQ(cipher.length(), n);
    EXPECT_EQ(hex(decrypt_with(128, aes::mode_cfb, key, iv, cipher)), hex(plain));
  }
  EXPECT_TRUE(encrypt_with(128, aes::mode_cfb, key, iv, str()).empty());
}

// McGrew and Viega's GCM test cases with 96-bit IVs.
struct gcm_vector {
  const char* name;
  const char* key;
  const char* iv;
  const char* additional;
  const char* plain;
  const char* cipher;
  const char* tag;
};

const char* const plain64 =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa"
    "0de657ba637b391aafd255";
const char* const plain60 =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa"
    "0de657ba637b39";
const char* const aad20 = "feedfacedeadbeeffeedfacedeadbeefabaddad2";
const char* const iv96 = "cafebabefacedbaddecaf888";
const char* const zero96 = "000000000000000000000000";

const gcm_vector gcm_vectors[] = {
    {"case 1", "00000000000000000000000000000000", zero96, "", "", "", "58e2fccefa7e3061367f1d57a4e7455a"},
    {"case 2", "00000000000000000000000000000000", zero96, "", "00000000000000000000000000000000",
     "0388dace60b6a392f328c2b971b2fe78", "ab6e47d42cec13bdf53a67b21257bddf"},
    {"case 3", "feffe9928665731c6d6a8f9467308308", iv96, "", plain64,
     "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a0"
     "aac973d58e091473f5985",
     "4d5c2af327cd64a62cf35abd2ba6fab4"},
    {"case 4", "feffe9928665731c6d6a8f9467308308", iv96, aad20, plain60,
     "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a0"
     "aac973d58e091",
     "5bc94fbc3221a5db94fae95ae7121a47"},
    {"case 7", "000000000000000000000000000000000000000000000000", zero96, "", "", "",
     "cd33b28ac773f74ba00ed1f312572435"},
    {"case 10", "feffe9928665731c6d6a8f9467308308feffe9928665731c", iv96, aad20, plain60,
     "3980ca0b3c00e841eb06fac4872a2757859e1ceaa6efd984628593b40ca1e19c7d773d00c144c525ac619d18c84a3f4718e2448b2fe"
     "324d9ccda2710",
     "2519498e80f1478f37ba55bd6d27618c"},
    {"case 13", "0000000000000000000000000000000000000000000000000000000000000000", zero96, "", "", "",
     "530f8afbc74536b9a963b4f1c4cb738b"},
    {"case 15", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", iv96, "", plain64,
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393b"
     "a7a0abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
    {"case 16", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", iv96, aad20, plain60,
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393b"
     "a7a0abcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
};

// A GCM object keyed as TLS keys it: the first 4 IV bytes are the fixed
// IV, the other 8 the per-record nonce.
void key_gcm(aes& a, const gcm_vector& v, bool for_decrypt) {
  const str key = unhex(v.key);
  a.init(key.length() * 8, aes::mode_gcm);
  if (for_decrypt)
    a.set_decrypt_key(key, unhex(v.iv).left(4));
  else
    a.set_encrypt_key(key, unhex(v.iv).left(4));
}

// Runs the GCM tests with each way of computing GHASH the machine offers.
class AesGcmTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { aes_use_portable_ghash(GetParam()); }
  void TearDown() override { aes_use_portable_ghash(false); }
};

INSTANTIATE_TEST_SUITE_P(Ghash, AesGcmTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "table" : "fastest"; });

TEST_P(AesGcmTest, PublishedVectors) {
  for (const gcm_vector& v : gcm_vectors) {
    SCOPED_TRACE(v.name);
    const str nonce = unhex(v.iv).substr_from(4);
    aes enc;
    key_gcm(enc, v, false);
    const str sealed = enc.encrypt(unhex(v.plain), unhex(v.additional), nonce);
    EXPECT_EQ(hex(sealed), std::string(v.cipher) + v.tag);

    aes dec;
    key_gcm(dec, v, true);
    str plain("stale");
    ASSERT_TRUE(dec.decrypt(sealed, unhex(v.additional), nonce, plain));
    EXPECT_EQ(hex(plain), v.plain);
    // The same object opens the next record too: nothing of the first stays.
    ASSERT_TRUE(dec.decrypt(sealed, unhex(v.additional), nonce, plain));
    EXPECT_EQ(hex(plain), v.plain);
  }
}

TEST_P(AesGcmTest, EmptyPlaintextIsToldApartFromAFailedTag) {
  const gcm_vector& v = gcm_vectors[0];
  aes dec;
  key_gcm(dec, v, true);
  const str nonce = unhex(v.iv).substr_from(4);
  str out("stale");
  EXPECT_TRUE(dec.decrypt(unhex(v.tag), str(), nonce, out));
  EXPECT_TRUE(out.empty());

  str forged = unhex(v.tag);
  forged.set_at(15, static_cast<char>(forged.at(15) ^ 1));
  out = "stale";
  EXPECT_FALSE(dec.decrypt(forged, str(), nonce, out));
  EXPECT_TRUE(out.empty());

  // An empty record with additional data: the tag covers the data alone.
  aes enc;
  key_gcm(enc, gcm_vectors[3], false);
  const str tag = enc.encrypt(str(), unhex(aad20), unhex(iv96).substr_from(4));
  EXPECT_EQ(tag.length(), 16);
  aes dec4;
  key_gcm(dec4, gcm_vectors[3], true);
  EXPECT_TRUE(dec4.decrypt(tag, unhex(aad20), unhex(iv96).substr_from(4), out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(dec4.decrypt(tag, str(), unhex(iv96).substr_from(4), out));
}

TEST_P(AesGcmTest, AnyAlteredBitFails) {
  const gcm_vector& v = gcm_vectors[5];  // AES-192 with additional data
  const str nonce = unhex(v.iv).substr_from(4);
  const str additional = unhex(v.additional);
  const str sealed = unhex(v.cipher) + unhex(v.tag);
  aes dec;
  key_gcm(dec, v, true);

  auto flip = [](const str& s, int32_t bit) {
    str t = str::str_bytes(s.data(), s.length());
    t.set_at(bit / 8, static_cast<char>(t.at(bit / 8) ^ (1 << (bit % 8))));
    return t;
  };
  struct change {
    const char* what;
    str data, additional, nonce;
  };
  const change changes[] = {
      {"first ciphertext bit", flip(sealed, 0), additional, nonce},
      {"last ciphertext bit", flip(sealed, 59 * 8 + 7), additional, nonce},
      {"tag bit", flip(sealed, 70 * 8 + 3), additional, nonce},
      {"last tag bit", flip(sealed, 75 * 8 + 7), additional, nonce},
      {"additional data bit", sealed, flip(additional, 19 * 8), nonce},
      {"additional data longer", sealed, additional + byte_00, nonce},
      {"nonce bit", sealed, additional, flip(nonce, 5)},
      {"ciphertext cut", sealed.substr_from(1), additional, nonce},
      {"shorter than a tag", sealed.left(15), additional, nonce},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    str out("stale");
    EXPECT_FALSE(dec.decrypt(c.data, c.additional, c.nonce, out));
    EXPECT_TRUE(out.empty());
  }
  str out;
  EXPECT_FALSE(dec.decrypt(str(), additional, nonce, out));
  ASSERT_TRUE(dec.decrypt(sealed, additional, nonce, out));
  EXPECT_EQ(hex(out), v.plain);
}

TEST_P(AesGcmTest, ResultMayReplaceItsInput) {
  const gcm_vector& v = gcm_vectors[8];
  aes dec;
  key_gcm(dec, v, true);
  str record = unhex(v.cipher) + unhex(v.tag);
  ASSERT_TRUE(dec.decrypt(record, unhex(v.additional), unhex(v.iv).substr_from(4), record));
  EXPECT_EQ(hex(record), v.plain);
}

TEST_P(AesGcmTest, RoundTripsOfManyLengths) {
  std::mt19937 rng(3);
  for (int32_t bits : {128, 256}) {
    SCOPED_TRACE(bits);
    const str key = from_std(random_string(rng, static_cast<size_t>(bits / 8)));
    const str fixed_iv = from_std(random_string(rng, 4));
    aes enc, dec;
    enc.init(bits, aes::mode_gcm);
    enc.set_encrypt_key(key, fixed_iv);
    dec.init(bits, aes::mode_gcm);
    dec.set_decrypt_key(key, fixed_iv);
    for (int32_t n = 0; n <= 300; n += (n < 70 ? 1 : 37)) {
      SCOPED_TRACE(n);
      const str plain = from_std(random_string(rng, static_cast<size_t>(n)));
      const str additional = from_std(random_string(rng, static_cast<size_t>(n % 23)));
      const str nonce = from_std(random_string(rng, 8));
      const str sealed = enc.encrypt(plain, additional, nonce);
      ASSERT_EQ(sealed.length(), n + 16);
      // The other GHASH method must give the same tag.
      aes_use_portable_ghash(!GetParam());
      EXPECT_EQ(hex(enc.encrypt(plain, additional, nonce)), hex(sealed));
      aes_use_portable_ghash(GetParam());
      str out;
      ASSERT_TRUE(dec.decrypt(sealed, additional, nonce, out));
      EXPECT_EQ(hex(out), hex(plain));
    }
  }
}

// PKCS #7 padding as openssl applies it.
std::string pad(const std::string& s) {
  const size_t n = 16 - s.size() % 16;
  return s + std::string(n, static_cast<char>(n));
}

TEST(AesPeerTest, CbcAndCfbMatchOpenssl) {
  std::mt19937 rng(2024);
  struct ours {
    int32_t bits;
    uint32_t mode;
    bool padded;
  };
  std::vector<openssl_enc_peer::enc_case> cases;
  std::vector<ours> setups;
  const int32_t sizes[] = {128, 192, 256};
  const int32_t lengths[] = {0, 1, 15, 16, 17, 33, 64, 255, 1500};
  for (int32_t bits : sizes) {
    for (int32_t n : lengths) {
      const std::string key = random_string(rng, static_cast<size_t>(bits / 8));
      const std::string iv = random_string(rng, 16);
      const std::string input = random_string(rng, static_cast<size_t>(n));
      const std::string name = "aes-" + std::to_string(bits);
      if (n % 16 == 0) {
        cases.push_back({name + "-cbc", key, iv, "-nopad", input});
        setups.push_back({bits, aes::mode_cbc, false});
      }
      cases.push_back({name + "-cbc", key, iv, "", input});
      setups.push_back({bits, aes::mode_cbc, true});
      if (n > 0) {
        cases.push_back({name + "-cfb", key, iv, "", input});
        setups.push_back({bits, aes::mode_cfb, false});
      }
    }
  }
  std::vector<std::string> outputs;
  if (!peer_process::on_path("openssl")) GTEST_SKIP() << "openssl not on PATH";
  ASSERT_TRUE(openssl_enc_peer::run_batch(cases, outputs));

  // Our ciphertexts, deciphered by openssl in a second batch.
  std::vector<openssl_enc_peer::enc_case> back;
  for (size_t i = 0; i < cases.size(); ++i) {
    const openssl_enc_peer::enc_case& c = cases[i];
    const ours& o = setups[i];
    SCOPED_TRACE(testing::Message() << c.cipher << " " << c.flags << " " << c.input.size() << " bytes");
    const std::string input = o.padded ? pad(c.input) : c.input;
    const str cipher = encrypt_with(o.bits, o.mode, from_std(c.key), from_std(c.iv), from_std(input));
    EXPECT_EQ(hex(cipher), peer_process::to_hex(outputs[i]));
    std::string plain = to_std(decrypt_with(o.bits, o.mode, from_std(c.key), from_std(c.iv), from_std(outputs[i])));
    if (o.padded) {
      ASSERT_FALSE(plain.empty());
      plain.resize(plain.size() - static_cast<unsigned char>(plain.back()));
    }
    EXPECT_EQ(peer_process::to_hex(plain), peer_process::to_hex(c.input));
    back.push_back({c.cipher, c.key, c.iv, c.flags + " -d", to_std(cipher)});
  }
  ASSERT_TRUE(openssl_enc_peer::run_batch(back, outputs));
  for (size_t i = 0; i < back.size(); ++i) {
    SCOPED_TRACE(testing::Message() << back[i].cipher << " " << back[i].flags << " case " << i);
    EXPECT_EQ(peer_process::to_hex(outputs[i]), peer_process::to_hex(cases[i].input));
  }
}

}  // namespace
