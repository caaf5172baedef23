// RTCP of a call leg: the reception statistics of the report block, the
// packets the leg builds, what it takes from the peer's compound packets
// (sender check, SRTCP, SR and XR) and its SRTCP against libsrtp2.
#include "server/media/rtcp.h"

#include <gtest/gtest.h>
#include <srtp2/srtp.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/log.h"
#include "server/media/rtcp_stats.h"
#include "server/standin_observer_standin.h"
#include "tests/server/media/media_port_fixture.h"
#include "tests/support/log_capture.h"

namespace media_port_test {
namespace {

const uint8_t master[30] = {0xe1, 0xf9, 0x7a, 0x0d, 0x3e, 0x01, 0x8b, 0xe0, 0xd6, 0x4f, 0xa3, 0x2c, 0x06, 0xde, 0x41,
                            0x39, 0x0e, 0xc6, 0x75, 0xad, 0x49, 0x8a, 0xfe, 0xeb, 0xb6, 0x96, 0x0b, 0x3a, 0xab, 0xe6};

const unsigned char* u(const str& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
uint32_t be32(const str& s, int32_t at) { return read_be32(u(s) + at); }
str bytes(std::initializer_list<int> list) {
  str out;
  for (int b : list) out.append_char(static_cast<char>(b));
  return out;
}
str be(uint32_t v) {
  unsigned char b[4];
  write_be32(b, v);
  return str(b, 4);
}

// ---- reception statistics ----

struct loss_case {
  const char* name;
  std::vector<int> sequence;  // sequence numbers in arrival order
  uint32_t expected;
  int32_t lost;
  int fraction;
};

TEST(rtcp_reception_stats, LossFromSequenceNumbers) {
  std::vector<int> three_of_hundred;
  for (int i = 0; i < 100; i++)
    if (i != 10 && i != 50 && i != 90) three_of_hundred.push_back(1000 + i);
  std::vector<int> wrap;
  for (int i = 0; i < 20; i++) wrap.push_back((65530 + i) & 0xFFFF);
  const loss_case cases[] = {
      {"three of a hundred", three_of_hundred, 100, 3, 7},
      {"across the wrap", wrap, 20, 0, 0},
      {"duplicates count as received", {5, 6, 6, 7, 8}, 4, -1, 0},
      {"late packet fills the gap", {5, 7, 6, 8}, 4, 0, 0},
      {"one packet", {42}, 1, 0, 0},
      {"half lost", {0, 2, 4, 6}, 7, 3, 109},
      // A jump beyond the dropout limit is a restart only once the next
      // number follows on; the lone far packet is not counted.
      {"restart after a jump", {1, 2, 3, 40000, 40001, 40002}, 2, 0, 0},
      {"lone far packet ignored", {1, 2, 30000, 3, 4}, 4, 0, 0},
  };
  for (const loss_case& c : cases) {
    rtcp_reception r;
    for (int seq : c.sequence) r.add(static_cast<uint16_t>(seq), 0, 0, false);
    EXPECT_EQ(r.expected(), c.expected) << c.name;
    EXPECT_EQ(r.cumulative_lost(), c.lost) << c.name;
    EXPECT_EQ(r.take_fraction_lost(), c.fraction) << c.name;
  }
}

TEST(rtcp_reception_stats, FractionIsPerIntervalAndCumulativeStays) {
  rtcp_reception r;
  uint16_t seq = 100;
  for (int i = 0; i < 100; i++, seq++)
    if (i % 33 != 5) r.add(seq, 0, 0, false);  // 3 of 100 missing
  EXPECT_EQ(r.take_fraction_lost(), 7);
  EXPECT_EQ(r.cumulative_lost(), 3);
  for (int i = 0; i < 100; i++, seq++) r.add(seq, 0, 0, false);
  EXPECT_EQ(r.take_fraction_lost(), 0);
  EXPECT_EQ(r.cumulative_lost(), 3);
  EXPECT_EQ(r.take_fraction_lost(), 0);  // an interval without packets
  EXPECT_EQ(r.extended_max(), 299u);
}

TEST(rtcp_reception_stats, CumulativeLossClampsToTwentyFourBits) {
  rtcp_reception r;
  r.add(0, 0, 0, false);
  r.cycles = 0x10000 * 200;  // as if 200 wraps went by with nothing received
  EXPECT_EQ(r.cumulative_lost(), 0x7FFFFF);
}

TEST(rtcp_reception_stats, JitterInTimestampUnits) {
  // Packets every 160 time-stamp units; every other one 80 units late.
  rtcp_reception r;
  for (int i = 0; i < 400; i++)
    r.add(static_cast<uint16_t>(i), static_cast<uint32_t>(i * 160), static_cast<uint32_t>(i * 160 + (i % 2) * 80),
          true);
  EXPECT_GE(r.jitter_units(), 75u);
  EXPECT_LE(r.jitter_units(), 80u);
  // Steady arrival: no jitter; packets without a jitter sample leave it alone.
  rtcp_reception steady;
  for (int i = 0; i < 50; i++) steady.add(static_cast<uint16_t>(i), i * 160u, 7777u + i * 160u, true);
  steady.add(50, 0, 0, false);
  EXPECT_EQ(steady.jitter_units(), 0u);
}

// ---- packets the leg builds ----

TEST(rtcp_packets, GetRtcpPacketPadsAndFillsTheLength) {
  EXPECT_TRUE(get_rtcp_packet(str()).empty());
  const str thirteen = get_rtcp_packet(bytes({0x81, 203, 0, 0, 1, 2, 3, 4, 5, 'a', 'b', 'c', 'd'}));
  ASSERT_EQ(thirteen.length(), 16);
  EXPECT_EQ(thirteen.at(0), 0xA1);  // padding bit
  EXPECT_EQ(read_be16(u(thirteen) + 2), 3);
  EXPECT_EQ(thirteen.at(13), 0);
  EXPECT_EQ(thirteen.at(15), 3);
  const str eight = get_rtcp_packet(bytes({0x81, 200, 9, 9, 1, 2, 3, 4}));
  EXPECT_EQ(eight.length(), 8);
  EXPECT_EQ(eight.at(0), 0x81);
  EXPECT_EQ(read_be16(u(eight) + 2), 1);
}

TEST(rtcp_packets, SdesLengthsAndCuts) {
  const str ssrc = be(0x01020304);
  const str five_six = rtcp_sdes(ssrc, str("abcde"), str("agent6"));
  EXPECT_EQ(five_six.length(), 24);
  EXPECT_EQ(five_six.at(8), 1);
  EXPECT_EQ(five_six.at(9), 5);
  EXPECT_EQ(five_six.at(15), 6);
  EXPECT_EQ(five_six.at(16), 6);
  EXPECT_EQ(five_six.at(23), 0);
  const str five_seven = rtcp_sdes(ssrc, str("abcde"), str("agent77"));
  EXPECT_EQ(five_seven.length(), 28);
  // A name set by the control side ends in a NUL that must not reach the wire.
  const str with_nul = rtcp_sdes(ssrc, str("abcde") + str("\0", 1), str("agent6"));
  EXPECT_EQ(with_nul, five_six);
  // Items longer than one length byte can say are cut at 255.
  std::string long_name(300, 'n');
  const str cut = rtcp_sdes(ssrc, str(long_name.c_str()), str("t"));
  EXPECT_EQ(cut.at(9), 255);
  EXPECT_EQ(cut.at(10 + 255), 6);
  EXPECT_EQ(cut.length() % 4, 0);
  const str bye = rtcp_bye(ssrc, str(long_name.c_str()));
  EXPECT_EQ(bye.at(8), 255);
  EXPECT_EQ(bye.length(), 264);
}

// ---- the leg ----

// A leg with RTCP sockets and a peer's RTCP socket as its destination.
class rtcp_leg : public media_port_fixture {
 protected:
  void SetUp() override {
    media_port_fixture::SetUp();
    srtp_init();
    saved_media_level = system_log.level[log_cat_media];
    standin_observer = &observe;
    seen().clear();
  }
  void TearDown() override {
    standin_observer = nullptr;
    system_log.level[log_cat_media] = saved_media_level;
    media_port_fixture::TearDown();
  }
  static std::vector<std::vector<str>>& seen() {
    static std::vector<std::vector<str>> calls;
    return calls;
  }
  static void observe(const char* name, const std::vector<str>& arguments) {
    seen().push_back(arguments);
    seen().back().insert(seen().back().begin(), str(name));
  }

  call_port& rtcp_port(int32_t index) {
    call_port& leg = make_leg(index, phone);
    if (!peer.is_open()) {
      EXPECT_TRUE(peer.open(0, loopback(), true));
    }
    EXPECT_TRUE(leg.rtcp_socket4.open(0, loopback(), true));
    leg.rtcp_rx.reset();
    leg.xr_stats.reset();
    leg.remote_ssrc = be(remote);
    leg.rtcp_destination = endpoint_of(peer);
    leg.rtcp_source.clear();
    leg.rtp_source.clear();
    leg.sdp_rtcp_dest.clear();
    leg.sdp_rtp_dest.clear();  // make_leg pointed the SDP at the phone's loopback address
    leg.local_rtcp_endpoint = endpoint_of(leg.rtcp_socket4);
    leg.rtcp_lsr = str();
    leg.rtcp_sr_time = 0;
    leg.xr_remote_metrics = str();
    leg.t38_dest.clear();
    leg.other_media.clear();
    leg.srtcp_tx_index = 0;
    leg.rtcp_cname = str("leg@pbx");
    leg.rtcp_bye_pending = false;
    leg.clear_srtp();
    return leg;
  }
  // The peer's SR about the leg's stream, with one report block naming
  // `about` (LSR, DLSR), then SDES and an XR with a VoIP metrics block.
  static str peer_compound(uint32_t from, uint32_t about, uint32_t lsr, uint32_t dlsr) {
    str sr = bytes({0x81, 200, 0, 12}) + be(from) + be(0xE0000001) + be(0x23456789) + be(160) + be(10) + be(1600);
    sr += be(about) + be(0) + be(0) + be(77) + be(lsr) + be(dlsr);
    str sdes = rtcp_sdes(be(from), str("peer"), str("tool"));
    str xr = bytes({0x80, 207, 0, 10}) + be(from);
    xr += bytes({7, 0, 0, 8}) + be(0x01020304);  // VoIP metrics: 36 bytes
    for (int i = 0; i < 28; i++) xr.append_char(static_cast<char>(i));
    return sr + get_rtcp_packet(sdes) + xr;
  }
  void feed(call_port& leg, const str& packet, const ip_endpoint& from) { leg.on_rtcp(packet, from, 123456789); }
  ip_endpoint other_address() const { return ip_endpoint(address_of("127.0.0.2"), endpoint_of(peer).port); }

  udp_socket phone, peer;
  uint32_t remote = 0xAABBCCDD;
  uint32_t saved_media_level = 0;
};

TEST_F(rtcp_leg, CompoundFromThePeerUpdatesTheLeg) {
  call_port& leg = rtcp_port(60);
  leg.rtp_source = endpoint_of(peer);
  feed(leg, peer_compound(remote, 0x11111111, 0, 0), endpoint_of(peer));
  EXPECT_EQ(leg.rtcp_lsr, be(0x00012345));  // middle bits of 0xE0000001:23456789
  EXPECT_NE(leg.rtcp_sr_time, 0u);
  EXPECT_EQ(leg.xr_remote_metrics.length(), 36);
  EXPECT_EQ(leg.last_media_time, 123456789u);
  EXPECT_EQ(leg.xr_stats.rtt_samples, 0);  // the block was about another SSRC

  // Another SSRC: only the time and the addressing change.
  call_port& other = rtcp_port(61);
  other.rtp_source = endpoint_of(peer);
  other.rtcp_destination.clear();
  feed(other, peer_compound(0x12345678, 0, 0, 0), endpoint_of(peer));
  EXPECT_TRUE(other.rtcp_lsr.empty());
  EXPECT_TRUE(other.xr_remote_metrics.empty());
  EXPECT_EQ(other.last_media_time, 123456789u);
  EXPECT_FALSE(other.rtcp_source != endpoint_of(peer));
  EXPECT_FALSE(other.rtcp_destination != endpoint_of(peer));
}

TEST_F(rtcp_leg, RoundTripFromTheReportBlockAboutTheLeg) {
  call_port& leg = rtcp_port(60);
  leg.rtp_source = endpoint_of(peer);
  const uint64_t before = now_ms();
  const uint32_t lsr = ntp_middle_bits(before) - 65536 * 3;  // sent 3 s ago
  const uint32_t dlsr = 65536 * 2;                          // held 2 s
  feed(leg, peer_compound(remote, be32(leg.local_ssrc, 0), lsr, dlsr), endpoint_of(peer));
  ASSERT_EQ(leg.xr_stats.rtt_samples, 1);
  const int32_t rtt = leg.xr_stats.rtt;
  EXPECT_GE(rtt, 65536 - 100);  // one second, give or take the clock's steps
  EXPECT_LE(rtt, 65536 + 65536 / 10);
  EXPECT_EQ(leg.rtcp_remote_jitter, 77);
}

struct sender_case {
  const char* name;
  bool rtp_source_set, sdp_set, from_other_address;
  bool accepted;
};

TEST_F(rtcp_leg, LatchesOnlyFromKnownAddresses) {
  const sender_case cases[] = {
      {"nothing known", false, false, false, false},
      {"accepted RTP source", true, false, false, true},
      {"SDP's address", false, true, false, true},
      {"stranger while RTP source known", true, false, true, false},
      {"stranger while SDP known", false, true, true, false},
  };
  for (const sender_case& c : cases) {
    call_port& leg = rtcp_port(60);
    leg.last_media_time = 0;
    leg.rtcp_destination = ip_endpoint(loopback(), 9);
    if (c.rtp_source_set) leg.rtp_source = ip_endpoint(loopback(), 4000);
    if (c.sdp_set) leg.sdp_rtcp_dest = ip_endpoint(loopback(), 4001);
    const ip_endpoint from = c.from_other_address ? other_address() : endpoint_of(peer);
    feed(leg, peer_compound(remote, 0, 0, 0), from);
    EXPECT_EQ(!leg.rtcp_lsr.empty(), c.accepted) << c.name;
    EXPECT_EQ(leg.last_media_time != 0, c.accepted) << c.name;
    EXPECT_EQ(!leg.rtcp_source.empty(), c.accepted) << c.name;
    EXPECT_EQ(!(leg.rtcp_destination != ip_endpoint(loopback(), 9)), !c.accepted) << c.name;
  }
}

TEST_F(rtcp_leg, SourceFollowsThePortAndSymmetryDecidesTheDestination) {
  call_port& leg = rtcp_port(60);
  leg.rtp_source = endpoint_of(peer);
  feed(leg, peer_compound(remote, 0, 0, 0), endpoint_of(peer));
  const ip_endpoint moved(loopback(), endpoint_of(peer).port + 2);
  feed(leg, peer_compound(remote, 0, 0, 0), moved);
  EXPECT_FALSE(leg.rtcp_source != moved);
  EXPECT_FALSE(leg.rtcp_destination != moved);

  call_port& fixed = rtcp_port(61);
  fixed.symmetrical_rtp = false;
  fixed.rtp_source = endpoint_of(peer);
  fixed.rtcp_destination = ip_endpoint(loopback(), 9);
  feed(fixed, peer_compound(remote, 0, 0, 0), moved);
  EXPECT_FALSE(fixed.rtcp_source != moved);
  EXPECT_FALSE(fixed.rtcp_destination != ip_endpoint(loopback(), 9));
}

TEST_F(rtcp_leg, WalksStopAtTheEndOfTheDatagram) {
  call_port& leg = rtcp_port(60);
  leg.rtp_source = endpoint_of(peer);
  // An SR whose length field points far beyond the datagram, cut short.
  str sr = bytes({0x81, 200, 0x40, 0}) + be(remote) + be(0xE0000001) + be(0x23456789);
  feed(leg, sr, endpoint_of(peer));
  EXPECT_TRUE(leg.rtcp_lsr.empty());  // too short to hold its sender information
  sr += be(1) + be(2) + be(3) + bytes({1, 2, 3});  // 31 bytes: the fields are there
  feed(leg, sr, endpoint_of(peer));
  EXPECT_EQ(leg.rtcp_lsr, be(0x00012345));
  // An XR whose block claims more than is there: stored as far as it goes.
  str xr = bytes({0x80, 207, 0, 9}) + be(remote) + bytes({7, 0, 0, 200, 1, 2});
  feed(leg, xr, endpoint_of(peer));
  EXPECT_EQ(leg.xr_remote_metrics, bytes({7, 0, 0, 200, 1, 2}));
  // Runt and empty datagrams change nothing but the time.
  for (const str& runt : {str(), bytes({0x81}), bytes({0x81, 200, 0, 1, 0xAA})}) feed(leg, runt, endpoint_of(peer));
}

// ---- what the leg sends ----

TEST_F(rtcp_leg, NoReportBeforeRtpOrWhileOtherStreamsRun) {
  call_port& leg = rtcp_port(60);
  leg.remote_ssrc = str();
  send_rtcp_sr(leg);
  EXPECT_TRUE(receive_within(peer, 30).empty());
  leg.remote_ssrc = be(remote);
  leg.t38_dest = ip_endpoint(loopback(), 7000);
  send_rtcp_sr(leg);
  EXPECT_TRUE(receive_within(peer, 30).empty());
  leg.t38_dest.clear();
  send_rtcp_sr(leg);
  EXPECT_FALSE(receive_within(peer).empty());
}

TEST_F(rtcp_leg, ReportCarriesLossJitterAndDelaySinceLastSr) {
  call_port& leg = rtcp_port(60);
  leg.tx_timestamp = 0x01020304;
  leg.tx_packets = 50;
  leg.tx_octets = 8000;
  for (int i = 0; i < 100; i++)
    if (i != 3 && i != 30 && i != 60) leg.rtcp_rx.add(static_cast<uint16_t>(500 + i), i * 160u, i * 160u, true);
  const uint64_t now = 1700000000123ull;
  str sr = rtcp_sender_report(leg, now);
  ASSERT_EQ(sr.length(), 52);
  EXPECT_EQ(sr.left(2), bytes({0x81, 200}));
  EXPECT_EQ(sr.substr(4, 4), leg.local_ssrc);
  EXPECT_EQ(be32(sr, 8), static_cast<uint32_t>(1700000000ull + 2208988800ull));
  EXPECT_EQ(be32(sr, 12), 123u * 4294967u);
  EXPECT_EQ(be32(sr, 16), 0x01020304u);
  EXPECT_EQ(be32(sr, 20), 50u);
  EXPECT_EQ(be32(sr, 24), 8000u);
  EXPECT_EQ(sr.substr(28, 4), be(remote));
  EXPECT_EQ(sr.at(32), 7);         // 3 * 256 / 100
  EXPECT_EQ(be32(sr, 32) & 0xFFFFFF, 3u);
  EXPECT_EQ(be32(sr, 36), 599u);   // extended highest sequence number
  EXPECT_EQ(be32(sr, 40), 0u);     // steady arrival
  EXPECT_EQ(be32(sr, 44), 0u);     // no SR from the peer yet: LSR and DLSR zero
  EXPECT_EQ(be32(sr, 48), 0u);
  leg.rtcp_lsr = be(0x12345678);
  leg.rtcp_sr_time = now - 1500;
  sr = rtcp_sender_report(leg, now);
  EXPECT_EQ(sr.at(32), 0);  // nothing lost since the last report
  EXPECT_EQ(be32(sr, 44), 0x12345678u);
  EXPECT_EQ(be32(sr, 48), 98304u);
}

// A libsrtp2 session with the test's master key for SRTCP.
struct libsrtp_session {
  srtp_t session = nullptr;
  explicit libsrtp_session(bool outbound) {
    srtp_policy_t policy;
    std::memset(&policy, 0, sizeof policy);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
    policy.key = const_cast<uint8_t*>(master);
    policy.window_size = 128;
    EXPECT_EQ(srtp_create(&session, &policy), srtp_err_status_ok);
  }
  ~libsrtp_session() { srtp_dealloc(session); }
};

TEST_F(rtcp_leg, SrtcpReportsUnprotectWithLibsrtp) {
  call_port& leg = rtcp_port(60);
  leg.srtp_tx_key = str(master, 30);
  libsrtp_session theirs(false);
  for (uint32_t n = 0; n < 3; n++) {
    send_rtcp_sr(leg);
    const str wire = receive_within(peer);
    ASSERT_FALSE(wire.empty());
    // The index word in front of the 10-byte tag: E bit and index n.
    EXPECT_EQ(be32(wire, wire.length() - 14), 0x80000000u | n);
    std::vector<uint8_t> buffer(u(wire), u(wire) + wire.length());
    buffer.resize(buffer.size() + 64);
    int length = wire.length();
    ASSERT_EQ(srtp_unprotect_rtcp(theirs.session, buffer.data(), &length), srtp_err_status_ok) << n;
    const str plain(buffer.data(), length);
    EXPECT_EQ(plain.left(2), bytes({0x81, 200}));
    EXPECT_EQ(plain.substr(52, 2), bytes({0x81, 202}));
    EXPECT_EQ(plain.substr(56, 4), leg.local_ssrc);
  }
  // The BYE goes the same way, once per period of sending.
  leg.rtcp_bye_pending = true;
  leg.send_rtcp_bye(str("Disconnect Call"));
  leg.send_rtcp_bye(str("Disconnect Call"));
  const str bye = receive_within(peer);
  ASSERT_FALSE(bye.empty());
  EXPECT_TRUE(receive_within(peer, 30).empty());
  std::vector<uint8_t> buffer(u(bye), u(bye) + bye.length());
  int length = bye.length();
  ASSERT_EQ(srtp_unprotect_rtcp(theirs.session, buffer.data(), &length), srtp_err_status_ok);
  const str plain(buffer.data(), length);
  EXPECT_EQ(plain.left(2), bytes({0x81, 203}));
  EXPECT_EQ(plain.at(8), 15);
  EXPECT_EQ(plain.substr(9, 15), str("Disconnect Call"));
}

TEST_F(rtcp_leg, SrtcpFromLibsrtpIsTakenAndForgeriesAreNot) {
  system_log.level[log_cat_media] = 9;
  log_capture log(9);
  call_port& leg = rtcp_port(60);
  leg.srtp_rx_key = str(master, 30);
  leg.rtp_source = endpoint_of(peer);
  libsrtp_session theirs(true);
  const str plain = peer_compound(remote, 0, 0, 0);
  std::vector<uint8_t> buffer(u(plain), u(plain) + plain.length());
  buffer.resize(buffer.size() + 64);
  int length = plain.length();
  ASSERT_EQ(srtp_protect_rtcp(theirs.session, buffer.data(), &length), srtp_err_status_ok);
  const str wire(buffer.data(), length);

  // A forged tag: dropped, logged, and the sender is not latched.
  str forged = wire;
  forged.writable_data()[forged.length() - 1] ^= 1;
  feed(leg, forged, endpoint_of(peer));
  EXPECT_TRUE(leg.rtcp_source.empty());
  EXPECT_TRUE(leg.rtcp_lsr.empty());
  EXPECT_TRUE(log.has("Port 60: Discard SRTCP packet from " + to_std(endpoint_of(peer).to_string()) +
                      " with wrong MAC"));

  feed(leg, wire, endpoint_of(peer));
  EXPECT_EQ(leg.rtcp_lsr, be(0x00012345));
  EXPECT_EQ(leg.xr_remote_metrics.length(), 36);

  // E bit clear: taken after the tag check with its trailer cut off.
  call_port& clear_leg = rtcp_port(61);
  clear_leg.srtp_rx_key = str(master, 30);
  clear_leg.rekey_srtp_rx();
  clear_leg.rtp_source = endpoint_of(peer);
  str unencrypted = plain + be(5);
  clear_leg.srtp_rx.add_rtcp_tag(unencrypted);
  str taken;
  ASSERT_TRUE(srtcp_unprotect(clear_leg.srtp_rx, unencrypted, taken));
  EXPECT_EQ(taken, plain);
  feed(clear_leg, unencrypted, endpoint_of(peer));
  EXPECT_EQ(clear_leg.rtcp_lsr, be(0x00012345));
}

}  // namespace
}  // namespace media_port_test
