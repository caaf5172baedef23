// In-band DTMF on received media: keys the leg's detector collects are
// reported up (behind the time gate) and forwarded as INFO; for destinations
// that take in-band keys as RFC 4733 events, each packet becomes the event
// of the key the detector hears: start, continuation on the start time
// stamp, one end packet, and a new key at once when another starts.
#include <gtest/gtest.h>

#include "bus/setting_numbers.h"
#include "server/media/jitter_buffer.h"
#include "server/media/media_dispatch.h"
#include "server/standin_observer_standin.h"
#include "tests/server/media/media_port_fixture.h"
#include "tests/support/server_settings.h"

namespace media_port_test {
namespace {

constexpr int linear_pt = 96;

std::vector<std::pair<std::string, std::vector<str>>> calls;

class inband_dtmf_dispatch : public media_port_fixture {
 protected:
  void SetUp() override {
    media_port_fixture::SetUp();
    calls.clear();
    standin_observer = [](const char* name, const std::vector<str>& arguments) {
      calls.emplace_back(name, arguments);
    };
    set_server_setting(reg_time_before_dtmf, str("0"));
  }
  void TearDown() override {
    standin_observer = nullptr;
    set_server_setting(reg_time_before_dtmf, str());
    media_port_fixture::TearDown();
  }
  call_port& source_leg() {
    call_port& leg = make_leg(20, phone_a);
    leg.payload_map.set(linear_pt, codec_id_internal);
    leg.inband_dtmf.reset();
    leg.use_inband_dtmf = true;
    leg.report_dtmf = true;
    leg.gen_event_code = -1;
    leg.gen_event_duration = 0;
    leg.gen_event_timestamp = 0;
    leg.jitter_count = leg.jitter_played_count = 0;  // as a leg's set-up leaves them
    // The jitter buffer holds four packets before it releases audio.
    for (uint32_t i = 0; i < jitter_capacity; ++i) {
      received_packet p = packet(leg, 100 + 160 * i);
      dispatch_received_media(leg, p);
    }
    return leg;
  }
  call_port& destination(int32_t index, udp_socket& phone, bool wants_events) {
    call_port& leg = make_leg(index, phone);
    leg.dtmf_to_rfc4733 = wants_events;
    return leg;
  }
  // The next 20 ms of silence in 16-bit linear at 8000 Hz, as the reception
  // hands it over.
  received_packet packet(call_port& leg, uint32_t ts) {
    ++leg.rx_ext_seq;
    received_packet p;
    p.payload_type = linear_pt;
    p.codec = codec_id_internal;
    p.payload = str(silence, sizeof silence);
    p.timestamp = ts;
    for (int i = 0; i < 4; ++i) p.timestamp_bytes[i] = static_cast<unsigned char>(ts >> (24 - 8 * i));
    return p;
  }
  std::vector<str> reported(const char* name) {
    std::vector<str> events;
    for (auto& [n, args] : calls)
      if (n == name) events.push_back(args.at(1));
    return events;
  }

