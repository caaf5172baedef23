// A received DTMF event relayed by the sending side of a leg: RFC 4733
// updates at one time stamp with a growing duration and three end packets,
// or the key's tone in the leg's codec without telephone-event; the tone
// generator's tables, phase and silence, read back by our own detector and
// by spandsp's DTMF receiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "server/media/dtmf_detector.h"
#include "server/media/jitter_buffer.h"
#include "server/media/rfc4733_events.h"
#include "server/media/sender_ring.h"
#include "tests/server/media/media_port_fixture.h"
#include "tests/support/server_settings.h"

// spandsp after the standard headers: it redefines some of their names.
#include <spandsp.h>

namespace media_port_test {
namespace {

std::vector<int16_t> samples_of(const str& pcm) {
  std::vector<int16_t> out(static_cast<size_t>(pcm.length() / 2));
  std::memcpy(out.data(), pcm.data(), out.size() * 2);
  return out;
}

// One entry of a tone table as the generator's tables are made.
int table_entry(int periods, int length, int i) {
  const double v = 2000.0 * std::sin(2 * 3.14159265358979323846 * periods * i / length);
  int t = static_cast<int>(v);  // toward zero
  return std::max(-1999, std::min(1999, t));
}

TEST(dtmf_tone, EachKeyIsItsRowAndColumnTable) {
  struct table {
    int length, periods;
  };
  const table rows[] = {{23, 2}, {52, 5}, {47, 5}, {17, 2}};
  const table columns[] = {{53, 8}, {6, 1}, {65, 12}};
  const int row_of[12] = {3, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3};
  const int column_of[12] = {1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 2};
  for (int key = 0; key < 12; ++key) {
    SCOPED_TRACE(key);
    dtmf_tone tone;
    std::vector<int16_t> got;
    for (int fill = 0; fill < 10; ++fill) {  // 800 samples: every table wraps
      const str pcm = dtmf_tone_fill(tone, key);
      ASSERT_EQ(pcm.length(), 160);
      for (int16_t s : samples_of(pcm)) got.push_back(s);
    }
    const table& r = rows[row_of[key]];
    const table& c = columns[column_of[key]];
    for (int i = 0; i < static_cast<int>(got.size()); ++i)
      ASSERT_EQ(got[i], table_entry(r.periods, r.length, i % r.length) +
                            table_entry(c.periods, c.length, i % c.length))
          << i;
  }
}

TEST(dtmf_tone, PhaseRunsOnForTheSameKeyAndRestartsForAnother) {
  dtmf_tone tone;
  const std::vector<int16_t> first = samples_of(dtmf_tone_fill(tone, 5));
  EXPECT_EQ(first[0], 0);
  EXPECT_EQ(first[1], 1136 + 1732);
  EXPECT_EQ(tone.low_position, 80 % 52);
  EXPECT_EQ(tone.high_position, 80 % 6);
  const std::vector<int16_t> second = samples_of(dtmf_tone_fill(tone, 5));
  EXPECT_EQ(second[0], table_entry(5, 52, 80 % 52) + table_entry(1, 6, 80 % 6));
  EXPECT_EQ(samples_of(dtmf_tone_fill(tone, 6))[1], 1136 + 1833);  // 770 + 1477 from phase 0
  // Outside 0-11: silence, the generator untouched.
  for (int key : {12, 15, 16, -1, 255}) {
    const dtmf_tone before = tone;
    EXPECT_EQ(dtmf_tone_fill(tone, key), str::str_repeat('\0', 160)) << key;
    EXPECT_EQ(tone.key, before.key);
    EXPECT_EQ(tone.low_position, before.low_position);
  }
  tone.reset();
  EXPECT_EQ(tone.low_position, 0);
  EXPECT_EQ(tone.high_position, 0);
  EXPECT_EQ(samples_of(dtmf_tone_fill(tone, 6))[1], 1136 + 1833);
}

// 60 ms of each key and 60 ms of silence between them.
str key_sequence(const std::string& keys, int scale = 1) {
  str pcm;
  dtmf_tone tone;
  for (char k : keys) {
    const int key = k == '*' ? 10 : k == '#' ? 11 : k - '0';
    for (int i = 0; i < 6; ++i) {
      str fill = dtmf_tone_fill(tone, key);
      if (scale != 1) {
        std::vector<int16_t> s = samples_of(fill);
        for (int16_t& v : s) v = static_cast<int16_t>(v * scale);
        fill = str(s.data(), 160);
      }
      pcm += fill;
    }
    pcm += str::str_repeat('\0', 960);
  }
  return pcm;
}

TEST(dtmf_tone, SpandspReceiverHearsEveryKey) {
  const std::string keys = "0123456789*#";
  const str pcm = key_sequence(keys);
  dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, nullptr, nullptr);
  ASSERT_NE(rx, nullptr);
  const std::vector<int16_t> s = samples_of(pcm);
  dtmf_rx(rx, s.data(), static_cast<int>(s.size()));
  char digits[64] = {};
  const size_t n = dtmf_rx_get(rx, digits, sizeof digits - 1);
  dtmf_rx_free(rx);
  EXPECT_EQ(std::string(digits, n), keys);
}

// Our detector hears the generator's tones once the input gain brings their
// amplitude of 2000 per sine to the level it expects.
TEST(dtmf_tone, DetectorHearsEveryKey) {
  set_server_setting(reg_dtmf_gain, str("1024"));
  dtmf_detector_forget_gain();
  dtmf_detector d;
  d.feed(key_sequence("0123456789*#"));
  std::string keys;
  for (int32_t i = 0; i < d.keys.length(); ++i)
    if (d.keys.at(i) != ' ' && d.keys.at(i) != '?') keys.push_back(static_cast<char>(d.keys.at(i)));
  EXPECT_EQ(keys, "0123456789*#");
  set_server_setting(reg_dtmf_gain, str("512"));
  dtmf_detector_forget_gain();
}

class rfc4733_events : public media_port_fixture {
 protected:
  // A sending leg fed by leg 31's RTP, its clock and counters at known values.
  call_port& sender(bool with_events) {
    call_port& leg = make_leg(30, phone);
    if (!with_events) {
      leg.payload_map.clear();
      leg.payload_map.set(8, pcma);
    }
    leg.add_source(31, 0);
    leg.tx_seq = 100;
    leg.tx_timestamp = 8000;
    leg.event_key = -1;
    leg.event_id = str();
    leg.dtmf_send_tone.reset();
    leg.sending = true;
    return leg;
  }
  // The relay's event frame: the received time stamp is the event's identity.
  static void queue_event(call_port& leg, uint32_t received_ts, int32_t key) {
    unsigned char id[4];
    write_be32(id, received_ts);
    queue_dtmf_event(leg, 31, 0, static_cast<int32_t>(received_ts), str(id, 4), key);
  }
  static void queue_audio(call_port& leg, int frames) {
    for (int i = 0; i < frames; ++i) ring_append(leg.senders[0], leg.tx_codec, str::str_repeat('\xd5', 80));
  }
  std::vector<str> sent() {
    std::vector<str> out;
    for (str got = receive_within(phone, 50); !got.empty(); got = receive_within(phone, 50)) out.push_back(got);
    return out;
  }
  struct event_packet {
    bool marker;
    uint16_t sequence;
    uint32_t timestamp;
    int key;
    bool end;
    int volume;
    int duration;
  };
  static event_packet read_event(const str& packet) {
    const rtp_header_fields h = header_of(packet);
    EXPECT_EQ(h.payload_type, 101);
    EXPECT_EQ(packet.length(), rtp_header_size + 4);
    const str p = packet.substr_from(rtp_header_size);
    return {h.marker, h.sequence, h.timestamp, p.at(0), (p.at(1) & 0x80) != 0, p.at(1) & 0x3f,
            (p.at(2) << 8) | p.at(3)};
  }

