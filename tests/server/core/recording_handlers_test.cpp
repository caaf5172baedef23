// The recording requests on the server side: a leg's recordings into files,
// the recorder leg toward a recording server, mute, final names and the
// recordings of conference rooms.
#include "server/core/recording_handlers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/post_recording.h"
#include "bus/soap_tags.h"
#include "server/codecs/confmix.h"
#include "tests/server/core/media_fixture.h"
#include "tests/support/scripted_random.h"

namespace media_test {
namespace {

// The payload of a whole message built by the control side's builders.
str payload_of(const str& message) {
  str rest = message, payload;
  int32_t kind = 0;
  soap_next_tlv(rest, kind, payload);
  return payload;
}

struct file_event {
  std::string event;
  std::string name;
  std::string data;
  uint32_t format;
  uint32_t id;
};
std::vector<file_event>& events() {
  static std::vector<file_event> list;
  return list;
}

class recording_handlers : public media_fixture {
 protected:
  void SetUp() override {
    media_fixture::SetUp();
    events().clear();
    on_record_file = [](const record_file& file, const char* event, const str& data) {
      events().push_back({event, t(file.name), t(data), file.format, file.id});
    };
  }
  void TearDown() override {
    on_record_file = nullptr;
    media_fixture::TearDown();
  }

  static void record(const char* call_id, const char* name, const char* target, const char* format,
                     int32_t max_duration = 0, bool append = false, const char* prompts = "") {
    soap_set_recording(payload_of(build_set_recording(s(call_id), s(name), s(target), s(format), max_duration,
                                                      append, s(prompts))));
  }

  // The leg in use other than those named, -1 when none.
  static int32_t other_leg(std::initializer_list<int32_t> known) {
    for (int32_t i = 0; i < call_port_count; ++i) {
      if (call_port_at(i)->is_free()) continue;
      bool listed = false;
      for (int32_t k : known) listed = listed || k == i;
      if (!listed) return i;
    }
    return -1;
  }

