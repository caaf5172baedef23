// Keys through call legs, checked with outside tools: sox makes a caller's
// key tones, which go up to the call control once per key; python3 sends
// RFC 4733 events to a leg, and the leg taking its media sends them on as
// events that tshark decodes, or, without telephone-event, as tones that
// multimon-ng and spandsp's DTMF receiver decode.
//
// The legs are slots of the port table with loopback sockets; the test
// takes their datagrams and drives their sending as the media thread would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "foundation/clock.h"
#include "server/codecs/codec_state.h"
#include "server/media/dtmf_detector.h"
#include "server/media/rtp_clock.h"
#include "tests/server/media/dtmf_reports.h"
#include "tests/server/media/media_port_fixture.h"
#include "tests/server/media/sox_keys.h"
#include "tests/support/lo_capture.h"
#include "tests/support/python_peer.h"
#include "tests/support/server_settings.h"
#include "tests/support/temp_dir.h"

// spandsp after the standard headers: it redefines some of their names.
#include <spandsp.h>

namespace media_port_test {
namespace {

using lo_tshark::lo_capture;

std::string text(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

// A classic pcap of UDP datagrams in raw IPv4 (link type 101), all from one
// port of 127.0.0.1 to another, for tshark to read.
std::string pcap_of(const std::vector<str>& datagrams, uint16_t from_port, uint16_t to_port) {
  auto put16 = [](std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
  };
  auto put32le = [](std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  std::string out;
  put32le(out, 0xa1b2c3d4);
  out += std::string("\x02\x00\x04\x00", 4);  // version 2.4
  put32le(out, 0);
  put32le(out, 0);
  put32le(out, 65535);
  put32le(out, 101);
  uint32_t usec = 0;
  for (const str& d : datagrams) {
    std::string ip;
    const uint16_t total = static_cast<uint16_t>(20 + 8 + d.length());
    ip += std::string("\x45\x00", 2);
    put16(ip, total);
    ip += std::string("\x00\x00\x40\x00\x40\x11\x00\x00\x7f\x00\x00\x01\x7f\x00\x00\x01", 16);
    uint32_t sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum += (static_cast<uint8_t>(ip[i]) << 8) | static_cast<uint8_t>(ip[i + 1]);
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    ip[10] = static_cast<char>(~sum >> 8);
    ip[11] = static_cast<char>(~sum);
    put16(ip, from_port);
    put16(ip, to_port);
    put16(ip, static_cast<uint16_t>(8 + d.length()));
    put16(ip, 0);  // no UDP checksum
    ip += text(d);
    put32le(out, 0);
    put32le(out, usec);
    put32le(out, static_cast<uint32_t>(ip.size()));
    put32le(out, static_cast<uint32_t>(ip.size()));
    out += ip;
    usec += 20000;
  }
  return out;
}

class dtmf_peers : public media_port_fixture {
 protected:
  void SetUp() override {
    media_port_fixture::SetUp();
    set_server_setting(reg_time_before_dtmf, str("0"));
    set_server_setting(reg_dtmf_gain, str("512"));
    dtmf_detector_forget_gain();
    posted_up.clear();
  }
  void TearDown() override {
    set_server_setting(reg_time_before_dtmf, str());
    posted_up.clear();
    media_port_fixture::TearDown();
  }
  // Every datagram waiting on the leg's RTP socket, taken by the leg; after
  // each the legs in `tick` send one packet's worth, as on their clock.
  void take_all(call_port& leg, const std::vector<call_port*>& tick, int quiet_ms = 300) {
    str data;
    ip_endpoint source;
    for (int idle = 0; idle < quiet_ms;) {
      if (!leg.rtp_socket4.receive(data, source) || data.empty()) {
        usleep(1000);
        ++idle;
        continue;
      }
      idle = 0;
      leg.on_rtp(data, source, clock_ns());
      for (call_port* t : tick) send_rtp(*t);
    }
  }
  static std::vector<str> drain(udp_socket& socket) {
    std::vector<str> out;
    for (str got = receive_within(socket, 100); !got.empty(); got = receive_within(socket, 100)) out.push_back(got);
    return out;
  }

  udp_socket phone_a, phone_b;
};

// sox makes the keys (100 ms of two sines mixed into one channel, 100 ms of
// pause), alone or mixed with another sound; the caller sends them as PCMA
// in 20 ms packets to its leg, which reports each key up once.
TEST_F(dtmf_peers, SoxToneKeysGoUpOncePerKey) {
  if (!python_peer::on_path("sox")) GTEST_SKIP() << "sox is not installed";
  temp_dir dir("dtmf_peers_sox");
  const std::string keys = "159*0#3";
  const std::string tones = sox_keys::key_tones(dir, keys, "-6", "0.06 0.1");
  struct row {
    const char* name;
    std::string background;  // sox synth arguments of a second sound mixed in; empty none
  } rows[] = {
      {"alone", ""},
      {"over dial tone", "sine 350 sine 440 gain -20"},
      {"over pink noise", "pinknoise gain -26"},
  };
  int32_t index = 40;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string input =
        r.background.empty() ? tones : sox_keys::mixed_with(dir, tones, r.background, 1.6, "mixed");
    const std::string pcm = file_text(input);
    ASSERT_GE(pcm.size(), keys.size() * 3200) << "sox made no audio";

    call_port& leg = make_leg(index, phone_a);
    leg.use_inband_dtmf = true;
    leg.report_dtmf = true;
    leg.inband_dtmf.reset();
    leg.jitter_count = leg.jitter_played_count = 0;
    phone_a.set_destination(endpoint_of(leg.rtp_socket4));
    codec_state coder;
    uint16_t seq = 1;
    uint32_t ts = 0;
    for (size_t at = 0; at + 320 <= pcm.size(); at += 320, ++seq, ts += 160) {
      const str payload = codec_encode(coder, pcma, str(pcm.data() + at, 320));
      ASSERT_TRUE(phone_a.send(rtp_packet(8, seq, ts, 0x1234abcd, payload, seq == 1)));
      if (seq % 8 == 0) take_all(leg, {}, 20);  // as they come, without filling the socket
    }
    take_all(leg, {}, 100);
    EXPECT_EQ(dtmf_keys_reported(index), keys);
    posted_up.clear();
    release(index);
    ++index;
  }
}

// python3's RFC 4733 sender: per key six updates of 20 ms on one time stamp,
// three end packets, then 100 ms of PCMA silence.
const char* const rfc4733_sender = R"(
import signal, socket, struct, sys
signal.alarm(20)
port, keys = int(sys.argv[1]), sys.argv[2]
codes = {'*': 10, '#': 11}
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(5)
seq, ts, ssrc = 1000, 50000, 0x0badcafe
def send(pt, marker, payload):
    global seq
    s.sendto(struct.pack('!BBHII', 0x80, pt | (0x80 if marker else 0), seq & 0xffff, ts & 0xffffffff, ssrc) + payload,
             ('127.0.0.1', port))
    seq += 1
for n in range(5):
    send(8, n == 0, b'\xd5' * 160)
    ts += 160
for k in keys:
    code = codes.get(k, None)
    if code is None: code = int(k)
    start = ts
    for i in range(6):
        send(101, i == 0, struct.pack('!BBH', code, 10, 160 * (i + 1)))
    for i in range(3):
        send(101, False, struct.pack('!BBH', code, 0x80 | 10, 160 * 7))
    ts = start + 160 * 7
    for n in range(5):
        send(8, False, b'\xd5' * 160)
        ts += 160
print('sent')
)";

class dtmf_relay_peers : public dtmf_peers {
 protected:
  // Leg 41 takes python's events; leg 42 takes leg 41's media, with or
  // without telephone-event of its own, and sends to phone_b.
  void run_events(const std::string& keys, bool with_events, std::vector<str>& sent_by_b) {
    call_port& a = make_leg(41, phone_a);
    a.report_dtmf = true;
    a.use_inband_dtmf = false;
    call_port& b = make_leg(42, phone_b);
    if (!with_events) {
      b.payload_map.clear();
      b.payload_map.set(8, pcma);
    }
    a.set_rtp_dest({42});
    b.send_paused = 0;  // media-aware: the leg sends from its own queue
    ASSERT_EQ(b.senders[0].source_port, 41);
    int status = -1;
    const std::string out = python_peer::script_output(
        rfc4733_sender, "", std::to_string(a.rtp_socket4.local_port()) + " '" + keys + "'", &status);
    ASSERT_EQ(status, 0) << out;
    take_all(a, {&b});
    sent_by_b = drain(phone_b);
    EXPECT_EQ(dtmf_keys_reported(41), keys);  // once per key, not per packet
    b_port = static_cast<uint16_t>(b.rtp_socket4.local_port());
  }
  uint16_t b_port = 0;
};

TEST_F(dtmf_relay_peers, EventsLeaveAsEventsTsharkDecodes) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 is not installed";
  if (!python_peer::on_path("tshark")) GTEST_SKIP() << "tshark is not installed";
  std::vector<str> sent;
  run_events("3#7", true, sent);
  ASSERT_FALSE(sent.empty());
  temp_dir dir("dtmf_tshark");
  const uint16_t phone_port = static_cast<uint16_t>(phone_b.local_port());
  const std::string file = dir.write("b.pcap", pcap_of(sent, b_port, phone_port));
  const std::string fields = lo_capture::shell("timeout 60 tshark -r " + file + " -d udp.port==" + std::to_string(phone_port) +
                                   ",rtp -T fields -e rtp.p_type -e rtpevent.event_id -e rtpevent.end_of_event"
                                   " -e rtpevent.duration");
  // Each key: six updates and three end packets; audio between the keys.
  std::vector<std::string> events;
  for (const std::string& line : lines_of(fields)) {
    if (line.rfind("101\t", 0) != 0) continue;
    events.push_back(line.substr(4));
  }
  ASSERT_EQ(events.size(), 27u) << fields;
  const char* const ids[] = {"3", "11", "7"};
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    const size_t n = i % 9;
    std::string expected = std::string(ids[i / 9]) + "\t" + (n < 6 ? "0" : "1") + "\t" +
                           std::to_string(n < 6 ? 160 * (n + 1) : 160 * 7);
    EXPECT_EQ(events[i], expected);
  }
}