  udp_socket phone;
};

// Five packets of 20 ms: updates with durations 160 to 800 at the time stamp
// the event began, the first with the marker; then three end packets with
// 960 on one sequence number; then audio with the marker again, its time
// stamp having run on underneath.
TEST_F(rfc4733_events, EventOfFivePacketsThenEndThenAudio) {
  call_port& leg = sender(true);
  queue_event(leg, 123456, 5);
  queue_audio(leg, 4);  // behind the event: dropped when it ends
  for (int i = 0; i < 5; ++i) send_rtp(leg);
  EXPECT_FALSE(leg.senders[0].audio_mode);
  leg.end_sender_event(31, 0);  // the received event ended
  send_rtp(leg);
  EXPECT_TRUE(leg.senders[0].audio_mode);
  EXPECT_EQ(ring_count(leg.senders[0]), 0);
  queue_audio(leg, 2);
  send_rtp(leg);
  const std::vector<str> got = sent();
  ASSERT_EQ(got.size(), 9u);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const event_packet e = read_event(got[i]);
    EXPECT_EQ(e.marker, i == 0);
    EXPECT_EQ(e.sequence, i < 5 ? 100 + i : 105);
    EXPECT_EQ(e.timestamp, 8000u);
    EXPECT_EQ(e.key, 5);
    EXPECT_EQ(e.end, i >= 5);
    EXPECT_EQ(e.volume, 10);
    EXPECT_EQ(e.duration, i < 5 ? 160 * (i + 1) : 960);
    EXPECT_TRUE(got[i].substr(8, 4) == leg.local_ssrc);
  }
  const rtp_header_fields audio = header_of(got[8]);
  EXPECT_EQ(audio.payload_type, 8);
  EXPECT_TRUE(audio.marker);
  EXPECT_EQ(audio.sequence, 106);
  EXPECT_EQ(audio.timestamp, 8000u + 6 * 160);
  EXPECT_EQ(leg.tx_packets, 5 + 3 + 1);
  EXPECT_EQ(leg.tx_octets, 8 * 4 + 160);
  EXPECT_TRUE(leg.event_id.empty());
  EXPECT_EQ(leg.event_key, 5);  // kept after the event
}

