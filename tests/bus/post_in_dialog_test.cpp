#include "bus/post_in_dialog.h"

#include <gtest/gtest.h>

#include <vector>

#include "bus/soap_queues.h"
#include "tests/support/payload_fields.h"

namespace {

struct Case {
  const char* name;
  str message;
  int32_t kind;
  soap_field_list fields;
};

TEST(PostInDialog, EachKindBuildsItsFieldsInOrder) {
  credential_pairs two = {{str("alice"), str("pw1")}, {str("bob"), str("")}};
  std::map<str, str> headers = {{str("Subject"), str("hi")}, {str("Date"), str("today")}};
  Case cases[] = {
      {"refer, short form", build_send_refer(str("5"), str("<sip:7@x>")), 56, {{19, "5"}, {144, "<sip:7@x>"}}},
      {"refer to registration",
       build_send_refer_to_registration(str("5"), str("sip:t@x"), str("<sip:a@x>"), str("<sip:b@x>"),
                                        str("sip:proxy"), str("reg-1")),
       56,
       {{19, "5"}, {150, "sip:t@x"}, {57, "<sip:a@x>"}, {144, "<sip:b@x>"}, {91, "sip:proxy"}, {115, "reg-1"}}},
      {"refer to registration without its Call-ID",
       build_send_refer_to_registration(str("5"), str("t"), str("f"), str("r"), str("p"), str()),
       56,
       {{19, "5"}, {150, "t"}, {57, "f"}, {144, "r"}, {91, "p"}}},
      {"reinvite with identity", build_send_reinvite(str("9"), str("\"A\" <sip:1@x>")), 57,
       {{19, "9"}, {17, "\"A\" <sip:1@x>"}}},
      {"reinvite without identity", build_send_reinvite(str("9"), str()), 57, {{19, "9"}}},
      {"refer response", build_refer_response(str("9"), 4294967295u, 202, str("Accepted")), 39,
       {{19, "9"}, {36, "4294967295"}, {26, "202"}, {51, "Accepted"}}},
      {"refer response for CSeq 0", build_refer_response(str("9"), 0, 202, str("Accepted")), -1, {}},
      {"refer notify", build_refer_notify(str("9"), str("SIP/2.0 200 Ok")), 40, {{19, "9"}, {15, "SIP/2.0 200 Ok"}}},
      {"info", build_send_info(str("3"), str("application/json"), str("{}")), 59,
       {{19, "3"}, {149, "application/json"}, {15, "{}"}}},
      {"aoc", build_send_aoc(str("3"), str("<aoc/>")), 51, {{19, "3"}, {8, "<aoc/>"}}},
      {"notify", build_send_notify(str("reg@h"), str("check-sync"), str(), str()), 53,
       {{19, "reg@h"}, {49, "check-sync"}, {149, ""}, {15, ""}}},
      {"notify talk", build_send_notify_talk(str("3"), str("hold")), 54, {{19, "3"}, {49, "hold"}}},
      {"message to two registrations without headers",
       build_send_message({str("r2"), str("r1")}, str("MESSAGE"), str("<sip:a@x>"), str("<sip:b@x>"), str("c1"),
                          str("text/plain"), str("hello"), {}),
       52,
       {{64, "r1"},
        {64, "r2"},
        {19, "c1"},
        {57, "<sip:a@x>"},
        {144, "<sip:b@x>"},
        {75, "MESSAGE"},
        {149, "text/plain"},
        {15, "hello"}}},
      {"message with headers",
       build_send_message({str("r1")}, str("MESSAGE"), str("f"), str("t"), str("c1"), str("ct"), str("b"), headers),
       52,
       {{64, "r1"},
        {19, "c1"},
        {57, "f"},
        {144, "t"},
        {75, "MESSAGE"},
        {149, "ct"},
        {15, "b"},
        {89, std::string("\x55\x00\x00\x04" "Date" "\x9f\x00\x00\x05" "today", 17)},
        {89, std::string("\x55\x00\x00\x07" "Subject" "\x9f\x00\x00\x02" "hi", 17)}}},
      {"ua-profile answer", build_ua_profile_answer(str("0004F2ABCDEF"), str("http://p/x"), true), 81,
       {{71, "0004F2ABCDEF"}, {151, "http://p/x"}, {34, "true"}}},
      {"dialog credentials", build_set_dialog_credentials(str("4"), two), 37,
       {{19, "4"}, {153, "alice"}, {95, "pw1"}, {153, "bob"}, {95, ""}}},
      {"dialog credentials, none", build_set_dialog_credentials(str("4"), {}), 37, {{19, "4"}}},
      {"registration credentials", build_set_registration_credentials(str("reg@h"), two), 71,
       {{64, "reg@h"}, {153, "alice"}, {95, "pw1"}, {153, "bob"}, {95, ""}}},
      {"publication password", build_send_password(str("key"), str("u"), str("p")), 55,
       {{66, "key"}, {153, "u"}, {95, "p"}}},
      {"publication password left empty", build_send_password(str("key"), str("u"), str()), 55,
       {{66, "key"}, {153, "u"}}},
      {"codecs", build_set_codecs(str("4"), str("pcmu g722"), true, 2, str("rfc2833")), 63,
       {{19, "4"}, {27, "pcmu g722"}, {28, "true"}, {29, "2"}, {47, "rfc2833"}}},
      {"codecs left empty", build_set_codecs(str("4"), str(), false, 256, str()), 63,
       {{19, "4"}, {28, "false"}, {29, "256"}}},
      {"policy, accepted",
       build_call_leg_policy(true, true, 12, 3600, str("4"), str("10.0.0.0/8"), str("x.com"), two), 64,
       {{19, "4"},
        {55, "true"},
        {148, "10.0.0.0/8"},
        {106, "x.com"},
        {153, "alice"},
        {95, "pw1"},
        {153, "bob"},
        {95, ""},
        {146, "true"},
        {43, "12"},
        {48, "3600"}}},
      {"policy, refused", build_call_leg_policy(false, true, 12, 3600, str("4"), str("n"), str("r"), two), 64,
       {{19, "4"}, {55, "false"}}},
      {"move ivr", build_move_ivr(str("3"), str("8")), 36, {{57, "3"}, {144, "8"}}},
      {"delete call port", build_delete_callport(1023), 11, {{66, "1023"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    soap_parsed p = soap_parse(c.message);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.fields, c.fields);
    if (c.kind >= 0) {
      str rest = c.message;
      int32_t tag = 0;
      str payload;
      ASSERT_TRUE(soap_next_tlv(rest, tag, payload));
      EXPECT_TRUE(rest.empty()) << "one outer field only";
    }
  }
}

class PostInDialogQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    posted().clear();
    kadmel_post_observer = [](const str& m) { posted().push_back(m); };
  }
  void TearDown() override { kadmel_post_observer = nullptr; }
  static std::vector<str>& posted() {
    static std::vector<str> list;
    return list;
  }
};

TEST_F(PostInDialogQueue, SendersPostWhatTheyBuildAndARefusedCSeqPostsNothing) {
  post_send_refer(str("5"), str("r"));
  post_refer_response(str("5"), 0, 202, str("Accepted"));
  post_refer_response(str("5"), 7, 603, str("Declined"));
  post_delete_callport(12);
  ASSERT_EQ(posted().size(), 3u);
  EXPECT_EQ(raw_text(posted()[0]), raw_text(build_send_refer(str("5"), str("r"))));
  EXPECT_EQ(raw_text(posted()[1]), raw_text(build_refer_response(str("5"), 7, 603, str("Declined"))));
  EXPECT_EQ(raw_text(posted()[2]), raw_text(build_delete_callport(12)));
}

}  // namespace
