// Two connected legs over real loopback sockets: what one phone sends
// reaches the other under the other leg's own SSRC, sequence numbers and
// time stamps, both ways; foreign streams and unauthenticated datagrams do
// not take over a leg's media.
#include <gtest/gtest.h>

#include "foundation/clock.h"
#include "server/media/comfort_noise.h"
#include "server/media/rtp_clock.h"
#include "tests/server/media/media_port_fixture.h"
#include "server/call_port/port_table.h"

namespace media_port_test {
namespace {

constexpr uint64_t ms = 1000000;

str payload_of(int i) { return str::str_repeat(static_cast<char>('A' + i), 160); }

class rtp_relay : public media_port_fixture {
 protected:
  void connect() {
    a = &make_leg(10, phone_a);
    b = &make_leg(11, phone_b);
    a->set_rtp_dest({11});
    b->set_rtp_dest({10});
    a->determine_pt_mode();
    b->determine_pt_mode();
  }
  udp_socket phone_a, phone_b, intruder;
  call_port* a = nullptr;
  call_port* b = nullptr;
};

TEST_F(rtp_relay, ConnectedLegsRelayBothWays) {
  connect();
  ASSERT_EQ(a->send_paused, 1);
  ASSERT_EQ(b->send_paused, 1);
  struct direction {
    udp_socket* from;
    call_port* in;
    call_port* out;
    udp_socket* to;
  };
  const direction directions[] = {{&phone_a, a, b, &phone_b}, {&phone_b, b, a, &phone_a}};
  const uint64_t t0 = clock_ns();
  for (const direction& d : directions) {
    const uint32_t first_seq = static_cast<uint32_t>(d.out->tx_seq);
    const uint32_t first_ts = static_cast<uint32_t>(d.out->tx_timestamp);
    const str ssrc = d.out->local_ssrc;
    // The sender's numbers wrap in the middle; the relayed ones keep their distance.
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      const uint16_t seq = static_cast<uint16_t>(65533 + i);
      send_to(*d.from, *d.in, rtp_packet(8, seq, 90000u + 160u * i, 0xABCDEF01u, payload_of(i)),
              t0 + 20 * ms * i);
      const str got = receive_within(*d.to);
      ASSERT_EQ(got.length(), rtp_header_size + 160);
      const rtp_header_fields h = header_of(got);
      EXPECT_EQ(h.marker, i == 0);
      EXPECT_EQ(h.payload_type, 8);
      EXPECT_EQ(h.sequence, static_cast<uint16_t>(first_seq + i));
      EXPECT_EQ(h.timestamp, first_ts + 160u * i);
      EXPECT_TRUE(got.substr(8, 4) == ssrc);
      EXPECT_TRUE(got.substr_from(rtp_header_size) == payload_of(i));
    }
    EXPECT_EQ(d.in->rx_packets, 5);
    EXPECT_EQ(d.out->tx_packets, 5);
  }
}

TEST_F(rtp_relay, ForeignSsrcIgnoredForHundredMilliseconds) {
  connect();
  ASSERT_TRUE(intruder.open(0, loopback(), true));
  const uint64_t t0 = clock_ns();
  send_to(phone_a, *a, rtp_packet(8, 100, 1000, 0x1111, payload_of(0)), t0);
  ASSERT_FALSE(receive_within(phone_b).empty());
  const str ssrc_before = b->local_ssrc;
  // Another stream from another address within 100 ms of the last media: dropped.
  for (int i = 1; i <= 3; ++i) {
    send_to(intruder, *a, rtp_packet(8, 500 + i, 7000, 0x2222, payload_of(i)), t0 + 30 * ms * i);
    EXPECT_TRUE(receive_within(phone_b, 20).empty());
  }
  EXPECT_EQ(a->rx_packets, 1);
  EXPECT_FALSE(a->rtp_dest != endpoint_of(phone_a));
  // Past 99 ms since the last accepted packet the new stream is taken: the
  // far leg starts a new stream of its own, and symmetric RTP follows.
  send_to(intruder, *a, rtp_packet(8, 600, 8000, 0x2222, payload_of(4)), t0 + 100 * ms);
  const str got = receive_within(phone_b);
  ASSERT_FALSE(got.empty());
  EXPECT_TRUE(header_of(got).marker);
  EXPECT_FALSE(got.substr(8, 4) == ssrc_before);
  EXPECT_EQ(a->rx_packets, 2);
  EXPECT_FALSE(a->rtp_dest != endpoint_of(intruder));
}

TEST_F(rtp_relay, UnauthenticatedDatagramsNeverMoveTheDestination) {
  connect();
  ASSERT_TRUE(intruder.open(0, loopback(), true));
  const uint64_t t0 = clock_ns();
  send_to(phone_a, *a, rtp_packet(8, 100, 1000, 0x1111, payload_of(0)), t0);
  receive_within(phone_b);
  str dtls = str::str_repeat('\0', 40);
  dtls.set_at(0, 22);
  str zrtp = str::str_repeat('\0', 40);
  zrtp.set_at(0, 16);
  for (const str& datagram : {dtls, zrtp}) {
    send_to(intruder, *a, datagram, t0 + 500 * ms);
    EXPECT_FALSE(a->rtp_dest != endpoint_of(phone_a));
    EXPECT_FALSE(a->rtp_source != endpoint_of(phone_a));
  }
  a->proxy_mode = true;
  send_to(intruder, *a, rtp_packet(8, 101, 1160, 0x3333, payload_of(1)), t0 + 600 * ms);
  EXPECT_FALSE(receive_within(phone_b).empty());  // relayed as it came
  EXPECT_FALSE(a->rtp_dest != endpoint_of(phone_a));
}

TEST_F(rtp_relay, HeaderPastTheEndIsDropped) {
  connect();
  const uint64_t t0 = clock_ns();
  str packet = rtp_packet(8, 100, 1000, 0x1111, str::str_repeat('x', 4));
  packet.set_at(0, static_cast<char>(0x90));  // extension bit, its length word beyond the end
  send_to(phone_a, *a, packet + str("\xBE\xDE\x00\x09"), t0);
  packet = rtp_packet(8, 101, 1000, 0x1111, str());
  packet.set_at(0, static_cast<char>(0x83));  // three CSRC in a 12-byte datagram
  send_to(phone_a, *a, packet, t0 + ms);
  EXPECT_EQ(a->rx_packets, 0);
  EXPECT_TRUE(receive_within(phone_b, 20).empty());
}

struct clock_row {
  const char* name;
  int payload_type;
  bool opus;
  uint32_t step;
};

TEST_F(rtp_relay, OwnPacketsCarryTheMarkerOnceAndSteadyNumbers) {
  const clock_row rows[] = {{"PCMA", 8, false, 160}, {"opus", 97, true, 960}};
  for (const clock_row& r : rows) {
    SCOPED_TRACE(r.name);
    udp_socket phone, other;
    call_port& leg = make_leg(20, phone);
    if (r.opus) {
      leg.payload_map.set(97, codec_id_opus);
      leg.tx_codec = codec_id_opus;
    }
    leg.tx_seq = 65534;
    leg.tx_timestamp = 1000;
    leg.talkspurt_started = false;
    for (int i = 0; i < 4; ++i) send_rtp(leg);
    for (int i = 0; i < 4; ++i) {
      const str got = receive_within(phone);
      ASSERT_FALSE(got.empty());
      const rtp_header_fields h = header_of(got);
      EXPECT_EQ(h.marker, i == 0);
      EXPECT_EQ(h.payload_type, r.payload_type);
      EXPECT_EQ(h.sequence, static_cast<uint16_t>(65534 + i));
      EXPECT_EQ(h.timestamp, 1000u + r.step * i);
      EXPECT_TRUE(got.substr(8, 4) == leg.local_ssrc);
    }
    EXPECT_EQ(leg.tx_packets, 4);
    // A new destination restarts the marker.
    ASSERT_TRUE(other.open(0, loopback(), true));
    leg.sdp_rtp_dest = endpoint_of(other);
    leg.symmetrical_rtp = false;
    ASSERT_TRUE(leg.announce_rtp());
    send_rtp(leg);
    send_rtp(leg);
    EXPECT_TRUE(header_of(receive_within(other)).marker);
    EXPECT_FALSE(header_of(receive_within(other)).marker);
    release(20);
  }
}

TEST_F(rtp_relay, ComfortNoiseIsThirteenBytesWithMarker) {
  udp_socket phone;
  call_port& leg = make_leg(30, phone);
  leg.talkspurt_started = true;
  send_comfort_noise(leg);
  const str got = receive_within(phone);
  ASSERT_EQ(got.length(), 13);
  EXPECT_EQ(got.at(1), 0x8D);
  EXPECT_EQ(got.at(12), 0x28);
  EXPECT_FALSE(leg.talkspurt_started);
  EXPECT_FALSE(leg.passthrough_active);
}

}  // namespace
}  // namespace media_port_test
