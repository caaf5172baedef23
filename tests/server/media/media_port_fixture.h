// Call legs of the media port's tests: slots of the port table taken by
// hand with loopback RTP sockets, sending PCMA in 20 ms packets to a phone
// socket. The fixture holds srv_run_mutex for the whole test, as the media
// thread does, and frees its legs afterwards.
//
// Header-only, for the server tests alone.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "foundation/run_mutexes.h"
#include "foundation/udp_socket.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"
#include "server/codecs/codec_state.h"
#include "server/media/rtp_clock.h"
#include "server/media/rtp_packet.h"
#include "tests/support/test_util.h"

namespace media_port_test {

inline str loopback() { return address_of("127.0.0.1"); }
inline ip_endpoint endpoint_of(const udp_socket& s) { return ip_endpoint(loopback(), s.local_port()); }

// A datagram waiting on the socket, empty when none came within ms.
inline str receive_within(udp_socket& socket, int ms = 200) {
  str data;
  ip_endpoint source;
  for (int tries = 0; tries < ms; ++tries) {
    if (socket.receive(data, source) && !data.empty()) return data;
    usleep(1000);
  }
  return str();
}

inline str rtp_packet(int pt, uint16_t seq, uint32_t ts, uint32_t ssrc, const str& payload,
                      bool marker = false) {
  unsigned char header[rtp_header_size];
  unsigned char s[4];
  write_be32(s, ssrc);
  write_rtp_header(header, marker ? 0x80 : 0, pt, seq, ts, s);
  return str(header, rtp_header_size) + payload;
}

inline rtp_header_fields header_of(const str& packet) { return read_rtp_header(packet); }

class media_port_fixture : public ::testing::Test {
 protected:
  void SetUp() override { srv_run_mutex.lock("media_port_fixture", 1); }
  void TearDown() override {
    for (int32_t index : used) release(index);
    // The media clock is process-wide: it must not run on into other tests.
    media_clock.clear();
    media_clock_due = 0;
    srv_run_mutex.unlock("media_port_fixture", 2);
  }

  static void release(int32_t index) {
    call_port* leg = call_port_at(index);
    if (!leg->is_free()) leg->clear();
    for (auto it = callid_ports.begin(); it != callid_ports.end();)
      it = it->second == index ? callid_ports.erase(it) : std::next(it);
  }

  // A leg in use at the index, sending PCMA in 20 ms packets from a
  // loopback RTP socket to the phone (opened here when it is not).
  call_port& make_leg(int32_t index, udp_socket& phone) {
    if (!phone.is_open()) {
      EXPECT_TRUE(phone.open(0, loopback(), true));
    }
    release(index);
    call_port& leg = *call_port_at(index);
    leg.port_index = index;
    leg.call_id = str::format("media-%d", fmt_int(index));
    callid_ports.emplace(leg.call_id, index);
    for (sender_queue& q : leg.senders) q.reset();
    leg.rx_packets = leg.tx_packets = leg.rx_octets = leg.tx_octets = 0;
    leg.rx_ext_seq = initial_extended_sequence;
    leg.send_paused = 0;
    leg.sending = false;
    leg.talkspurt_started = leg.event_started = leg.passthrough_active = false;
    leg.packet_size = 20;
    leg.payload_map.clear();
    leg.payload_map.set(8, pcma);
    leg.payload_map.set(0, pcmu);
    leg.payload_map.set(101, codec_id_telephone_event);
    leg.tx_codec = pcma;
    leg.codec_lock = false;
    const unsigned char ssrc[4] = {0x55, 0x66, 0x77, static_cast<unsigned char>(index)};
    leg.local_ssrc = str(ssrc, 4);
    leg.srtp_tx_key = str();
    leg.srtp_rx_key = str();
    leg.local_ice_pwd = str();
    leg.proxy_mode = false;
    leg.zrtp_relay = false;
    leg.rtp_multicast = false;
    leg.rfc4733_pt = -1;
    leg.state_code = 200;
    EXPECT_TRUE(leg.rtp_socket4.open(0, loopback(), true));
    leg.sdp_rtp_dest = endpoint_of(phone);
    leg.symmetrical_rtp = true;
    EXPECT_TRUE(leg.announce_rtp());
    used.push_back(index);
    return leg;
  }

  // The phone sends to its leg; the leg takes the datagram as the media loop would.
  static void send_to(udp_socket& phone, call_port& leg, const str& packet, uint64_t now) {
    phone.set_destination(endpoint_of(leg.rtp_socket4));
    ASSERT_TRUE(phone.send(packet));
    str data;
    ip_endpoint source;
    for (int tries = 0; tries < 200 && data.empty(); ++tries) {
      if (!leg.rtp_socket4.receive(data, source) || data.empty()) usleep(1000);
    }
    ASSERT_FALSE(data.empty());
    leg.on_rtp(data, source, now);
  }

  std::vector<int32_t> used;
  const int32_t pcma = default_codec_of_payload_type(8);
  const int32_t pcmu = default_codec_of_payload_type(0);
};

}  // namespace media_port_test
