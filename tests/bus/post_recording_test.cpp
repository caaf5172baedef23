#include "bus/post_recording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/down_messages.h"
#include "foundation/ip_address.h"
#include "tests/support/payload_fields.h"

namespace {

str s(const char* text) { return str(text); }

std::string nested(const std::string& address, const char* port) {
  return raw_text(soap_tlv(4, str(address.data(), static_cast<int32_t>(address.size()))) + soap_tlv_cstr(101, port));
}

TEST(PostRecording, MessagesTable) {
  const std::string v4("\xc0\x00\x02\x01", 4);
  const std::string v6 = std::string("\x20\x01\x0d\xb8", 4) + std::string(11, '\0') + "\x01";
  const ip_endpoint local(str(v4.data(), 4), 5060);
  const ip_endpoint remote(str(v6.data(), 16), 5061);
  struct {
    const char* name;
    str message;
    int32_t kind;
    soap_field_list fields;
  } cases[] = {
      {"record a leg with a limit", build_set_recording(s("7"), s("tape"), s("recordings/a.wav"), s("gsm"), 3600, false, s("x.wav")),
       75, {{19, "7"}, {64, "tape"}, {108, "gsm"}, {109, "recordings/a.wav"}, {48, "3600"}, {9, "false"}, {99, "x.wav"}}},
      {"stop: no limit even when set", build_set_recording(s("7"), s("tape"), s(""), s(""), 3600, false, s("")),
       75, {{19, "7"}, {64, "tape"}, {108, ""}, {109, ""}, {9, "false"}}},
      {"no limit of 0", build_set_recording(s("c@h"), s("record"), s("r.wav"), s("ulaw"), 0, true, s("")),
       75, {{19, "c@h"}, {64, "record"}, {108, "ulaw"}, {109, "r.wav"}, {9, "true"}}},
      {"no negative limit", build_set_recording(s("c"), s("record"), s("r.wav"), s("linear2"), -5, false, s("")),
       75, {{19, "c"}, {64, "record"}, {108, "linear2"}, {109, "r.wav"}, {9, "false"}}},
      {"recording server", build_set_recording(s("3"), s("tape"), s("sips:rec@example.com"), s("ulaw"), 60, false, s("")),
       75, {{19, "3"}, {64, "tape"}, {108, "ulaw"}, {109, "sips:rec@example.com"}, {48, "60"}, {9, "false"}}},
      {"conference", build_set_conf_recording(-12, s("conference"), s("d/conf12.wav"), s("gsm"), 90, true),
       86, {{19, "-12"}, {64, "conference"}, {108, "gsm"}, {109, "d/conf12.wav"}, {48, "90"}, {9, "true"}}},
      {"conference stop", build_set_conf_recording(5, s("conference"), s(""), s("gsm"), 90, true),
       86, {{19, "5"}, {64, "conference"}, {108, "gsm"}, {109, ""}, {9, "true"}}},
      {"conference end", build_end_conf_recording(5), 87, {{19, "5"}}},
      {"mute", build_set_mute_recording(s("9"), true), 70, {{19, "9"}, {84, "true"}}},
      {"unmute", build_set_mute_recording(s("9"), false), 70, {{19, "9"}, {84, "false"}}},
      {"final name", build_change_record_filename(s("9"), s("tape"), s("recordings/b.wav")), 5,
       {{19, "9"}, {64, "tape"}, {109, "recordings/b.wav"}}},
      {"capture", build_set_pcap(s("cid-1"), 42, s("pcap/20260101/0930")), 72,
       {{19, "cid-1"}, {96, "42"}, {111, "pcap/20260101/0930"}}},
      {"leave capture", build_set_pcap(s("cid-1"), 0, s("pcap/20260101/0930")), 72, {{19, "cid-1"}, {96, "0"}}},
      {"leave capture, negative", build_set_pcap(s("cid-1"), -1, s("")), 72, {{19, "cid-1"}, {96, "-1"}}},
      {"transmitted packet", build_pcap_sip_packet(1023, s("OPTIONS sip:a SIP/2.0\r\n\r\n"), local, remote), 0,
       {{64, "1023"}, {73, "OPTIONS sip:a SIP/2.0\r\n\r\n"}, {134, nested(v4, "5060")}, {45, nested(v6, "5061")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const soap_parsed parsed = soap_parse(c.message);
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(parsed.fields, c.fields);
    EXPECT_EQ(raw_text(soap_tlv(c.kind, soap_outer(c.message).second)), raw_text(c.message)) << "one field only";
  }
}

TEST(PostRecording, PostersPostTheirBuildersMessage) {
  take_down_messages();
  const ip_endpoint a(str("\x7f\x00\x00\x01", 4), 5060);
  post_set_mute_recording(s("4"), true);
  post_change_record_filename(s("4"), s("tape"), s("x.wav"));
  post_pcap_sip_packet(0, s("BYE"), a, a);
  const std::vector<str> posted = take_down_messages();
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(raw_text(posted[0]), raw_text(build_set_mute_recording(s("4"), true)));
  EXPECT_EQ(raw_text(posted[1]), raw_text(build_change_record_filename(s("4"), s("tape"), s("x.wav"))));
  EXPECT_EQ(raw_text(posted[2]), raw_text(build_pcap_sip_packet(0, s("BYE"), a, a)));
}

}  // namespace
