#include "bus/post_dialog_state.h"

#include <gtest/gtest.h>

#include "tests/support/payload_fields.h"

namespace {

dialog_state_fields ringing(int32_t code) {
  dialog_state_fields f;
  f.call_id = str("17");
  f.max_duration = 7200;
  f.prompt_list = str("audio_en/ringback.wav");
  f.loop = true;
  f.code = code;
  f.reason = str("Ringing");
  return f;
}

TEST(PostDialogState, FieldsInOrderWithPlainRingingOnlyFor180And183) {
  struct Case {
    const char* name;
    int32_t code;
    const char* plain;  // nullptr: no tag 121
  } cases[] = {
      {"180", 180, "true"}, {"183", 183, "false"}, {"181", 181, nullptr}, {"200", 200, nullptr},
      {"1487", 1487, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    soap_parsed p = soap_parse(build_dialog_state_set(ringing(c.code)));
    EXPECT_EQ(p.kind, 65);
    soap_field_list expected = {{19, "17"}, {48, "7200"},  {99, "audio_en/ringback.wav"},
                                {100, "true"}, {98, "false"}, {31, ""},
                                {16, "false"}, {136, std::to_string(c.code)}};
    if (c.plain) expected.emplace_back(121, c.plain);
    expected.insert(expected.end(), {{137, "Ringing"}, {32, "false"}, {90, ""}});
    EXPECT_EQ(p.fields, expected);
  }
}

TEST(PostDialogState, CaptureTagsOnlyUpTo299) {
  dialog_state_fields f = ringing(200);
  f.reason = str("Ok");
  f.cobj_id = 42;
  f.capture_dir = str("pcap/20261217/0912");
  f.chair = true;
  f.proxy_peer = str("3");
  f.conference = str("800");
  soap_field_list answered = soap_parse(build_dialog_state_set(f)).fields;
  soap_field_list tail(answered.end() - 5, answered.end());
  EXPECT_EQ(tail, (soap_field_list{{137, "Ok"}, {96, "42"}, {111, "pcap/20261217/0912"}, {32, "true"}, {90, "3"}}));
  for (int32_t code : {300, 486, 1487}) {
    SCOPED_TRACE(code);
    f.code = code;
    for (const auto& [tag, value] : soap_parse(build_dialog_state_set(f)).fields) {
      EXPECT_NE(tag, 96);
      EXPECT_NE(tag, 111);
    }
  }
}

TEST(PostDialogState, CallerIdentity) {
  soap_parsed p = soap_parse(build_dialog_cid_set(str("12"), str("\"Bob\" <sip:20@x.com>")));
  EXPECT_EQ(p.kind, 62);
  EXPECT_EQ(p.fields, (soap_field_list{{19, "12"}, {17, "\"Bob\" <sip:20@x.com>"}}));
}

}  // namespace
