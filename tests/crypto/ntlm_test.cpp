// The NTLM client: the negotiate message, the parse of challenge messages
// (layouts, flags, target information, truncation and garbage), the
// authenticate message against the published NTLMv2 example of the
// protocol's documentation, and the hashes, blob and signatures, with the
// NT hash checked against openssl's MD4.
#include "crypto/ntlm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/encoding.h"
#include "tests/crypto/byte_strings.h"
#include "tests/support/scripted_random.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace byte_strings;

// Seconds since 1970 whose 1601-based timestamp is 0.
constexpr int64_t time_of_1601 = -11644473600;

std::string le16(uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string le32(uint32_t v) { return le16(v & 0xffff) + le16(v >> 16); }
std::string utf16(const std::string& s) {
  std::string out;
  for (char c : s) out += std::string{c, '\0'};
  return out;
}
std::string pair(uint16_t id, const std::string& value) { return le16(id) + le16(value.size()) + value; }

// The example server's target information: NetBIOS domain "Domain" and
// computer "Server".
const std::string example_info = pair(2, utf16("Domain")) + pair(1, utf16("Server")) + pair(0, "");

// A challenge message declaring its target name at `name_offset` (a
// context field sits before the target information buffer when that is
// beyond 32); the payloads follow the fixed fields, padded up to the name's
// offset, the target information right after the name. A name at an offset
// inside the fixed fields must be empty.
std::string challenge(uint32_t flags, const std::string& name, const std::string& info, uint32_t name_offset = 56,
                      uint32_t type = 2) {
  std::string m = std::string("NTLMSSP\0", 8) + le32(type);
  m += le16(name.size()) + le16(name.size()) + le32(name_offset);
  m += le32(flags);
  m += peer_process::from_hex("0123456789abcdef");
  if (name_offset > 32) m += std::string(8, '\0');
  const uint32_t fixed = static_cast<uint32_t>(m.size()) + 8;
  const uint32_t info_offset = std::max(fixed, name_offset) + static_cast<uint32_t>(name.size());
  m += le16(info.size()) + le16(info.size()) + le32(info_offset);
  while (m.size() < name_offset) m += '\x06';  // version field and padding
  m += name + info;
  return m;
}

str b64(const std::string& bytes) { return base64_encode(S(bytes), 0); }

// The fields of an authenticate message, decoded.
struct authenticate {
  std::string raw;
  uint32_t flags = 0;
  std::string field(int index) const {  // 0 LM, 1 NT, 2 domain, 3 user, 4 workstation, 5 session key
    const size_t at = 12 + 8 * index;
    const uint32_t length = static_cast<uint8_t>(raw[at]) | static_cast<uint8_t>(raw[at + 1]) << 8;
    return raw.substr(offset(index), length);
  }
  uint32_t offset(int index) const {
    const size_t at = 16 + 8 * index;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(raw[at + i]);
    return v;
  }
};

authenticate decode(const str& base64) {
  authenticate a;
  a.raw = to_std(base64_decode(base64));
  for (int i = 3; i >= 0; --i) a.flags = a.flags << 8 | static_cast<uint8_t>(a.raw[60 + i]);
  return a;
}

TEST(Ntlm, NegotiateMessage) {
  EXPECT_EQ(hex(ntlm_negotiate_message()),
            "4e544c4d53535000" "01000000" "02020000" "0000000020000000" "0000000020000000");
}

// The NTLMv2 example of the protocol documentation (user "User", domain
// "Domain", password "Password", client challenge aa..., session key
// 55..., timestamp 0).
TEST(Ntlm, PublishedNtlmV2Example) {
  const uint32_t flags = 0xe28a8233;
  ntlm_context c(b64(challenge(flags, utf16("Server"), example_info)), time_of_1601);
  ASSERT_TRUE(c.valid);
  EXPECT_EQ(to_std(c.domain), "Server");
  EXPECT_EQ(to_std(c.netbios_domain), "Domain");
  EXPECT_EQ(to_std(c.netbios_computer), "Server");
  EXPECT_EQ(to_std(c.target_info), example_info);
  EXPECT_EQ(hex(c.server_challenge), "0123456789abcdef");

  EXPECT_EQ(hex(ntlm_nt_hash(S("Password"))), "a4f49c406510bdcab6824ee7c30fd852");
  EXPECT_EQ(hex(ntlm_v2_hash(c, S("Password"), S("User"), S("Domain"))), "0c868a403bfd7a93a3001ef22ef02e3f");

  // The session key is drawn first (16 bytes of 55), then the client
  // challenge (8 bytes of aa).
  str message;
  {
    std::vector<uint8_t> script(16, 0x55);
    script.insert(script.end(), 8, 0xaa);
    scripted_random both(script);
    message = ntlm_authenticate_message(c, S("Domain\\User"), S("Password"));
    EXPECT_EQ(scripted_random::used(), 24u);
  }
  const authenticate a = decode(message);
  ASSERT_EQ(a.raw.substr(0, 12), std::string("NTLMSSP\0", 8) + le32(3));
  EXPECT_EQ(a.field(0), "");  // no LM response
  const std::string nt = a.field(1);
  ASSERT_GE(nt.size(), 16u);
  EXPECT_EQ(peer_process::to_hex(nt.substr(0, 16)), "68cd0ab851e51c96aabc927bebef6a1c");
  EXPECT_EQ(nt.substr(16), le32(0x101) + le32(0) + std::string(8, '\0') + std::string(8, '\xaa') + le32(0) +
                               example_info + le32(0));
  EXPECT_EQ(hex(c.session_base_key), "8de40ccadbc14a82f15cb0ad0de95ca3");
  EXPECT_EQ(peer_process::to_hex(a.field(5)), "c5dad2544fc9799094ce1ce90bc9d03e");
  EXPECT_EQ(a.field(2), utf16("Domain"));
  EXPECT_EQ(a.field(3), utf16("User"));
  EXPECT_EQ(a.field(4), "");
  EXPECT_EQ(a.offset(2), 64u);
  EXPECT_EQ(a.offset(5) + a.field(5).size(), a.raw.size());
  // No NTLMv1 and no LM key is asked for; the rest follows the challenge.
  EXPECT_EQ(a.flags, NEGOTIATE_UNICODE | REQUEST_TARGET | NEGOTIATE_DATAGRAM_STYLE | NEGOTIATE_SIGN |
                         NEGOTIATE_ALWAYS_SIGN | NEGOTIATE_TARGET_INFO | NEGOTIATE_KEY_EXCHANGE |
                         NEGOTIATE_NTLM2_KEY | NEGOTIATE_128);
  EXPECT_EQ(c.flags, a.flags);
}

TEST(Ntlm, ChallengeParsing) {
  const uint32_t unicode_info = NEGOTIATE_UNICODE | NEGOTIATE_TARGET_INFO;
  const std::string info = pair(4, utf16("dom.test")) + pair(3, utf16("pc.dom.test")) + pair(0, "");
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    const char* domain;
    const char* dns_domain;
    const char* dns_computer;
  } cases[] = {
      {"unicode, context field", challenge(unicode_info, utf16("DOM"), info, 48), true, "DOM", "dom.test", "pc.dom.test"},
      {"unicode, no context field", challenge(unicode_info, "", info, 32), true, "", "dom.test", "pc.dom.test"},
      {"oem name", challenge(NEGOTIATE_OEM | NEGOTIATE_TARGET_INFO, "DOM", pair(4, "dom.test") + pair(0, ""), 48),
       true, "DOM", "dom.test", ""},
      {"no target info flag", challenge(NEGOTIATE_UNICODE, utf16("DOM"), info, 48), true, "DOM", "", ""},
      {"type 0x102 counts as 2", challenge(unicode_info, utf16("DOM"), info, 48, 0x102), true, "DOM", "dom.test",
       "pc.dom.test"},
      {"type 3", challenge(unicode_info, utf16("DOM"), info, 48, 3), false, "", "", ""},
      {"bad signature", "NTLMSSQ" + challenge(unicode_info, utf16("DOM"), info).substr(7), false, "", "", ""},
      {"empty", "", false, "", "", ""},
      {"only the header", std::string("NTLMSSP\0\2", 9), true, "", "", ""},
      {"cut in the pairs", challenge(unicode_info, utf16("DOM"), info, 48).substr(0, 48 + 6 + 4 + 6), true, "DOM",
       "dom", ""},
      {"pair longer than the message", challenge(unicode_info, "", le16(4) + le16(60000) + "ab", 48), true, "", "a",
       ""},
      {"offsets far away",
       std::string("NTLMSSP\0", 8) + le32(2) + le16(4) + le16(4) + le32(0xfffffff0) + le32(unicode_info) +
           std::string(8, 'c') + le16(8) + le16(8) + le32(0xfffffffc),
       true, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ntlm_context ctx(b64(c.bytes), 0);
    EXPECT_EQ(ctx.valid, c.valid);
    EXPECT_EQ(to_std(ctx.domain), c.domain);
    EXPECT_EQ(to_std(ctx.dns_domain), c.dns_domain);
    EXPECT_EQ(to_std(ctx.dns_computer), c.dns_computer);
    if (c.valid) {
      EXPECT_EQ(ctx.server_challenge.length(), 8);
      // Whatever the challenge held, an answer can be built from it.
      const authenticate a = decode(ntlm_authenticate_message(ctx, S("alice"), S("pw")));
      EXPECT_EQ(a.raw.substr(0, 8), std::string("NTLMSSP\0", 8));
      EXPECT_EQ(a.field(0), "");
    }
  }
}

TEST(Ntlm, UserAndDomainOfTheAnswer) {
  const std::string info = pair(2, utf16("NBDOM")) + pair(0, "");
  struct Case {
    const char* user_text;
    const char* target_name;
    const char* domain;
    const char* user;
  } cases[] = {
      {"dom\\alice", "DOM", "dom", "alice"},
      {"\\alice", "DOM", "DOM", "\\alice"},
      {"alice", "DOM", "DOM", "alice"},
      {"alice", "", "NBDOM", "alice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user_text);
    ntlm_context ctx(b64(challenge(NEGOTIATE_UNICODE | NEGOTIATE_TARGET_INFO, utf16(c.target_name), info)), 0);
    const authenticate a = decode(ntlm_authenticate_message(ctx, S(c.user_text), S("pw")));
    EXPECT_EQ(a.field(2), utf16(c.domain));
    EXPECT_EQ(a.field(3), utf16(c.user));
    EXPECT_EQ(to_std(ctx.domain), c.domain);
  }
  // Without Unicode the names go as they are.
  ntlm_context oem(b64(challenge(NEGOTIATE_OEM, "DOM", "")), 0);
  const authenticate a = decode(ntlm_authenticate_message(oem, S("dom\\alice"), S("pw")));
  EXPECT_EQ(a.field(2), "dom");
  EXPECT_EQ(a.field(3), "alice");
  EXPECT_EQ(a.flags, NEGOTIATE_OEM | REQUEST_TARGET | NEGOTIATE_DATAGRAM_STYLE);
  // No key exchange: an empty session key at the end of the payloads.
  EXPECT_EQ(a.field(5), "");
  EXPECT_EQ(a.offset(5), a.raw.size());
}

TEST(Ntlm, ResponseFlags) {
  struct Case {
    uint32_t challenge;
    uint32_t answer;
  } cases[] = {
      {0, REQUEST_TARGET | NEGOTIATE_DATAGRAM_STYLE},
      {NEGOTIATE_UNICODE | NEGOTIATE_OEM, NEGOTIATE_UNICODE | REQUEST_TARGET | NEGOTIATE_DATAGRAM_STYLE},
      {NEGOTIATE_NTLM | NEGOTIATE_LAN_MANAGER_KEY | NEGOTIATE_SEAL | NEGOTIATE_56 | REQUEST_NON_NT_SESSION_KEY,
       REQUEST_TARGET | NEGOTIATE_DATAGRAM_STYLE},
      {0xffffffff, NEGOTIATE_UNICODE | REQUEST_TARGET | NEGOTIATE_DATAGRAM_STYLE | NEGOTIATE_SIGN |
                       NEGOTIATE_ALWAYS_SIGN | REQUEST_INIT_RESPONSE | NEGOTIATE_TARGET_INFO |
                       NEGOTIATE_KEY_EXCHANGE | NEGOTIATE_NTLM2_KEY | NEGOTIATE_128},
  };
  for (const Case& c : cases) {
    ntlm_context ctx(str(), 0);
    ctx.flags = c.challenge;
    EXPECT_EQ(ctx.set_response_flags(), c.answer) << std::hex << c.challenge;
  }
  ntlm_context ctx(str(), 0);
  ctx.flags = NEGOTIATE_128 | NEGOTIATE_NTLM2_KEY;
  EXPECT_TRUE(ctx.uses_128_ntlm2());
  ctx.flags = NEGOTIATE_128;
  EXPECT_FALSE(ctx.uses_128_ntlm2());
  EXPECT_TRUE(ctx.has_flags(0));
}

TEST(Ntlm, FlagNames) {
  ntlm_context ctx(str(), 0);
  struct Case {
    uint32_t flags;
    const char* names;
  } cases[] = {
      {0, ""},
      {0x00000201, "NEGOTIATE_UNICODE NEGOTIATE_NTLM"},
      {0x1f000408, ""},  // bits without a name
      {0xe0000000, "NEGOTIATE_128 NEGOTIATE_KEY_EXCHANGE NEGOTIATE_56"},
  };
  for (const Case& c : cases) {
    ctx.flags = c.flags;
    EXPECT_EQ(to_std(ntlm_flag_names(ctx)), c.names);
  }
}

TEST(Ntlm, TimestampAndBlob) {
  ntlm_context plain(b64(challenge(NEGOTIATE_UNICODE, "", "")), 0);
  EXPECT_EQ(hex(ntlm_timestamp(plain)), "00803ed5deb19d01");
  plain.time = 1700000000;
  // (1700000000 + 11644473600) * 10^7 = 0x01da1739 0x0d3fdc00... as bytes LE
  uint64_t ticks = (1700000000ULL + 11644473600ULL) * 10000000ULL;
  std::string expected;
  for (int i = 0; i < 8; ++i) expected += static_cast<char>(ticks >> (8 * i));
  EXPECT_EQ(to_std(ntlm_timestamp(plain)), expected);

  const std::string stamp = peer_process::from_hex("0102030405060708");
  const std::string info = pair(7, stamp) + pair(0, "");
  ntlm_context stamped(b64(challenge(NEGOTIATE_UNICODE | NEGOTIATE_TARGET_INFO, "", info)), 0);
  EXPECT_EQ(to_std(ntlm_timestamp(stamped)), stamp);
  scripted_random random({1, 2, 3, 4, 5, 6, 7, 8});
  const std::string blob = to_std(ntlm_v2_blob(stamped));
  EXPECT_EQ(blob, le32(0x101) + le32(0) + stamp + peer_process::from_hex("0102030405060708") + le32(0) + info +
                      le32(0));
  EXPECT_EQ(hex(stamped.client_challenge), "0102030405060708");
  EXPECT_EQ(to_std(ntlm_lmv2_response(stamped, S("x"))), "");
}

TEST(Ntlm, Signatures) {
  const str message = S("Plaintext");
  str signing, sealing;
  for (int i = 0; i < 16; ++i) {
    signing.append_char(static_cast<char>(i));
    sealing.append_char(static_cast<char>(16 + i));
  }
  EXPECT_EQ(to_std(ntlm_sign_v2(message, signing, sealing)), "010000002d53b737a3efacc064000000");
  {
    scripted_random random({0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(to_std(ntlm_sign_v1(message, signing)), "01000000112233445faaf1e162db97c6");
  }
  for (const char* m : {"", "x", "a longer message with more bytes"}) {
    const std::string v1 = to_std(ntlm_sign_v1(S(m), S("k")));
    const std::string v2 = to_std(ntlm_sign_v2(S(m), S("k"), S("s")));
    EXPECT_EQ(v1.size(), 32u);
    EXPECT_EQ(v1.substr(0, 8), "01000000");
    EXPECT_EQ(v2.size(), 32u);
    EXPECT_EQ(v2.substr(0, 8), "01000000");
    EXPECT_EQ(v2.substr(24), "64000000");
    EXPECT_EQ(v1.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
}

// The NT hash is MD4 over the password with a zero byte after every byte
// (UTF-8 passwords included), as openssl's MD4 computes it.
TEST(NtlmPeer, NtHashMatchesOpensslMd4) {
  if (!peer_process::on_path("openssl")) GTEST_SKIP() << "openssl not found";
  temp_dir dir("ntlm_peer_");
  ASSERT_FALSE(dir.path().empty());
  int index = 0;
  for (const char* password : {"", "Password", "p\xc3\xa4ssw\xc3\xb6rd", "a much longer password of 40 characters.."}) {
    SCOPED_TRACE(password);
    const std::string file = dir.file("p" + std::to_string(index++));
    ASSERT_TRUE(write_file_text(file, utf16(password)));
    int status = 0;
    const std::string line =
        peer_process::run("openssl dgst -provider legacy -provider default -md4 -r " + file + " 2>/dev/null", &status);
    if (status != 0) GTEST_SKIP() << "openssl has no legacy provider";
    EXPECT_EQ(line.substr(0, line.find(' ')), hex(ntlm_nt_hash(S(password))));
  }
}

}  // namespace
