// SRTP and SRTCP against libsrtp2: each side protects packets the other
// unprotects, for both tag lengths, across a sequence-number roll-over and
// for SRTCP; the RFC 3711 key derivation vectors; garbage packets.
#include "server/media/srtp.h"

#include <gtest/gtest.h>
#include <srtp2/srtp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/encoding.h"

namespace {

std::string hex(const str& s) { return std::string(hex_encode(s, false).data(), hex_encode(s, false).length()); }
str unhex(const char* h) { return hex_decode(str(h)); }

const uint8_t master[30] = {0xe1, 0xf9, 0x7a, 0x0d, 0x3e, 0x01, 0x8b, 0xe0, 0xd6, 0x4f, 0xa3, 0x2c, 0x06, 0xde, 0x41,
                            0x39, 0x0e, 0xc6, 0x75, 0xad, 0x49, 0x8a, 0xfe, 0xeb, 0xb6, 0x96, 0x0b, 0x3a, 0xab, 0xe6};
const uint32_t ssrc_value = 0xcafebabe;
const uint8_t ssrc_bytes[4] = {0xca, 0xfe, 0xba, 0xbe};

str master_key() { return str(master, 16); }
str master_salt() { return str(master + 16, 14); }

struct library {
  library() { srtp_init(); }
};
const library libsrtp_ready;

// A libsrtp2 session for one direction.
struct peer_session {
  srtp_t session = nullptr;
  peer_session(bool outbound, bool short_tag) {
    srtp_policy_t policy;
    memset(&policy, 0, sizeof policy);
    if (short_tag)
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy.rtp);
    else
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
    policy.key = const_cast<uint8_t*>(master);
    policy.window_size = 1024;
    policy.next = nullptr;
    EXPECT_EQ(srtp_create(&session, &policy), srtp_err_status_ok);
  }
  ~peer_session() { srtp_dealloc(session); }
};

// An RTP packet: 12-byte header (version 2, payload type 0), optional CSRC
// and extension, payload of n bytes.
std::string rtp_packet(uint16_t sequence, uint32_t timestamp, int32_t n, bool extension = false) {
  std::string p(12, '\0');
  p[0] = static_cast<char>(extension ? 0x90 : 0x80);
  p[1] = 0;
  p[2] = static_cast<char>(sequence >> 8);
  p[3] = static_cast<char>(sequence);
  for (int i = 0; i < 4; i++) p[4 + i] = static_cast<char>(timestamp >> (24 - 8 * i));
  memcpy(&p[8], ssrc_bytes, 4);
  if (extension) p += std::string("\xbe\xde\x00\x01\x10\xaa\x00\x00", 8);
  for (int32_t i = 0; i < n; i++) p.push_back(static_cast<char>(sequence * 7 + i));
  return p;
}

size_t header_length(const std::string& p) {
  size_t h = 12 + 4 * (static_cast<uint8_t>(p[0]) & 15);
  if (static_cast<uint8_t>(p[0]) & 0x10) h += 4 + 4 * (static_cast<uint8_t>(p[h + 2]) << 8 | static_cast<uint8_t>(p[h + 3]));
  return h;
}

// Our send side: the payload encrypted in place, then the tag appended.
std::string protect(srtp_context& tx, std::string p, uint32_t index) {
  const size_t h = header_length(p);
  tx.protect_rtp(reinterpret_cast<uint8_t*>(&p[h]), static_cast<int32_t>(p.size() - h), index);
  uint8_t tag[20];
  tx.rtp_tag(reinterpret_cast<const uint8_t*>(p.data()), static_cast<int32_t>(p.size()), tx.roc, tag);
  return p + std::string(reinterpret_cast<char*>(tag), tx.tag_length);
}

// Our receive side: the roll-over trials, then the payload decrypted.
bool unprotect(srtp_context& rx, std::string& p) {
  if (p.size() < 12 + static_cast<size_t>(rx.tag_length)) return false;
  const size_t body = p.size() - rx.tag_length;
  const auto* bytes = reinterpret_cast<const uint8_t*>(p.data());
  bool found = false;
  for (int32_t delta : srtp_roc_trials)
    if ((found = rx.check_rtp_tag(bytes, static_cast<int32_t>(body), bytes + body, delta))) break;
  if (!found) return false;
  p.resize(body);
  const size_t h = header_length(p);
  if (h > p.size()) return false;
  rx.rtp_iv(static_cast<uint16_t>(static_cast<uint8_t>(p[2]) << 8 | static_cast<uint8_t>(p[3])));
  rx.crypt_rtp(reinterpret_cast<uint8_t*>(&p[h]), static_cast<int32_t>(p.size() - h),
               reinterpret_cast<const uint8_t*>(&p[8]));
  return true;
}