// The linear audio of a PCMA stream, each packet at its time stamp; what
// was not sent is silence.
std::vector<int16_t> audio_of(const std::vector<str>& packets) {
  std::vector<int16_t> out;
  if (packets.empty()) return out;
  const uint32_t first = header_of(packets[0]).timestamp;
  codec_state decoder;
  const int32_t pcma = default_codec_of_payload_type(8);
  for (const str& p : packets) {
    const rtp_header_fields h = header_of(p);
    if (h.payload_type != 8) continue;
    const str pcm = codec_decode(decoder, pcma, p.substr_from(h.header_length), true);
    const size_t at = h.timestamp - first;
    if (out.size() < at + pcm.length() / 2) out.resize(at + pcm.length() / 2);
    std::memcpy(out.data() + at, pcm.data(), static_cast<size_t>(pcm.length()));
  }
  out.resize(out.size() + 1600);
  return out;
}

TEST_F(dtmf_relay_peers, EventsLeaveAsTonesMultimonAndSpandspDecode) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 is not installed";
  std::vector<str> sent;
  run_events("5*09", false, sent);
  for (const str& p : sent) ASSERT_EQ(header_of(p).payload_type, 8);
  const std::vector<int16_t> audio = audio_of(sent);
  ASSERT_GT(audio.size(), 8000u);

  dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, nullptr, nullptr);
  ASSERT_NE(rx, nullptr);
  dtmf_rx(rx, audio.data(), static_cast<int>(audio.size()));
  char digits[32] = {};
  const size_t n = dtmf_rx_get(rx, digits, sizeof digits - 1);
  dtmf_rx_free(rx);
  EXPECT_EQ(std::string(digits, n), "5*09");

  if (!python_peer::on_path("multimon-ng") || !python_peer::on_path("sox"))
    GTEST_SKIP() << "multimon-ng or sox is not installed";
  temp_dir dir("dtmf_multimon");
  const std::string raw = dir.write("b.raw", std::string(reinterpret_cast<const char*>(audio.data()), audio.size() * 2));
  const std::string wide = dir.file("b22.raw");
  lo_capture::shell("timeout 60 sox -t raw -r 8000 -e signed -b 16 -c 1 " + raw + " -t raw -r 22050 -e signed -b 16 -c 1 " + wide);
  std::string heard;
  for (const std::string& line : lines_of(lo_capture::shell("timeout 60 multimon-ng -q -c -a DTMF -t raw " + wide)))
    if (line.rfind("DTMF: ", 0) == 0) heard += line.substr(6);
  EXPECT_EQ(heard, "5*09");
}

}  // namespace
}  // namespace media_port_test
