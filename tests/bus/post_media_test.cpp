#include "bus/post_media.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "tests/support/test_util.h"

namespace {

using field_list = std::vector<std::pair<int32_t, std::string>>;

str s(const char* text) { return str(text); }

void parse(const str& message, int32_t& kind, field_list& fields) {
  str rest = message;
  str payload;
  ASSERT_TRUE(soap_next_tlv(rest, kind, payload));
  EXPECT_TRUE(rest.empty());
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(payload, tag, value)) fields.push_back({tag, to_std(value)});
}

TEST(PostMedia, MessagesTable) {
  const std::string page(216 * 3, '\x5a');
  struct {
    const char* name;
    str message;
    int32_t kind;
    field_list fields;
  } cases[] = {
      {"add receiver", build_change_rtp_dest(s("a"), s("17")), 6, {{19, "a"}, {2, "17"}}},
      {"clear receivers", build_clear_rtp_dest(s("a")), 7, {{19, "a"}}},
      {"connect", build_connect_calls(s("first"), s("2")), 10, {{19, "first"}, {19, "2"}}},
      {"conference mute", build_conf_mute(s("4711"), true), 9, {{30, "4711"}, {84, "true"}}},
      {"conference unmute", build_conf_mute(s("4711"), false), 9, {{30, "4711"}, {84, "false"}}},
      {"leg mute", build_call_mute(s("c"), true), 4, {{19, "c"}, {84, "true"}}},
      {"announcement", build_conference_announcement(s("12"), s("audio_en/joined.wav")), 8,
       {{30, "12"}, {85, "audio_en/joined.wav"}}},
      {"flush", build_audio_flush(s("audio_moh/x.wav")), 2, {{53, "audio_moh/x.wav"}}},
      {"delete from disk", build_delete_file(s("recordings/r.wav"), false), 12,
       {{85, "recordings/r.wav"}, {16, "false"}}},
      {"delete from cache", build_delete_file(s("recordings/r.wav"), true), 12,
       {{85, "recordings/r.wav"}, {16, "true"}}},
      {"speed", build_playback_speed(s("c"), -2), 73, {{19, "c"}, {133, "-2"}}},
      {"fax detection", build_fax_detection(s("c"), true), 66, {{19, "c"}, {52, "true"}}},
      {"t38 without ced", build_start_t38(s("c"), s("fax/1.tif"), false, true), 79,
       {{19, "c"}, {109, "fax/1.tif"}, {52, "true"}}},
      {"audio fax with ced", build_start_t38(s("c"), s("fax/1.tif"), true, false), 79,
       {{19, "c"}, {109, "fax/1.tif"}, {135, "ced"}, {52, "false"}}},
      {"fax page", build_add_fax_page(s("c"), from_std(page), 3), 85,
       {{19, "c"}, {15, page}, {117, "3"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t kind = -1;
    field_list fields;
    parse(c.message, kind, fields);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(fields, c.fields);
  }
}

std::vector<std::string>& posted() {
  static std::vector<std::string> messages;
  return messages;
}
std::vector<std::string>& reported() {
  static std::vector<std::string> files;
  return files;
}

class post_media : public ::testing::Test {
 protected:
  void SetUp() override {
    posted().clear();
    reported().clear();
    kadmel_post_observer = [](const str& message) { posted().push_back(to_std(message)); };
    saved_report_ = after_file_deletion_posted;
  }
  void TearDown() override {
    kadmel_post_observer = nullptr;
    on_post_delete_file = nullptr;
    after_file_deletion_posted = saved_report_;
  }
  void (*saved_report_)(int32_t, const str&) = nullptr;
};

// The senders post what the builders make; a deletion is observed first,
// posted, then reported to the records.
TEST_F(post_media, SendersPost) {
  on_post_delete_file = [](int32_t domain, const str& file) {
    EXPECT_TRUE(posted().empty());
    reported().push_back("seen " + std::to_string(domain) + " " + to_std(file));
  };
  after_file_deletion_posted = [](int32_t domain, const str& file) {
    EXPECT_EQ(posted().size(), 1u);
    reported().push_back("done " + std::to_string(domain) + " " + to_std(file));
  };
  post_delete_file(3, s("recordings/x.wav"), true);
  ASSERT_EQ(posted().size(), 1u);
  EXPECT_EQ(posted()[0], to_std(build_delete_file(s("recordings/x.wav"), true)));
  EXPECT_EQ(reported(), (std::vector<std::string>{"seen 3 recordings/x.wav", "done 3 recordings/x.wav"}));

  posted().clear();
  post_change_rtp_dest(s("a"), s("b"));
  post_clear_rtp_dest(s("a"));
  post_connect_calls(s("a"), s("b"));
  post_conf_mute(s("1"), true);
  post_audio_flush(s("f"));
  post_playback_speed(s("a"), 1);
  post_fax_detection(s("a"), false);
  post_start_t38(s("a"), s("f"), false, true);
  for (int page = 1; page <= 3; ++page) post_add_fax_page(s("a"), str::str_int(page), 3);
  const std::vector<std::string> expected = {
      to_std(build_change_rtp_dest(s("a"), s("b"))), to_std(build_clear_rtp_dest(s("a"))),
      to_std(build_connect_calls(s("a"), s("b"))),   to_std(build_conf_mute(s("1"), true)),
      to_std(build_audio_flush(s("f"))),             to_std(build_playback_speed(s("a"), 1)),
      to_std(build_fax_detection(s("a"), false)),    to_std(build_start_t38(s("a"), s("f"), false, true)),
      to_std(build_add_fax_page(s("a"), s("1"), 3)), to_std(build_add_fax_page(s("a"), s("2"), 3)),
      to_std(build_add_fax_page(s("a"), s("3"), 3)),
  };
  EXPECT_EQ(posted(), expected);
}

}  // namespace
