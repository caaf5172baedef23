#include "server/core/media_stun.h"

#include <gtest/gtest.h>

#include "bus/media_tags.h"
#include "foundation/encoding.h"
#include "foundation/str_util.h"
#include "server/core/wrtc_dtls.h"
#include "server/sip/stun_message.h"
#include "tests/server/core/media_fixture.h"
#include "tests/support/log_capture.h"

namespace media_test {
namespace {

// The published short-term credentials sample (RFC 5769): the request's
// USERNAME "evtj:h6vY" names our fragment first.
const char* const local_password = "VOkJxbRl1RmTxUk/WvJxBt";
const char* const remote_password = "a-different-remote-pw";
const char* const sample_request =
    "000100582112a442b7e7a701bc34d686fa87dfae"
    "802200105354554e207465737420636c69656e74"
    "002400046e0001ff"
    "80290008932ff9b151263b36"
    "000600096576746a3a68367659202020"
    "000800149aeaa70cbfd8cb56781ef2b5b2d3f249c1b571a2"
    "80280004e57a3bcf";

class stun_checks : public media_fixture {
 protected:
  void SetUp() override {
    media_fixture::SetUp();
    saved_media_level_ = system_log.level[log_cat_media];
    system_log.level[log_cat_media] = 9;
    call_port& leg = make_leg(4, "ice-leg");
    ASSERT_TRUE(open_loopback(leg.rtp_socket4));
    ASSERT_TRUE(open_loopback(peer));
    leg.local_ice_ufrag = s("evtj");
    leg.ice_ufrag = s("h6vY");
    leg.local_ice_pwd = s(local_password);
    leg.ice_pwd = s(remote_password);
    leg.dtls_start_sent = false;
  }
  void TearDown() override {
    system_log.level[log_cat_media] = saved_media_level_;
    media_fixture::TearDown();
  }
  call_port& leg() { return *call_port_at(4); }
  stun_outcome check(const str& datagram) {
    return media_stun_check(leg(), leg().rtp_socket4, datagram, endpoint_of(peer), 77);
  }

