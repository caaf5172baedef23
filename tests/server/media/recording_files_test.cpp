// The recording files of a leg under their keys, their final names, and
// the one leg the RTP goes to.
#include "server/media/recording_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/server/media/media_port_fixture.h"

namespace media_port_test {
namespace {

// What the record files were asked to do, in order.
struct file_event {
  std::string event;  // "open", "close"
  std::string name;
  std::string data;   // the final name of a close
  uint32_t format = 0;
  uint32_t limit = 0;
  bool append = false;
  bool operator==(const file_event&) const = default;
};
std::vector<file_event>& events() {
  static std::vector<file_event> list;
  return list;
}

class recording_files : public media_port_fixture {
 protected:
  void SetUp() override {
    media_port_fixture::SetUp();
    events().clear();
    on_record_file = [](const record_file& file, const char* event, const str& data) {
      if (std::string(event) == "write") return;
      events().push_back({event, to_std(file.name), to_std(data), file.format, file.limit, file.append});
    };
  }
  void TearDown() override {
    on_record_file = nullptr;
    media_port_fixture::TearDown();
  }
  udp_socket phones[3];
};

TEST(RecordFormatCode, WordsAndTargets) {
  struct {
    const char* format;
    const char* target;
    int32_t code;
  } cases[] = {
      {"true", "a.wav", 49}, {"gsm", "a.wav", 49},     {"linear", "a.wav", 1}, {"linear2", "a.wav", 2},
      {"", "a.wav", 7},      {"GSM", "a.wav", 7},      {"Linear", "a.wav", 7}, {"pcmu", "a.wav", 7},
      {"gsm", "", 0},        {"linear2", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " / " + c.target);
    EXPECT_EQ(record_format_code(str(c.format), str(c.target)), c.code);
  }
}

TEST_F(recording_files, TwoKeysAreIndependentAndAStopEndsOnlyItsOwn) {
  call_port& a = make_leg(40, phones[0]);
  a.add_record_file(str("tape"), str("rec/tape.wav"), 2, 60, false);
  a.add_record_file(str("record"), str("rec/ad-hoc.wav"), 49, 0, true);
  ASSERT_EQ(a.record_files.size(), 2u);
  EXPECT_EQ(to_std(a.record_files[str("tape")].name), "rec/tape.wav");
  EXPECT_EQ(a.record_files[str("tape")].format, 2);
  EXPECT_EQ(a.record_files[str("tape")].limit, 60);
  EXPECT_TRUE(a.record_files[str("record")].append);
  a.add_record_file(str("tape"), str(), 0, 0, false);
  ASSERT_EQ(a.record_files.size(), 1u);
  EXPECT_TRUE(a.record_files[str("record")].file.is_open());
  // The limit reaches the file in 10 ms units: 60 s end after 6000 frames.
  const std::vector<file_event> expected{
      {"open", "rec/tape.wav", "", 2, 6000, false},
      {"open", "rec/ad-hoc.wav", "", 49, 0, true},
      {"close", "rec/tape.wav", "", 2, 6000, false},
  };
  EXPECT_EQ(events(), expected);
}

TEST_F(recording_files, ANewNameForAKeyFinishesTheOldFile) {
  call_port& a = make_leg(40, phones[0]);
  a.add_record_file(str("tape"), str("one.wav"), 7, 0, false);
  change_record_filename(a, str("tape"), str("one-final.wav"));
  a.add_record_file(str("tape"), str("two.wav"), 1, 0, false);
  ASSERT_EQ(a.record_files.size(), 1u);
  ASSERT_EQ(events().size(), 3u);
  EXPECT_EQ(events()[1], (file_event{"close", "one.wav", "one-final.wav", 7, 0, false}));
  EXPECT_EQ(events()[2], (file_event{"open", "two.wav", "", 1, 0, false}));
}

TEST_F(recording_files, FinalNameTakesEffectAtTheStop) {
  call_port& a = make_leg(40, phones[0]);
  a.add_record_file(str("tape"), str("running.wav"), 7, 0, false);
  change_record_filename(a, str("other"), str("lost.wav"));  // no such key: nothing
  EXPECT_EQ(a.record_files.size(), 1u);
  change_record_filename(a, str("tape"), str("final.wav"));
  EXPECT_EQ(to_std(a.record_files[str("tape")].file.name), "running.wav");  // still written under its first name
  a.add_record_file(str("tape"), str(), 0, 0, false);
  ASSERT_EQ(events().size(), 2u);
  EXPECT_EQ(events()[1], (file_event{"close", "running.wav", "final.wav", 7, 0, false}));
}

TEST_F(recording_files, RecordingsDecideTheMediaModeAndAStopOfNothingStillDecides) {
  call_port& a = make_leg(40, phones[0]);
  make_leg(41, phones[1]).set_rtp_dest({40});
  a.set_rtp_dest({41});
  a.determine_pt_mode();
  ASSERT_EQ(a.send_paused, 1) << "pass-through to begin with";
  a.add_record_file(str("tape"), str("x.wav"), 7, 0, false);
  EXPECT_EQ(a.send_paused, 0) << "a recording needs the decoded audio";
  a.add_record_file(str("tape"), str(), 0, 0, false);
  EXPECT_EQ(a.send_paused, 1);
  // The mode is chosen again also when the key was not recording: a leg
  // whose mode is stale gets it right.
  a.send_paused = 0;
  a.add_record_file(str("nothing"), str(), 0, 0, false);
  EXPECT_EQ(a.send_paused, 1);
  EXPECT_TRUE(events().size() == 2u);
}

TEST_F(recording_files, ClearingTheLegClosesEveryRecording) {
  call_port& a = make_leg(40, phones[0]);
  a.add_record_file(str("tape"), str("a.wav"), 7, 0, false);
  a.add_record_file(str("record"), str("b.wav"), 7, 0, false);
  a.clear();
  EXPECT_TRUE(a.record_files.empty());
  int closes = 0;
  for (const file_event& e : events()) closes += e.event == "close";
  EXPECT_EQ(closes, 2);
}

TEST_F(recording_files, ConnectedPortIsTheOneDestination) {
  call_port& a = make_leg(40, phones[0]);
  make_leg(41, phones[1]);
  make_leg(42, phones[2]);
  update_connected_port(a);
  EXPECT_EQ(a.connected_port, -1);
  a.set_rtp_dest({41});
  update_connected_port(a);
  EXPECT_EQ(a.connected_port, 41);
  a.set_rtp_dest({41, 42});
  update_connected_port(a);
  EXPECT_EQ(a.connected_port, -1);
  for (int32_t index : {-1, 1024, 5000}) {
    set_connected_port(a, index);
    EXPECT_EQ(a.connected_port, -1) << index;
  }
  set_connected_port(a, 0);
  EXPECT_EQ(a.connected_port, 0);
  set_connected_port(a, 1023);
  EXPECT_EQ(a.connected_port, 1023);
}

}  // namespace
}  // namespace media_port_test