// A second event right after the first (no audio between): a new time
// stamp and key, no marker; packet times of 30 ms grow the duration by 240.
TEST_F(rfc4733_events, NextEventWithoutAudioBetweenHasNoMarker) {
  call_port& leg = sender(true);
  leg.packet_size = 30;
  queue_event(leg, 1000, 1);
  send_rtp(leg);
  send_rtp(leg);
  queue_event(leg, 2000, 11);  // the relay replaces the queue's content
  send_rtp(leg);
  send_rtp(leg);
  const std::vector<str> got = sent();
  ASSERT_EQ(got.size(), 4u);
  const event_packet expected[] = {{true, 100, 8000, 1, false, 10, 240},
                                   {false, 101, 8000, 1, false, 10, 480},
                                   {false, 102, 8000 + 2 * 240, 11, false, 10, 240},
                                   {false, 103, 8000 + 2 * 240, 11, false, 10, 480}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const event_packet e = read_event(got[i]);
    EXPECT_EQ(e.marker, expected[i].marker);
    EXPECT_EQ(e.sequence, expected[i].sequence);
    EXPECT_EQ(e.timestamp, expected[i].timestamp);
    EXPECT_EQ(e.key, expected[i].key);
    EXPECT_EQ(e.duration, expected[i].duration);
  }
}

// Without telephone-event the key goes out as its tone in the leg's codec,
// one packet more after the end; keys without a tone (A to D) as silence.
TEST_F(rfc4733_events, WithoutTelephoneEventTheKeyIsTone) {
  for (int key : {7, 13}) {
    SCOPED_TRACE(key);
    call_port& leg = sender(false);
    queue_event(leg, 5000, key);
    for (int i = 0; i < 3; ++i) send_rtp(leg);
    leg.end_sender_event(31, 0);
    send_rtp(leg);
    EXPECT_TRUE(leg.senders[0].audio_mode);
    const std::vector<str> got = sent();
    ASSERT_EQ(got.size(), 4u);
    dtmf_tone reference;
    codec_state coder;
    for (int i = 0; i < 4; ++i) {
      const rtp_header_fields h = header_of(got[i]);
      EXPECT_EQ(h.payload_type, 8);
      EXPECT_EQ(h.marker, i == 0);
      EXPECT_EQ(h.sequence, 100 + i);
      EXPECT_EQ(h.timestamp, 8000u + 160u * i);
      str pcm = dtmf_tone_fill(reference, key);
      pcm += dtmf_tone_fill(reference, key);
      EXPECT_TRUE(got[i].substr_from(rtp_header_size) == codec_encode(coder, pcma, pcm)) << i;
    }
    EXPECT_EQ(leg.dtmf_send_tone.low_position, 0);  // reset after the last packet
    release(30);
  }
}

// The jitter buffer renders a received event with the same generator: what
// one event plays is the key's tone, phase running on between packets.
TEST(dtmf_tone, JitterBufferRendersTheKeyTone) {
  auto leg = std::make_unique<call_port>();
  leg->rfc4733_pt = 101;
  str out;
  bool gap = false;
  for (int i = 0; i < 6; ++i) {
    const int duration = 160 * (i + 1);
    const unsigned char p[4] = {9, 10, static_cast<unsigned char>(duration >> 8),
                                static_cast<unsigned char>(duration)};
    run_through_jitter_buffer(*leg, 40 + i, codec_id_telephone_event, str(p, 4), false, out, gap);
  }
  ASSERT_GT(out.length(), 0);
  dtmf_tone reference;
  str expected;
  while (expected.length() < out.length()) expected += dtmf_tone_fill(reference, 9);
  EXPECT_TRUE(out == expected.left(out.length()));
}

TEST_F(rfc4733_events, SrtpEventPacketKeepsItsPlainCopy) {
  call_port& leg = sender(true);
  leg.srtp_tx_key = str::str_repeat('\x2b', 30);
  leg.rekey_srtp_tx();
  leg.srtp_tx.tag_length = 10;  // AES_CM_128_HMAC_SHA1_80
  leg.event_timestamp = 4242;
  str plain;
  const str packet = leg.build_event_packet(3, 320, true, plain);
  ASSERT_EQ(plain.length(), rtp_header_size + 4);
  EXPECT_EQ(packet.length(), rtp_header_size + 4 + 10);
  EXPECT_TRUE(packet.left(rtp_header_size) == plain.left(rtp_header_size));
  EXPECT_FALSE(packet.substr(rtp_header_size, 4) == plain.substr_from(rtp_header_size));
  const event_packet e = read_event(plain);
  EXPECT_TRUE(e.marker);
  EXPECT_EQ(e.timestamp, 4242u);
  EXPECT_EQ(e.key, 3);
  EXPECT_TRUE(e.end);
  EXPECT_EQ(e.duration, 320);
  EXPECT_TRUE(leg.event_started);
  EXPECT_FALSE(leg.talkspurt_started);
  leg.srtp_tx_key = str();
}

}  // namespace
}  // namespace media_port_test