TEST(Srtp, KeyDerivationVectorsOfRfc3711) {
  srtp_context c;
  c.init(master_key(), master_salt(), str(ssrc_bytes, 4));
  EXPECT_TRUE(c.keyed);
  EXPECT_EQ(hex(c.rtp_cm.keys.session_key), "c61e7a93744f39ee10734afe3ff7a087");
  EXPECT_EQ(hex(c.rtp_cm.keys.session_salt.left(14)), "30cbbc08863d8c85d49db34a9ae1");
  EXPECT_EQ(hex(c.rtp_cm.keys.session_auth_key), "cebe321f6ff7716b6fd4ab49af256a156d38baa4");
  EXPECT_NE(hex(c.rtcp_cm.keys.session_key), hex(c.rtp_cm.keys.session_key));
  c.reset();
  EXPECT_FALSE(c.keyed);
  EXPECT_TRUE(c.rtp_cm.keys.session_auth_key.empty());
  EXPECT_TRUE(c.rtcp_cm.keys.cm.key.empty());
  EXPECT_EQ(c.ssrc.length(), 0);
}

class SrtpWithLibsrtp : public ::testing::TestWithParam<bool> {};  // short (32-bit) tag

TEST_P(SrtpWithLibsrtp, BothWaysAcrossTheRollOver) {
  const bool short_tag = GetParam();
  srtp_context tx, rx;
  tx.init(master_key(), master_salt(), str(ssrc_bytes, 4));
  tx.tag_length = short_tag ? 4 : 10;
  rx.init(master_key(), master_salt(), str("\0\0\0\0", 4));
  rx.tag_length = tx.tag_length;
  peer_session peer_in(false, short_tag), peer_out(true, short_tag);
  for (uint32_t index = 65530; index < 65550; index++) {
    SCOPED_TRACE(index);
    const uint16_t sequence = static_cast<uint16_t>(index);
    const std::string plain = rtp_packet(sequence, index * 160, 160 + index % 7, index % 3 == 0);
    // Ours to libsrtp2.
    std::string sealed = protect(tx, plain, index);
    ASSERT_EQ(sealed.size(), plain.size() + (short_tag ? 4 : 10));
    std::vector<char> buffer(sealed.begin(), sealed.end());
    buffer.resize(sealed.size() + 64);
    int length = static_cast<int>(sealed.size());
    ASSERT_EQ(srtp_unprotect(peer_in.session, buffer.data(), &length), srtp_err_status_ok);
    EXPECT_EQ(std::string(buffer.data(), length), plain);
    // libsrtp2 to ours.
    buffer.assign(plain.begin(), plain.end());
    buffer.resize(plain.size() + 64);
    length = static_cast<int>(plain.size());
    ASSERT_EQ(srtp_protect(peer_out.session, buffer.data(), &length), srtp_err_status_ok);
    std::string theirs(buffer.data(), length);
    EXPECT_EQ(theirs, sealed);  // the same keys and index make the same packet
    ASSERT_TRUE(unprotect(rx, theirs));
    EXPECT_EQ(theirs, plain);
    EXPECT_EQ(rx.roc, index >> 16);
  }
}

TEST_P(SrtpWithLibsrtp, SrtcpBothWaysWithEightyBitTags) {
  const bool short_tag = GetParam();
  srtp_context tx, rx;
  tx.init(master_key(), master_salt(), str(ssrc_bytes, 4));
  tx.tag_length = short_tag ? 4 : 10;
  rx.init(master_key(), master_salt(), str("\0\0\0\0", 4));
  rx.tag_length = tx.tag_length;
  EXPECT_EQ(tx.rtcp_tag_length(), 10);
  peer_session peer_in(false, short_tag), peer_out(true, short_tag);
  // A sender report with one report block and an SDES item.
  std::string plain("\x81\xc8\x00\x0c", 4);
  plain += std::string(reinterpret_cast<const char*>(ssrc_bytes), 4);
  for (int i = 0; i < 44; i++) plain.push_back(static_cast<char>(i * 5));
  for (uint32_t index = 0; index < 5; index++) {
    SCOPED_TRACE(index);
    // Ours: body encrypted, E-flag and index, tag.
    str packet(plain.data(), 8);
    packet += tx.protect_rtcp(str(plain.data() + 8, static_cast<int32_t>(plain.size() - 8)), index);
    uint8_t word[4] = {static_cast<uint8_t>(0x80 | index >> 24), static_cast<uint8_t>(index >> 16),
                       static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)};
    packet.append_bytes(word, 4);
    tx.add_rtcp_tag(packet);
    ASSERT_EQ(packet.length(), static_cast<int32_t>(plain.size()) + 4 + 10);
    std::vector<char> buffer(packet.data(), packet.data() + packet.length());
    buffer.resize(buffer.size() + 64);
    int length = packet.length();
    ASSERT_EQ(srtp_unprotect_rtcp(peer_in.session, buffer.data(), &length), srtp_err_status_ok);
    EXPECT_EQ(std::string(buffer.data(), length), plain);
    // libsrtp2's to ours.
    buffer.assign(plain.begin(), plain.end());
    buffer.resize(plain.size() + 64);
    length = static_cast<int>(plain.size());
    ASSERT_EQ(srtp_protect_rtcp(peer_out.session, buffer.data(), &length), srtp_err_status_ok);
    const str theirs(buffer.data(), length);
    ASSERT_TRUE(rx.check_rtcp_tag(theirs));
    const int32_t tail = theirs.length() - 10 - 4;
    const uint32_t their_index = (static_cast<uint32_t>(theirs.at(tail)) << 24 | theirs.at(tail + 1) << 16 |
                                  theirs.at(tail + 2) << 8 | theirs.at(tail + 3)) &
                                 0x7fffffff;
    const str body = rx.crypt_rtcp(theirs.substr(8, tail - 8), their_index, theirs.substr(4, 4));
    EXPECT_EQ(std::string(theirs.data(), 8) + std::string(body.data(), body.length()), plain);
  }
}