  int16_t silence[160] = {};
  udp_socket phone_a, phone_b, phone_c;
};

str bytes(std::initializer_list<int> values) {
  str out;
  for (int v : values) {
    const unsigned char c = static_cast<unsigned char>(v);
    out += str(&c, 1);
  }
  return out;
}

TEST_F(inband_dtmf_dispatch, CollectedKeysAreReportedAndForwarded) {
  call_port& leg = source_leg();
  leg.fax_detection = true;
  leg.inband_dtmf.collected = str("1*F#");
  received_packet p = packet(leg, 1000);
  dispatch_received_media(leg, p);
  leg.fax_detection = false;
  // "F" is the fax tone: reported as it is, never forwarded as a key.
  EXPECT_EQ(reported("call_port::handle_dtmf"), (std::vector<str>{str("1"), str("10"), str("70"), str("11")}));
  EXPECT_EQ(reported("call_port::forward_dtmf_info"), (std::vector<str>{str("1"), str("10"), str("11")}));
  EXPECT_TRUE(leg.inband_dtmf.collected.empty());
}

TEST_F(inband_dtmf_dispatch, KeysBeforeTheTimeGateAreForwardedButNotReported) {
  call_port& leg = source_leg();
  set_server_setting(reg_time_before_dtmf, str("500"));
  leg.rx_packets = 5;  // 100 ms of media so far
  leg.inband_dtmf.collected = str("7");
  received_packet p = packet(leg, 1000);
  dispatch_received_media(leg, p);
  EXPECT_TRUE(reported("call_port::handle_dtmf").empty());
  EXPECT_EQ(reported("call_port::forward_dtmf_info"), (std::vector<str>{str("7")}));
}

TEST_F(inband_dtmf_dispatch, HeardKeysBecomeEventsForDestinationsThatWantThem) {
  struct step {
    char heard;
    uint32_t ts;
    str payload;        // what the relay sends on; empty: the audio is untouched
    uint32_t sent_ts;
  };
  const step script[] = {
      {'?', 1000, str(), 1000},
      {'5', 1160, bytes({5, 0x0A, 0, 160}), 1160},       // a key starts
      {'5', 1320, bytes({5, 0x0A, 0x01, 0x40}), 1160},    // goes on, on the first time stamp
      {'5', 1480, bytes({5, 0x0A, 0x01, 0xE0}), 1160},
      {'?', 1640, bytes({5, 0x8A, 0x01, 0xE0}), 1160},    // ends once
      {'?', 1800, str(), 1800},
      {'#', 1960, bytes({11, 0x0A, 0, 160}), 1960},
      {'D', 2120, bytes({15, 0x8A, 0, 160}), 2120},       // another key while one runs
      {'D', 2280, bytes({15, 0x0A, 0x01, 0x40}), 2120},
  };
  call_port& leg = source_leg();
  destination(21, phone_b, true);
  leg.rtp_destinations.insert(21);
  for (const step& s : script) {
    SCOPED_TRACE(s.ts);
    leg.inband_dtmf.heard = s.heard;
    received_packet p = packet(leg, s.ts);
    dispatch_received_media(leg, p);
    if (s.payload.empty()) {
      EXPECT_EQ(p.codec, codec_id_internal);
      EXPECT_EQ(p.payload.length(), 320);
    } else {
      EXPECT_EQ(p.codec, codec_id_telephone_event);
      EXPECT_EQ(p.payload, s.payload);
      EXPECT_EQ(p.payload_type, linear_pt);
    }
    EXPECT_EQ(p.timestamp, s.sent_ts);
    EXPECT_EQ(read_be32(p.timestamp_bytes), s.sent_ts);
  }
  leg.rtp_destinations.clear();
}

TEST_F(inband_dtmf_dispatch, EventAdvancesOncePerPacketWhateverTheDestinations) {
  call_port& leg = source_leg();
  destination(21, phone_b, true);
  destination(22, phone_c, true);
  leg.rtp_destinations.insert(21);
  leg.rtp_destinations.insert(22);
  leg.inband_dtmf.heard = '3';
  received_packet first = packet(leg, 4000);
  dispatch_received_media(leg, first);
  received_packet second = packet(leg, 4160);
  dispatch_received_media(leg, second);
  EXPECT_EQ(second.payload, bytes({3, 0x0A, 0x01, 0x40}));
  EXPECT_EQ(leg.gen_event_duration, 320);
  leg.rtp_destinations.clear();
}

TEST_F(inband_dtmf_dispatch, NoConversionWithoutAWillingDestinationOrWithEvents) {
  call_port& leg = source_leg();
  destination(21, phone_b, false);
  leg.rtp_destinations.insert(21);
  leg.inband_dtmf.heard = '5';
  received_packet p = packet(leg, 1000);
  dispatch_received_media(leg, p);
  EXPECT_EQ(p.codec, codec_id_internal);
  // Once the phone sends RFC 4733 itself, the in-band detector is not run.
  leg.dtmf_to_rfc4733 = true;
  call_port_at(21)->dtmf_to_rfc4733 = true;
  leg.rfc4733_pt = 101;
  received_packet q = packet(leg, 1160);
  dispatch_received_media(leg, q);
  EXPECT_EQ(q.codec, codec_id_internal);
  EXPECT_EQ(leg.gen_event_code, -1);
  leg.rtp_destinations.clear();
}

}  // namespace
}  // namespace media_port_test