  log_capture log;
  udp_socket peer;
  uint32_t saved_media_level_ = 0;
};

// The bytes of a literal, zero bytes included.
template <size_t n>
str bytes(const char (&text)[n]) {
  return str(text, static_cast<int32_t>(n - 1));
}

// A message of the type keyed with the password, ICE-CONTROLLED or
// ICE-CONTROLLING as asked; damage: 1 breaks the cookie, 2 the fingerprint.
str message(uint32_t type, const char* key, bool controlled, int damage = 0) {
  stun_message m(type, str(), true);
  m.attribute(stun_username) = s("evtj:h6vY");
  m.attribute(controlled ? stun_ice_controlled : stun_ice_controlling) = s("\x01\x02\x03\x04\x05\x06\x07\x08");
  m.set_key(s(key));
  m.add_fingerprint();
  str packet = m.encode();
  if (damage == 1) packet.set_at(5, 0x13);
  if (damage == 2) packet.set_at(packet.length() - 1, static_cast<char>(packet.at(packet.length() - 1) ^ 1));
  return packet;
}

const char* const failure_lines[] = {"Port 4: STUN binding has wrong cookie",
                                     "Port 4: STUN binding fingerprint failed",
                                     "Port 4: STUN binding integrity check failed"};

// Which messages are taken as valid: requests only with our own password,
// responses only with the peer's, never the other way round.
TEST_F(stun_checks, AcceptanceTable) {
  struct {
    const char* name;
    str datagram;
    bool answered;        // the peer gets the answer and our own check
    bool dtls_start;      // "dtlsstart" goes up and the leg's turn ends
    const char* logged;   // the failed-check line, or null
  } cases[] = {
      {"published request, local password", hex_decode(s(sample_request)), true, false, nullptr},
      {"request, local password", message(0x0001, local_password, true), true, false, nullptr},
      {"request, remote password", message(0x0001, remote_password, true), false, false,
       "Port 4: STUN binding integrity check failed"},
      {"response, remote password", message(0x0101, remote_password, true), false, true, nullptr},
      {"response, local password", message(0x0101, local_password, true), false, false,
       "Port 4: STUN binding integrity check failed"},
      {"error response, remote password", message(0x0111, remote_password, true), false, false,
       nullptr},
      {"indication", message(0x0011, local_password, true), false, false,
       "Port 4: STUN binding integrity check failed"},
      {"bad cookie and fingerprint", message(0x0001, local_password, true, 1), false, false,
       "Port 4: STUN binding has wrong cookie"},
      {"bad fingerprint", message(0x0001, local_password, true, 2), false, false,
       "Port 4: STUN binding fingerprint failed"},
      {"unsigned", message(0x0001, "", true), false, false,
       "Port 4: STUN binding integrity check failed"},
      {"seven bytes", bytes("\x00\x01\x00\x00\x21\x12\xa4"), false, false, nullptr},
      {"RTP", bytes("\x80\x00\x00\x01\x21\x12\xa4\x42\x00\x00\x00\x00"), false, false, nullptr},
      {"garbage after the header",
       bytes("\x00\x01\x00\x30\x21\x12\xa4\x42" "abcdefghijkl\x00\x06\xff\xff"), false, false,
       "Port 4: STUN binding fingerprint failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.reset();
    up_posts().clear();
    leg().dtls_start_sent = false;
    const stun_outcome outcome = check(c.datagram);
    EXPECT_EQ(outcome == stun_outcome::leg_done, c.dtls_start);
    EXPECT_EQ(up_posts().size(), c.dtls_start ? 1u : 0u);
    if (c.answered) {
      EXPECT_FALSE(receive_now(peer).empty());
      EXPECT_FALSE(receive_now(peer).empty());
    }
    EXPECT_TRUE(nothing_waiting(peer));
    for (const char* line : failure_lines)
      EXPECT_EQ(log.has(line), c.logged != nullptr && std::string(line) == c.logged) << line;
  }
}

// A leg without ICE credentials takes nothing as valid, not even a request
// keyed with the empty password.
TEST_F(stun_checks, NoPasswordNoAnswer) {
  leg().local_ice_pwd.clear();
  leg().ice_pwd.clear();
  for (uint32_t type : {0x0001u, 0x0101u}) {
    stun_message m(type, str(), true);
    m.attribute(stun_username) = s("x:y");
    m.add_fingerprint();
    EXPECT_EQ(check(m.encode()), stun_outcome::go_on);
  }
  EXPECT_TRUE(nothing_waiting(peer));
  EXPECT_TRUE(up_posts().empty());
}

TEST_F(stun_checks, AnswerAndOwnCheck) {
  for (bool controlled : {true, false}) {
    SCOPED_TRACE(controlled ? "peer controlled" : "peer controlling");
    const str request = message(0x0001, local_password, controlled);
    stun_message sent;
    ASSERT_TRUE(sent.parse(request, true));
    EXPECT_EQ(check(request), stun_outcome::go_on);

    stun_message answer;
    ASSERT_TRUE(answer.parse(receive_now(peer), true));
    EXPECT_EQ(answer.type, 0x0101u);
    EXPECT_TRUE(answer.transaction_id == sent.transaction_id);
    EXPECT_TRUE(answer.check_integrity(s(local_password)));
    EXPECT_TRUE(answer.check_fingerprint());
    EXPECT_EQ(t(answer.attribute(stun_username)), "evtj:h6vY");
    EXPECT_EQ(t(answer.attribute(stun_ice_controlled)), "12345678");
    // Family 1, port and address XOR the cookie, computed here by hand.
    const int port = peer.local_port() ^ 0x2112;
    const std::string expected = std::string("\x00\x01", 2) + char(port >> 8) + char(port & 0xff) +
                                 char(127 ^ 0x21) + char(0 ^ 0x12) + char(0 ^ 0xa4) + char(1 ^ 0x42);
    EXPECT_EQ(t(answer.attribute(stun_xor_mapped_address)), expected);

    stun_message own;
    ASSERT_TRUE(own.parse(receive_now(peer), true));
    EXPECT_EQ(own.type, 0x0001u);
    EXPECT_EQ(own.transaction_id.length(), 12);
    EXPECT_FALSE(own.transaction_id == sent.transaction_id);
    EXPECT_EQ(t(own.attribute(stun_username)), "h6vY:evtj");
    EXPECT_TRUE(own.check_integrity(s(remote_password)));
    EXPECT_FALSE(own.check_integrity(s(local_password)));
    EXPECT_TRUE(own.check_fingerprint());
    EXPECT_EQ(own.attribute(stun_use_candidate).empty(), !controlled);
  }
}

// The published IPv4 and IPv6 responses' XOR-MAPPED-ADDRESS values.
TEST_F(stun_checks, XorMappedAddressVectors) {
  const str id = hex_decode(s("b7e7a701bc34d686fa87dfae"));
  EXPECT_EQ(t(hex_encode(xor_mapped_address(ip_endpoint(address_of("192.0.2.1"), 32853), id), false)),
            "0001a147e112a643");
  EXPECT_EQ(t(hex_encode(xor_mapped_address(
                ip_endpoint(address_of("2001:db8:1234:5678:11:2233:4455:6677"), 32853), id), false)),
            "0002a1470113a9faa5d3f179bc25f4b5bed2b9d9");
}

TEST_F(stun_checks, DestinationLearnedOrRestored) {
  // No destination yet: the request's source becomes the leg's.
  EXPECT_EQ(check(message(0x0001, local_password, true)), stun_outcome::go_on);
  EXPECT_FALSE(leg().rtp_socket4.destination != endpoint_of(peer));
  EXPECT_FALSE(leg().rtp_dest != endpoint_of(peer));
  receive_now(peer);
  receive_now(peer);
  // A destination already set: back there after the two sends.
  const ip_endpoint old(address_of("127.0.0.1"), 9);
  leg().rtp_socket4.set_destination(old);
  udp_socket other;
  ASSERT_TRUE(open_loopback(other));
  EXPECT_EQ(media_stun_check(leg(), leg().rtp_socket4, message(0x0001, local_password, true),
                             endpoint_of(other), 1),
            stun_outcome::go_on);
  EXPECT_FALSE(receive_now(other).empty());
  EXPECT_FALSE(leg().rtp_socket4.destination != old);
  EXPECT_FALSE(leg().rtp_dest != endpoint_of(peer));
}

TEST_F(stun_checks, DtlsStartOnce) {
  const str response = message(0x0101, remote_password, true);
  EXPECT_EQ(check(response), stun_outcome::leg_done);
  EXPECT_EQ(check(response), stun_outcome::go_on);
  ASSERT_EQ(up_posts().size(), 1u);
  parsed_message m = parse_message(from_std(up_posts()[0]));
  EXPECT_EQ(m.kind, media_kind::wrtc_dtls);
  ASSERT_EQ(m.fields.size(), 3u);
  EXPECT_EQ(m.fields[0], (std::pair<int32_t, std::string>{19, "ice-leg"}));
  EXPECT_EQ(m.fields[1], (std::pair<int32_t, std::string>{74, "dtlsstart"}));
  EXPECT_EQ(m.fields[2], (std::pair<int32_t, std::string>{73, ""}));
  EXPECT_TRUE(leg().dtls_start_sent);
}

// The source of a binding request or response that passed the checks is
// the leg's ICE-checked source, the only one whose DTLS goes up; a failed
// check does not move it.
TEST_F(stun_checks, CheckedSourceIsKept) {
  udp_socket other;
  ASSERT_TRUE(open_loopback(other));
  EXPECT_EQ(media_stun_check(leg(), leg().rtp_socket4, message(0x0001, remote_password, true),
                             endpoint_of(other), 1),
            stun_outcome::go_on);
  EXPECT_TRUE(leg().ice_source.empty());
  EXPECT_EQ(check(message(0x0001, local_password, true)), stun_outcome::go_on);
  EXPECT_FALSE(leg().ice_source != endpoint_of(peer));
  EXPECT_EQ(media_stun_check(leg(), leg().rtp_socket4, message(0x0101, local_password, true),
                             endpoint_of(other), 1),
            stun_outcome::go_on);
  EXPECT_FALSE(leg().ice_source != endpoint_of(peer));
  EXPECT_EQ(media_stun_check(leg(), leg().rtp_socket4, message(0x0101, remote_password, true),
                             endpoint_of(other), 1),
            stun_outcome::leg_done);
  EXPECT_FALSE(leg().ice_source != endpoint_of(other));
}

// Kind 26 "reset" marks the leg: the next binding response asks for no
// handshake; new ICE credentials of the browser (the media state reset)
// let the next one ask again.
TEST_F(stun_checks, ResetStopsTheHandshakeRequestUntilNewCredentials) {
  soap_wrtc_dtls_output(soap_tlv(media_tag::call_id, s("ice-leg")) + soap_tlv(media_tag::dtls_action, s("reset")) +
                        soap_tlv(media_tag::dtls_data, str()));
  const str response = message(0x0101, remote_password, true);
  EXPECT_EQ(check(response), stun_outcome::go_on);
  EXPECT_TRUE(up_posts().empty());
  leg().reset_rtp_stream();
  EXPECT_FALSE(leg().dtls_start_sent);
  EXPECT_TRUE(leg().ice_source.empty());
  EXPECT_EQ(check(response), stun_outcome::leg_done);
  EXPECT_EQ(up_posts().size(), 1u);
}

// Whatever arrives on the RTP port, the check neither crashes nor answers
// what it cannot verify.
TEST_F(stun_checks, GarbageIsNeverAnswered) {
  const str good = message(0x0001, local_password, true);
  for (int i = 0; i < 2000; ++i) {
    str datagram = random_bytes(static_cast<int>(random_range(0, 120)));
    if (i % 2 == 0 && datagram.length() > 8) {
      // Keep a plausible header so the parser is reached.
      datagram = good.left(8) + datagram.substr_from(8);
    }
    check(datagram);
  }
  EXPECT_TRUE(nothing_waiting(peer));
  EXPECT_TRUE(up_posts().empty());
}

}  // namespace
}  // namespace media_test