INSTANTIATE_TEST_SUITE_P(Tags, SrtpWithLibsrtp, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sha1_32" : "Sha1_80"; });

TEST(Srtp, RollOverTrials) {
  srtp_context tx, rx;
  tx.init(master_key(), master_salt(), str(ssrc_bytes, 4));
  rx.init(master_key(), master_salt(), str("\0\0\0\0", 4));
  tx.tag_length = rx.tag_length = 10;
  struct row {
    const char* name;
    uint32_t index;
    uint32_t rx_roc_before;
    bool accepted;
    uint32_t rx_roc_after;
  } rows[] = {
      {"same counter", 0x30005, 3, true, 3},
      {"sender wrapped", 0x40001, 3, true, 4},
      {"late packet before the wrap", 0x3fffe, 4, true, 3},
      {"two ahead", 0x50000, 3, true, 5},
      {"peer restarted", 0x00010, 7, true, 0},
      {"four ahead is not tried", 0x70000, 3, false, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    rx.roc = r.rx_roc_before;
    std::string p = protect(tx, rtp_packet(static_cast<uint16_t>(r.index), 1, 20), r.index);
    const std::string plain = rtp_packet(static_cast<uint16_t>(r.index), 1, 20);
    EXPECT_EQ(unprotect(rx, p), r.accepted);
    EXPECT_EQ(rx.roc, r.rx_roc_after);
    if (r.accepted) EXPECT_EQ(p, plain);
  }
}

TEST(Srtp, CryptIsItsOwnInverseAndEmptyUsesNoKeystream) {
  srtp_context c;
  c.init(master_key(), master_salt(), str(ssrc_bytes, 4));
  const str payload("forty bytes of payload for the round trip");
  c.rtp_iv(77);
  const str sealed = c.crypt_rtp(payload, str(ssrc_bytes, 4));
  EXPECT_NE(hex(sealed), hex(payload));
  c.rtp_iv(77);
  EXPECT_EQ(hex(c.crypt_rtp(sealed, str(ssrc_bytes, 4))), hex(payload));
  c.rtp_iv(78);
  uint8_t before[16];
  memcpy(before, c.rtp_cm.keys.cm.counter + 0, 16);
  EXPECT_TRUE(c.crypt_rtp(str(), str(ssrc_bytes, 4)).empty());
  EXPECT_EQ(memcmp(before + 8, c.rtp_cm.keys.cm.counter + 8, 8), 0);
  EXPECT_TRUE(c.protect_rtp(str(), 0x20001).empty());
  EXPECT_EQ(c.roc, 2u);
  // Without authentication there is no tag, and nothing matches one.
  c.tag_length = 0;
  EXPECT_TRUE(c.rtp_tag(payload).empty());
  EXPECT_FALSE(c.check_rtp_tag(payload, str(), 0));
}

// Damaged and foreign packets fail the tag checks and never crash.
TEST(Srtp, GarbagePackets) {
  srtp_context rx;
  rx.init(master_key(), master_salt(), str("\0\0\0\0", 4));
  rx.tag_length = 10;
  rx.mki_length = 4;
  std::mt19937 rng(3);
  for (int round = 0; round < 500; round++) {
    std::string g(rng() % 200, '\0');
    for (char& c : g) c = static_cast<char>(rng());
    std::string copy = g;
    EXPECT_FALSE(unprotect(rx, copy));
    EXPECT_FALSE(rx.check_rtcp_tag(str(g.data(), static_cast<int32_t>(g.size()))));
  }
  for (int32_t n : {0, 1, 11, 12, 13, 25, 26, 27}) {
    std::string g(static_cast<size_t>(n), 'x');
    EXPECT_FALSE(rx.check_rtcp_tag(str(g.data(), n)));
    EXPECT_FALSE(rx.check_rtp_tag(str(g.data(), n), str("short"), 0));
  }
  // A good packet with one bit flipped anywhere fails.
  srtp_context tx;
  tx.init(master_key(), master_salt(), str(ssrc_bytes, 4));
  tx.tag_length = 10;
  rx.mki_length = 0;
  const std::string good = protect(tx, rtp_packet(9, 9, 40), 9);
  for (size_t i = 0; i < good.size(); i += 7) {
    std::string bad = good;
    bad[i] ^= 0x20;
    EXPECT_FALSE(unprotect(rx, bad)) << i;
  }
  std::string fine = good;
  EXPECT_TRUE(unprotect(rx, fine));
}

}  // namespace