  // The SIP packets the server sent up, as text.
  static std::vector<std::string> sent_packets() {
    std::vector<std::string> out;
    for (const std::string& m : up_posts()) {
      const parsed_message p = parse_message(str(m.data(), static_cast<int32_t>(m.size())));
      for (const auto& [tag, value] : p.fields)
        if (value.find("SIP/2.0") != std::string::npos) out.push_back(value);
    }
    return out;
  }
};

TEST_F(recording_handlers, FileRecordingsByNameAndFormat) {
  call_port& leg = make_leg(10, "leg-a@h");
  leg.domain_id = 4;
  record("leg-a@h", "tape", "rec/a.wav", "linear2", 30, true);
  record("leg-a@h", "record", "rec/b.wav", "true");
  record("10", "x", "rec/c.wav", "GSM");  // named by port index; the word's case counts
  ASSERT_EQ(leg.record_files.size(), 3u);
  EXPECT_EQ(leg.record_files[s("tape")].format, 2);
  EXPECT_EQ(leg.record_files[s("tape")].limit, 30);
  EXPECT_TRUE(leg.record_files[s("tape")].append);
  EXPECT_EQ(leg.record_files[s("record")].format, 49);
  EXPECT_FALSE(leg.record_files[s("record")].append);
  EXPECT_EQ(leg.record_files[s("x")].format, 7);
  EXPECT_EQ(events()[0].id, 4u) << "the leg's domain goes with the file";
  // An empty target stops only the recording of that name.
  record("leg-a@h", "tape", "", "linear2");
  ASSERT_EQ(leg.record_files.size(), 2u);
  EXPECT_EQ(leg.record_files.count(s("tape")), 0u);
  EXPECT_EQ(events().back().event, "close");
  EXPECT_EQ(events().back().name, "rec/a.wav");
  // No leg by that name: nothing.
  record("nobody@h", "tape", "rec/z.wav", "gsm");
  EXPECT_EQ(events().size(), 4u);
}

TEST_F(recording_handlers, PromptsGoToTheLegAndItsDestinations) {
  call_port& a = make_leg(10, "a@h");
  call_port& b = make_leg(11, "b@h");
  a.rtp_destinations = {11, 1024};
  record("a@h", "tape", "rec/a.wav", "", 0, false, "beep.wav");
  EXPECT_EQ(t(a.play_spec), "beep.wav");
  EXPECT_EQ(t(b.play_spec), "beep.wav");
  EXPECT_EQ(a.record_files.size(), 1u) << "the recording does not wait for the prompts";
}

TEST_F(recording_handlers, MuteAndFinalName) {
  call_port& leg = make_leg(10, "a@h");
  record("a@h", "tape", "rec/run.wav", "");
  soap_set_mute_recording(payload_of(build_set_mute_recording(s("a@h"), true)));
  EXPECT_TRUE(leg.recording_muted);
  EXPECT_TRUE(leg.record_files[s("tape")].file.is_open()) << "muting keeps the file open";
  soap_set_mute_recording(payload_of(build_set_mute_recording(s("a@h"), false)));
  EXPECT_FALSE(leg.recording_muted);
  soap_change_record_filename(payload_of(build_change_record_filename(s("a@h"), s("tape"), s("rec/final.wav"))));
  soap_change_record_filename(payload_of(build_change_record_filename(s("a@h"), s("none"), s("rec/x.wav"))));
  record("a@h", "tape", "", "");
  ASSERT_EQ(events().size(), 2u);
  EXPECT_EQ(events()[1].event, "close");
  EXPECT_EQ(events()[1].name, "rec/run.wav");
  EXPECT_EQ(events()[1].data, "rec/final.wav");
}

TEST_F(recording_handlers, ConferenceRecordings) {
  conference_mixer(7, 3);
  soap_set_conf_recording(payload_of(build_set_conf_recording(7, s("conference"), s("rec/c1.wav"), s("gsm"), 60, false)));
  soap_set_conf_recording(payload_of(build_set_conf_recording(7, s("second"), s("rec/c2.wav"), s("linear"), 0, true)));
  soap_set_conf_recording(payload_of(build_set_conf_recording(8, s("conference"), s("rec/no.wav"), s("gsm"), 0, false)));
  EXPECT_EQ(conference_mixers.count(8), 0u) << "no room is made for a recording";
  confmix& room = conference_mixers.at(7);
  ASSERT_EQ(room.recordings.size(), 2u);
  EXPECT_EQ(room.recordings[s("conference")].file.format, 49u);
  EXPECT_EQ(room.recordings[s("conference")].file.limit, 6000u);
  EXPECT_TRUE(room.recordings[s("second")].file.append);
  EXPECT_EQ(events()[0].id, 3u);
  soap_set_conf_recording(payload_of(build_set_conf_recording(7, s("second"), s(""), s("linear"), 0, false)));
  EXPECT_EQ(room.recordings.size(), 1u);
  soap_set_conf_recording(payload_of(build_set_conf_recording(7, s("second"), s("rec/c3.wav"), s("linear"), 0, false)));
  soap_end_conf_recording(payload_of(build_end_conf_recording(7)));
  soap_end_conf_recording(payload_of(build_end_conf_recording(9)));
  EXPECT_TRUE(room.recordings.empty());
  int closes = 0;
  for (const file_event& e : events()) closes += e.event == "close";
  EXPECT_EQ(closes, 3);
}

struct recorder_case {
  const char* target;
  const char* route;
  bool metadata;
};

TEST_F(recording_handlers, RecorderLegCallsTheRecordingServer) {
  const recorder_case cases[] = {
      {"sip:srs@127.0.0.1:5099", "<sip:srs@127.0.0.1:5099>", true},
      {"sips:srs@127.0.0.1:5061", "<sips:srs@127.0.0.1:5061>", true},
      {"trunk:srs@127.0.0.1:5099", "<sip:srs@127.0.0.1:5099>", false},
  };
  for (const recorder_case& c : cases) {
    SCOPED_TRACE(c.target);
    call_port& a = make_leg(10, "a@h");
    call_port& b = make_leg(11, "b@h");
    a.domain_id = 5;
    a.local_party = name_addr(s("\"Alice\" <sip:100@pbx.test>;tag=la"));
    a.remote_party = name_addr(s("\"Bob\" <sip:101@pbx.test>;tag=ra"));
    b.remote_party = name_addr(s("<sip:200@far.test>;tag=rb"));
    a.rtp_destinations = {11};
    up_posts().clear();
    int32_t index = -1;
    {
      scripted_random bytes({0x11});
      record("a@h", "tape", c.target, "gsm", 120);
      index = other_leg({10, 11});
    }
    ASSERT_GE(index, 0) << "a recorder leg";
    call_port& recorder = *call_port_at(index);
    EXPECT_EQ(t(recorder.call_id), "1111111111111111@pbx");
    EXPECT_EQ(t(recorder.local_party.tag()), "286331153") << "the tag comes from the secure source";
    EXPECT_EQ(t(recorder.local_party.get_uri().to_string()), "sip:101@pbx.test");
    EXPECT_EQ(t(recorder.local_party.get_display_name()), "Bob");
    EXPECT_EQ(t(recorder.remote_party.get_uri().to_string()), "sip:100@pbx.test");
    EXPECT_TRUE(recorder.remote_party.tag().empty());
    EXPECT_EQ(recorder.domain_id, 5);
    EXPECT_FALSE(recorder.report_dtmf);
    EXPECT_TRUE(recorder.controlled);
    ASSERT_EQ(recorder.route_set.size(), 1u);
    EXPECT_EQ(t(recorder.route_set[0]), c.route);
    EXPECT_TRUE(a.record_files.empty()) << "no file for a recording server";
    EXPECT_EQ(a.listeners.count(index), 1u) << "the recorder takes a copy of the leg's media";
    EXPECT_EQ(recorder.siprec_metadata.empty(), !c.metadata);
    // The INVITE went out, with the metadata as a second body part.
    const std::vector<std::string> packets = sent_packets();
    ASSERT_FALSE(packets.empty());
    const std::string& invite = packets.front();
    EXPECT_NE(invite.find("INVITE " + std::string(c.route).substr(1, std::string(c.route).size() - 2) + " SIP/2.0"),
              std::string::npos)
        << invite;
    EXPECT_EQ(invite.find("application/rs-metadata+xml") != std::string::npos, c.metadata) << invite;
    EXPECT_EQ(invite.find("multipart/mixed") != std::string::npos, c.metadata) << invite;
    if (c.metadata) {
      EXPECT_NE(invite.find("<session session_id=\"1111111111111111@pbx\">"), std::string::npos);
      EXPECT_NE(invite.find("<nameID aor=\"sip:101@pbx.test\"><name>Bob</name></nameID>"), std::string::npos);
      EXPECT_NE(invite.find("<nameID aor=\"sip:200@far.test\"><name></name></nameID>"), std::string::npos);
    }
    // The recorder ends with the recorded leg.
    call_port::erase_call_port(10);
    EXPECT_TRUE(recorder.hangup_sent) << "recorder left running";
    for (int32_t i = 0; i < call_port_count; ++i)
      if (!call_port_at(i)->is_free()) wipe_call_port(i);
    callid_ports.clear();
  }
}

// The recording switches the server half reported up.
std::vector<parsed_message> record_switches() {
  std::vector<parsed_message> switches;
  for (const std::string& m : up_posts()) {
    parsed_message p = parse_message(str(m.data(), static_cast<int32_t>(m.size())));
    if (p.kind == soap_kind_record_switch) switches.push_back(p);
  }
  return switches;
}

TEST_F(recording_handlers, RecorderWithoutFreePortIsReportedAsFailed) {
  make_leg(10, "a@h");
  // Every Call-ID entry taken: no slot for the recorder.
  for (int32_t i = 0; i < call_port_count; ++i) callid_ports.emplace(str::format("busy-%d", fmt_int(i)), 10);
  up_posts().clear();
  record("a@h", "tape", "sip:srs@127.0.0.1", "");
  EXPECT_EQ(other_leg({10}), -1);
  const std::vector<parsed_message> switches = record_switches();
  ASSERT_EQ(switches.size(), 1u);
  const std::vector<std::pair<int32_t, std::string>> fields{{19, "10"}, {135, "failed"}};
  EXPECT_EQ(switches[0].fields, fields);
}

TEST_F(recording_handlers, ServerAddressThatWouldBreakTheInviteIsRefused) {
  const char* targets[] = {"sip:srs@127.0.0.1>\r\nX-Injected: 1", "sip:srs@127.0.0.1\nRoute: <sip:evil>",
                           "sips:a b@127.0.0.1", "trunk:srs@127.0.0.1>", "sip:\"srs\"@127.0.0.1"};
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    make_leg(10, "a@h");
    up_posts().clear();
    record("a@h", "tape", target, "");
    EXPECT_EQ(other_leg({10}), -1) << "no recorder leg";
    EXPECT_EQ(record_switches().size(), 1u) << "reported as a failed recording";
    EXPECT_TRUE(call_port_at(10)->record_files.empty());
  }
}

}  // namespace
}  // namespace media_test
