// In-band DTMF on received media: keys the leg's detector collects are
// reported up (behind the time gate) and forwarded as INFO; for destinations
// that take in-band keys as RFC 4733 events, each packet becomes the event
// of the key the detector hears: start, continuation on the start time
// stamp, one end packet, and a new key at once when another starts.
#include <gtest/gtest.h>

#include "bus/setting_numbers.h"
#include "server/media/jitter_buffer.h"
#include "server/media/media_dispatch.h"
#include "server/transport/send_path.h"
#include "tests/server/media/dtmf_reports.h"
#include "tests/server/media/media_port_fixture.h"
#include "tests/support/server_settings.h"

namespace media_port_test {
namespace {

constexpr int linear_pt = 96;

// The signal of each DTMF INFO the legs sent, in order.
std::vector<std::string> info_signals;

class inband_dtmf_dispatch : public media_port_fixture {
 protected:
  void SetUp() override {
    media_port_fixture::SetUp();
    info_signals.clear();
    posted_up.clear();
    send_packet_observer = [](const sip_message& m) {
      if (!m.is_request || m.bodies.empty() || m.bodies[0].texts.empty()) return;
      const str body = m.bodies[0].texts[0];
      if (body.left(8) == str("Signal= ")) info_signals.push_back(std::string(body.data() + 8, 1));
    };
    set_server_setting(reg_time_before_dtmf, str("0"));
  }
  void TearDown() override {
    send_packet_observer = nullptr;
    posted_up.clear();
    set_server_setting(reg_time_before_dtmf, str());
    media_port_fixture::TearDown();
  }
  // The source leg sends no events of its own, so its keys go on as INFO
  // to leg 21, which takes them that way.
  call_port& source_leg() {
    call_port& leg = make_leg(20, phone_a);
    leg.payload_map.clear();
    leg.payload_map.set(8, pcma);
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
  // The next 10 ms of silence in 16-bit linear at 8000 Hz, as the reception
  // hands it over: half a block of the detector, so that a key set by hear()
  // stays what it hears.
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
  // The detector has heard the key in its last three blocks and starts a new one.
  static void hear(call_port& leg, char key) {
    dtmf_detector& d = leg.inband_dtmf;
    d.history[0] = d.history[1] = d.history[2] = key;
    d.fill = 0;
  }
  // The keys leg 20 reported up (kind 15), in order.
  static std::vector<std::string> reported() {
    std::vector<std::string> keys;
    for (char c : dtmf_keys_reported(20)) keys.push_back(std::string(1, c));
    return keys;
  }
  void info_leg(int32_t index, udp_socket& phone) {
    call_port& d = destination(index, phone, false);
    d.info_dtmf = true;
    d.local_party = name_addr(str("<sip:21@pbx.example.com>;tag=own21"));
    d.remote_party = name_addr(str("<sip:61@example.com>;tag=far21"));
    d.dialog_records.clear();
    d.dialog_records[str("far21")] = dialog_record{true, {name_addr(str("<sip:61@192.0.2.9:5060>"))}};
    d.failed_requests = 0;
  }

  int16_t silence[80] = {};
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
  info_leg(21, phone_b);
  leg.rtp_destinations.insert(21);
  leg.fax_detection = true;
  // The blanks of the silence after a key and the unreadable blocks are no keys.
  leg.inband_dtmf.keys = str("1 *?F# ");
  received_packet p = packet(leg, 1000);
  dispatch_received_media(leg, p);
  leg.fax_detection = false;
  // "F" is the fax tone: reported as it is, never forwarded as a key.
  EXPECT_EQ(reported(), (std::vector<std::string>{"1", "*", "F", "#"}));
  EXPECT_EQ(info_signals, (std::vector<std::string>{"1", "*", "#"}));
  EXPECT_TRUE(leg.inband_dtmf.keys.empty());
  leg.rtp_destinations.clear();
}

TEST_F(inband_dtmf_dispatch, FaxToneIsNoKeyWithoutFaxDetection) {
  call_port& leg = source_leg();
  info_leg(21, phone_b);
  leg.rtp_destinations.insert(21);
  leg.inband_dtmf.keys = str("F4");
  received_packet p = packet(leg, 1000);
  dispatch_received_media(leg, p);
  EXPECT_EQ(reported(), (std::vector<std::string>{"4"}));
  EXPECT_EQ(info_signals, (std::vector<std::string>{"4"}));
  leg.rtp_destinations.clear();
}

TEST_F(inband_dtmf_dispatch, KeysBeforeTheTimeGateAreForwardedButNotReported) {
  call_port& leg = source_leg();
  info_leg(21, phone_b);
  leg.rtp_destinations.insert(21);
  set_server_setting(reg_time_before_dtmf, str("500"));
  leg.rx_packets = 5;  // 100 ms of media so far
  leg.inband_dtmf.keys = str("7");
  received_packet p = packet(leg, 1000);
  dispatch_received_media(leg, p);
  EXPECT_TRUE(reported().empty());
  EXPECT_EQ(info_signals, (std::vector<std::string>{"7"}));
  leg.rtp_destinations.clear();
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
      {'5', 1160, bytes({5, 0x0A, 0, 80}), 1160},      // a key starts
      {'5', 1320, bytes({5, 0x0A, 0, 160}), 1160},     // goes on, on the first time stamp
      {'5', 1480, bytes({5, 0x0A, 0, 240}), 1160},
      {' ', 1640, bytes({5, 0x8A, 0, 240}), 1160},     // ends once
      {'?', 1800, str(), 1800},
      {'#', 1960, bytes({11, 0x0A, 0, 80}), 1960},
      {'D', 2120, bytes({15, 0x8A, 0, 80}), 2120},     // another key while one runs
      {'D', 2280, bytes({15, 0x0A, 0, 160}), 2120},
  };
  call_port& leg = source_leg();
  destination(21, phone_b, true);
  leg.rtp_destinations.insert(21);
  for (const step& s : script) {
    SCOPED_TRACE(s.ts);
    hear(leg, s.heard);
    received_packet p = packet(leg, s.ts);
    dispatch_received_media(leg, p);
    if (s.payload.empty()) {
      EXPECT_EQ(p.codec, codec_id_internal);
      EXPECT_EQ(p.payload.length(), 160);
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
  hear(leg, '3');
  received_packet first = packet(leg, 4000);
  dispatch_received_media(leg, first);
  hear(leg, '3');
  received_packet second = packet(leg, 4080);
  dispatch_received_media(leg, second);
  EXPECT_EQ(second.payload, bytes({3, 0x0A, 0, 160}));
  EXPECT_EQ(leg.gen_event_duration, 160);
  leg.rtp_destinations.clear();
}

TEST_F(inband_dtmf_dispatch, NoConversionWithoutAWillingDestinationOrWithEvents) {
  call_port& leg = source_leg();
  destination(21, phone_b, false);
  leg.rtp_destinations.insert(21);
  hear(leg, '5');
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
