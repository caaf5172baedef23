#include "server/sip/stun_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/encoding.h"
#include "foundation/str.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_peer.h"

namespace {

str hex(const char* text) { return hex_decode(str(text)); }
std::string bytes_of(const str& s) { return std::string(s.data(), s.length()); }

// The system log with the SIP category at its most detailed level.
class sip_log_capture : public log_capture {
 public:
  sip_log_capture() {
    mutex_guard g(log_mutex, "sip_log_capture");
    saved_sip_level_ = system_log.level[log_cat_sip];
    system_log.level[log_cat_sip] = 9;
  }
  ~sip_log_capture() {
    mutex_guard g(log_mutex, "~sip_log_capture");
    system_log.level[log_cat_sip] = saved_sip_level_;
  }

 private:
  uint32_t saved_sip_level_ = 0;
};

const char* const short_term_password = "VOkJxbRl1RmTxUk/WvJxBt";

// The published test vectors for STUN (RFC 5769): the sample request, the
// IPv4 and IPv6 responses and the request with long-term credentials, whose
// key is MD5 of "username:realm:password".
struct vector_case {
  const char* name;
  const char* packet;
  const char* key_hex;
  bool has_fingerprint;
  uint32_t type;
  stun_slot slot;         // one attribute the packet carries
  const char* value_hex;  // its value
};

const vector_case vectors[] = {
    {"sample request",
     "000100582112a442b7e7a701bc34d686fa87dfae"
     "802200105354554e207465737420636c69656e74"
     "002400046e0001ff"
     "80290008932ff9b151263b36"
     "000600096576746a3a68367659202020"
     "000800149aeaa70cbfd8cb56781ef2b5b2d3f249c1b571a2"
     "80280004e57a3bcf",
     nullptr, true, 0x0001, stun_priority, "6e0001ff"},
    {"IPv4 response",
     "0101003c2112a442b7e7a701bc34d686fa87dfae"
     "8022000b7465737420766563746f7220"
     "0020000800 01a147e112a643"
     "000800142b91f599fd9e90c38c7489f92af9ba53f06be7d7"
     "80280004c07d4c96",
     nullptr, true, 0x0101, stun_xor_mapped_address, "0001a147e112a643"},
    {"IPv6 response",
     "010100482112a442b7e7a701bc34d686fa87dfae"
     "8022000b7465737420766563746f7220"
     "002000140002a1470113a9faa5d3f179bc25f4b5bed2b9d9"
     "00080014a382954e4be67bf11784c97c8292c275bfe3ed41"
     "80280004c8fb0b4c",
     nullptr, true, 0x0101, stun_xor_mapped_address,
     "0002a1470113a9faa5d3f179bc25f4b5bed2b9d9"},
    {"long-term request",
     "000100602112a44278ad3433c6ad72c029da412e"
     "00060012e3839ee38388e383aae38383e382afe382b90000"
     "0015001c662f2f3439396b39353464364f4c33346f4c394653547679363473 41"
     "0014000b6578616d706c652e6f726700"
     "00080014f67024656dd64a3e02b8e0712e85c9a28ca89666",
     "e8ca7ad59d5eb0518e312911d2dab2a9", false, 0x0001, stun_realm, "6578616d706c652e6f7267"},
};

str vector_packet(const vector_case& c) {
  std::string text;
  for (const char* p = c.packet; *p; ++p)
    if (*p != ' ') text.push_back(*p);
  return hex_decode(str(text.c_str()));
}

str vector_key(const vector_case& c) {
  return c.key_hex ? hex(c.key_hex) : str(short_term_password);
}

TEST(StunMessage, PublishedVectorsParseAndVerify) {
  for (const vector_case& c : vectors) {
    SCOPED_TRACE(c.name);
    const str packet = vector_packet(c);
    stun_message m;
    ASSERT_TRUE(m.parse(packet, true));
    EXPECT_EQ(m.type, c.type);
    EXPECT_EQ(m.transaction_id.length(), 12);
    EXPECT_TRUE(m.attribute(c.slot) == hex(c.value_hex));
    EXPECT_EQ(m.check_fingerprint(), c.has_fingerprint);
    EXPECT_TRUE(m.check_integrity(vector_key(c)));
    EXPECT_FALSE(m.check_integrity(str("wrong password")));
    // SOFTWARE (0x8022) has no slot and is comprehension-optional: not listed.
    EXPECT_TRUE(m.unknown_types.empty());

    // Any changed byte of the covered part breaks both checks.
    for (int32_t at : {3, 9, 21, packet.length() - 20}) {
      SCOPED_TRACE(at);
      str damaged = packet;
      damaged.set_at(at, static_cast<char>(damaged.at(at) ^ 0x40));
      stun_message d;
      if (!d.parse(damaged, true)) continue;  // a damaged length field may not fit any more
      EXPECT_FALSE(d.check_integrity(vector_key(c)));
      if (c.has_fingerprint) {
        EXPECT_FALSE(d.check_fingerprint());
      }
    }
  }
}

TEST(StunMessage, SampleRequestFields) {
  stun_message m;
  ASSERT_TRUE(m.parse(vector_packet(vectors[0]), true));
  EXPECT_TRUE(m.transaction_id == hex("b7e7a701bc34d686fa87dfae"));
  EXPECT_TRUE(m.attribute(stun_username) == str("evtj:h6vY"));
  EXPECT_TRUE(m.attribute(stun_ice_controlled) == hex("932ff9b151263b36"));
  EXPECT_TRUE(m.attribute(stun_fingerprint) == hex("e57a3bcf"));
  EXPECT_TRUE(stun_has_cookie(m.packet));
  EXPECT_EQ(stun_message_type(m.packet), 0x0001u);
}

// Requests are keyed with the password of the side that receives them,
// responses with that of the side that sent the request: a received request
// passes only with our local password and a received response only with the
// remote one, never the other way round.
TEST(StunMessage, IceIntegrityUsesTheRightPasswordPerClass) {
  const str right(short_term_password);
  const str other("someone elses password");
  struct {
    const char* name;
    const vector_case& vector;
    bool with_local;   // right password given as local
    bool expected;
  } cases[] = {
      {"request, local", vectors[0], true, true},
      {"request, remote", vectors[0], false, false},
      {"response, remote", vectors[1], false, true},
      {"response, local", vectors[1], true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stun_message m;
    ASSERT_TRUE(m.parse(vector_packet(c.vector), true));
    EXPECT_EQ(m.check_ice_integrity(c.with_local ? right : other, c.with_local ? other : right),
              c.expected);
  }
  // An error response is a response; an indication carries no ICE check.
  stun_message error(0x0111, str(), true);
  error.set_key(right);
  stun_message parsed;
  ASSERT_TRUE(parsed.parse(error.encode(), true));
  EXPECT_TRUE(parsed.check_ice_integrity(other, right));
  EXPECT_FALSE(parsed.check_ice_integrity(right, other));
  stun_message indication(0x0011, str(), true);
  indication.set_key(right);
  ASSERT_TRUE(parsed.parse(indication.encode(), true));
  EXPECT_FALSE(parsed.check_ice_integrity(right, right));
}

// Our encoded packets checked by python's hmac and zlib: the integrity hash
// covers a header whose length counts MESSAGE-INTEGRITY but not FINGERPRINT,
// the CRC one whose length counts both.
TEST(StunMessage, EncodedPacketsVerifyWithPython) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not installed";
  struct {
    const char* name;
    bool cookie;
    const char* key;
    bool fingerprint;
  } cases[] = {
      {"key and fingerprint", true, "pass1", true},
      {"key only", true, "pass2", false},
      {"fingerprint only", true, "", true},
      {"old framing with both", false, "pass3", true},
  };
  std::vector<std::string> inputs;
  std::vector<stun_message> sent;
  for (const auto& c : cases) {
    stun_message m(0x0001, str(), c.cookie);
    m.attribute(stun_username) = "remote:local";
    m.attribute(stun_ice_controlled) = hex("0102030405060708");
    m.attribute(stun_use_candidate) = "yes";
    m.set_key(str(c.key));
    if (c.fingerprint) m.add_fingerprint();
    const str packet = m.encode();
    inputs.push_back(std::string(1, static_cast<char>(strlen(c.key))) + c.key + bytes_of(packet));
    sent.push_back(m);
  }
  // out: [length field agrees, fingerprint ok or absent, integrity ok or absent]
  std::vector<std::string> outputs;
  ASSERT_TRUE(python_peer::run(
      "import hmac, hashlib, zlib, struct\n"
      "k = data[1:1 + data[0]]; p = data[1 + data[0]:]\n"
      "n = struct.unpack('>H', p[2:4])[0]\n"
      "fp = p[-8:-6] == b'\\x80\\x28'\n"
      "ok_fp = (not fp) or (zlib.crc32(p[:-8]) ^ 0x5354554E).to_bytes(4, 'big') == p[-4:]\n"
      "end = len(p) - 8 if fp else len(p)\n"
      "c = bytearray(p[:end - 24]); c[2:4] = (end - 20).to_bytes(2, 'big')\n"
      "ok_mi = (not k) or (p[end-24:end-20] == b'\\x00\\x08\\x00\\x14' and\n"
      "        hmac.new(k, bytes(c), hashlib.sha1).digest() == p[end-20:end])\n"
      "out = bytes([len(p) - n == 20, ok_fp, ok_mi])\n",
      inputs, outputs));
  for (size_t i = 0; i < outputs.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(outputs[i], std::string("\x01\x01\x01", 3));
    stun_message back;
    ASSERT_TRUE(back.parse(sent[i].packet, cases[i].cookie));
    EXPECT_EQ(back.check_fingerprint(), cases[i].fingerprint);
    EXPECT_EQ(back.check_integrity(str(cases[i].key)), *cases[i].key != 0);
  }
}

TEST(StunMessage, BuildThenParseKeepsEveryWrittenSlot) {
  for (bool cookie : {true, false}) {
    SCOPED_TRACE(cookie ? "cookie" : "old framing");
    stun_message m(stun_binding_response, str(), cookie);
    int written = 0;
    for (const stun_attribute_row& row : stun_attribute_table) {
      if (row.slot == stun_message_integrity || row.slot == stun_fingerprint ||
          row.slot == stun_priority || row.slot == stun_ice_controlling)
        continue;
      // Lengths 1 to 8 cover every amount of padding.
      m.attribute(row.slot) = str::str_repeat(static_cast<char>('a' + row.slot), 1 + row.slot % 8);
      ++written;
    }
    m.attribute(stun_priority) = "not sent";
    m.attribute(stun_ice_controlling) = "not sent";
    m.set_key(str("secret"));
    m.add_fingerprint();
    const str packet = m.encode();
    stun_message back;
    ASSERT_TRUE(back.parse(packet, cookie));
    EXPECT_EQ(back.type, stun_binding_response);
    EXPECT_TRUE(back.transaction_id == m.transaction_id);
    EXPECT_EQ(back.transaction_id.length(), cookie ? 12 : 16);
    for (const stun_attribute_row& row : stun_attribute_table) {
      SCOPED_TRACE(row.name);
      if (row.slot == stun_use_candidate) {
        EXPECT_TRUE(back.attribute(row.slot) == str("use-candidate"));
      } else if (row.slot == stun_priority || row.slot == stun_ice_controlling) {
        EXPECT_TRUE(back.attribute(row.slot).empty());
      } else if (row.slot != stun_message_integrity && row.slot != stun_fingerprint) {
        EXPECT_TRUE(back.attribute(row.slot) == m.attribute(row.slot));
      }
    }
    EXPECT_TRUE(back.check_integrity(str("secret")));
    EXPECT_TRUE(back.check_fingerprint());
    EXPECT_GT(written, 20);
  }
}

TEST(StunMessage, EncodeLayout) {
  // Neither key nor fingerprint: the length field counts the attributes only;
  // a 5-byte value is padded with 3 zero bytes and its length still says 5.
  stun_message m(stun_binding_request, str("abcdefghijkl"), true);
  m.attribute(stun_username) = "abcde";
  m.encode();
  const str expected = hex("0001000c2112a4426162636465666768696a6b6c000600056162636465000000");
  EXPECT_TRUE(m.packet == expected);
  // USE-CANDIDATE goes out empty and last; 0x000F goes first.
  stun_message n(stun_binding_request, str("abcdefghijkl"), true);
  n.attribute(stun_use_candidate) = "1";
  n.attribute(stun_type_000f) = "x";
  n.attribute(stun_ice_controlled) = "12345678";
  EXPECT_TRUE(n.encode() ==
              hex("000100182112a4426162636465666768696a6b6c000f000178000000"
                  "802900083132333435363738"
                  "00250000"));
  // The trunk keep-alive: old framing, 16 random characters, no attributes.
  stun_message keep_alive(stun_binding_request, str(), false);
  const str ka = keep_alive.encode();
  EXPECT_EQ(ka.length(), 20);
  EXPECT_TRUE(ka.left(4) == hex("00010000"));
}

TEST(StunMessage, RandomTransactionIdsAreLowerCaseAndDigits) {
  for (bool cookie : {true, false}) {
    const stun_message m(stun_binding_request, str(), cookie);
    ASSERT_EQ(m.transaction_id.length(), cookie ? 12 : 16);
    for (int32_t i = 0; i < m.transaction_id.length(); ++i) {
      const unsigned char c = m.transaction_id.at(i);
      EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << c;
    }
  }
  EXPECT_FALSE(stun_message(1, str(), true).transaction_id ==
               stun_message(1, str(), true).transaction_id);
}

TEST(StunMessage, ParseRepeatsAndUnknownTypes) {
  // Two USERNAMEs (the second wins), 0x8022 and 0x0030 (both without a
  // slot: only the one below 0x8000 is listed), USE-CANDIDATE.
  const str packet = hex(
      "0001002c2112a442000102030405060708090a0b"
      "0006000161000000"
      "0006000262620000"
      "8022000178000000"
      "003000020000" "0000"
      "00250000"
      "0006000363636300");
  sip_log_capture log;
  stun_message m;
  ASSERT_TRUE(m.parse(packet, true));
  EXPECT_TRUE(log.has("STUN: Unknown message attribute type 32802"));
  EXPECT_TRUE(log.has("STUN: Unknown message attribute type 48"));
  EXPECT_EQ(log.count(), 2u);
  EXPECT_TRUE(m.attribute(stun_username) == str("ccc"));
  EXPECT_TRUE(m.unknown_types == hex("0030"));
  EXPECT_TRUE(m.attribute(stun_use_candidate) == str("use-candidate"));
  EXPECT_FALSE(m.check_integrity(str("x")));
  EXPECT_FALSE(m.check_fingerprint());
}

// The SIP port answer: an RFC 5389 request read in the old framing keeps the
// cookie in its 16-byte transaction ID, so the answer echoes it.
TEST(StunMessage, OldFramingAnswerEchoesCookie) {
  const str request = vector_packet(vectors[0]);
  stun_message in;
  ASSERT_TRUE(in.parse(request, false));
  EXPECT_TRUE(in.transaction_id == request.substr(4, 16));
  stun_message answer(stun_binding_response, in.transaction_id, false);
  answer.attribute(stun_mapped_address) = stun_address(1, hex("c0000201"), 5060);
  const str out = answer.encode();
  EXPECT_TRUE(out == hex("0101000c2112a442b7e7a701bc34d686fa87dfae00010008000113c4c0000201"));
  EXPECT_TRUE(stun_has_cookie(out));
}

TEST(StunMessage, AddressValues) {
  // The IPv4 response's XOR-MAPPED-ADDRESS: 192.0.2.1 port 32853.
  const uint32_t port = 32853 ^ 0x2112;
  EXPECT_TRUE(stun_address(1, u32_be_bytes(0xC0000201 ^ 0x2112A442), port) ==
              hex("0001a147e112a643"));
  EXPECT_TRUE(stun_address(2, str::str_repeat('\0', 16), 1) ==
              hex("0002000100000000000000000000000000000000"));
  EXPECT_TRUE(u32_be_bytes(0x01020304) == hex("01020304"));
  EXPECT_EQ(stun_message_type(str()), 0u);
  EXPECT_FALSE(stun_has_cookie(hex("000100002112a4")));
  EXPECT_FALSE(stun_has_cookie(hex("000100002112a443")));
}

// Garbage: every case must end in a clear result, never a crash or a read
// past the bytes.
TEST(StunMessage, GarbageIsRefused) {
  struct {
    const char* name;
    const char* hex;
    bool cookie;
    bool parses;
  } cases[] = {
      {"empty", "", true, false},
      {"three bytes", "000100", false, false},
      {"header cut", "000100002112a442000102", true, false},
      {"length field too large", "000100082112a442000102030405060708090a0b00060000", true, false},
      {"length field too small", "000100002112a442000102030405060708090a0b00060000", true, false},
      {"length field far too large", "0001ffff2112a442000102030405060708090a0b", true, false},
      {"attribute header cut", "000100022112a442000102030405060708090a0b0006", true, false},
      {"value runs past the end", "000100082112a442000102030405060708090a0b0006000561626364",
       true, false},
      {"last padding missing", "000100092112a442000102030405060708090a0b000600056162636465", true,
       true},
      {"padding not zero", "0001000c2112a442000102030405060708090a0b0006000561626364652020ff",
       true, true},
      {"old framing, short", "0001000000", false, false},
      {"old framing, empty header", "00010000000102030405060708090a0b0c0d0e0f", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sip_log_capture log;
    stun_message m;
    EXPECT_EQ(m.parse(hex(c.hex), c.cookie), c.parses);
    EXPECT_EQ(log.count(), c.parses ? 0u : 1u);  // one line where the fault is found
    EXPECT_FALSE(m.check_integrity(str("k")));
    EXPECT_FALSE(m.check_fingerprint());
    EXPECT_FALSE(m.check_ice_integrity(str("k"), str("k")));
    if (c.parses && m.packet.length() > 20) {
      EXPECT_TRUE(m.attribute(stun_username) == str("abcde"));
    }
  }
}

}  // namespace
