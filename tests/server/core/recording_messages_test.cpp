#include "server/core/recording_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/post_recording.h"
#include "bus/soap_queues.h"
#include "foundation/ip_address.h"
#include "server/core/kadmel_dispatch.h"
#include "server/core/capture_handlers.h"
#include "server/core/recording_handlers.h"
#include "tests/support/payload_fields.h"

namespace {

str s(const char* text) { return str(text); }

TEST(RecordingMessages, UpMessagesTable) {
  struct {
    const char* name;
    str message;
    int32_t kind;
    soap_field_list fields;
  } cases[] = {
      {"record on", build_record_switch(12, s("on")), 20, {{19, "12"}, {135, "on"}}},
      {"record value as received", build_record_switch(0, s("")), 20, {{19, "0"}, {135, ""}}},
      {"recording written", build_media_file_written(4, s(""), s("recordings/x.wav")), 30,
       {{43, "4"}, {73, ""}, {53, "recordings/x.wav"}}},
      {"fax document", build_media_file_written(0, s("1023"), s("fax/r.tif")), 30,
       {{43, "0"}, {73, "1023"}, {53, "fax/r.tif"}}},
      {"fax progress", build_fax_progress(7, s("{\"state\":\"send_page\"}")), 85,
       {{19, "7"}, {15, "{\"state\":\"send_page\"}"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const soap_parsed parsed = soap_parse(c.message);
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(parsed.fields, c.fields);
  }
}

std::vector<str>& up() {
  static std::vector<str> messages;
  return messages;
}

TEST(RecordingMessages, PostersPostTheBuildersMessage) {
  up().clear();
  out_post_observer = [](const str& m) { up().push_back(m); };
  out_record_switch(3, s("off"));
  out_media_file_written(2, s(""), s("a.wav"));
  out_fax_progress(3, s("{}"));
  out_post_observer = nullptr;
  ASSERT_EQ(up().size(), 3u);
  EXPECT_EQ(raw_text(up()[0]), raw_text(build_record_switch(3, s("off"))));
  EXPECT_EQ(raw_text(up()[1]), raw_text(build_media_file_written(2, s(""), s("a.wav"))));
  EXPECT_EQ(raw_text(up()[2]), raw_text(build_fax_progress(3, s("{}"))));
}

TEST(RecordingMessages, RecordingAndCaptureKindsAreDispatched) {
  install_down_handlers();
  struct {
    int kind;
    void (*handler)(const str&);
  } cases[] = {
      {0, soap_pcap_sip_packet},     {5, soap_change_record_filename}, {70, soap_set_mute_recording},
      {72, soap_set_pcap},           {75, soap_set_recording},         {86, soap_set_conf_recording},
      {87, soap_end_conf_recording},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(down_handlers[c.kind], c.handler);
    c.handler(s(""));
    c.handler(s("\x13\x00\xff"));
  }
  // The up kinds of the same exchange have no server-side handler; 85 down
  // is the fax page, not the progress report.
  EXPECT_EQ(down_handlers[20], nullptr);
  EXPECT_EQ(down_handlers[30], nullptr);
}

TEST(RecordingMessages, EveryControlSideRequestHasAServerHandler) {
  install_down_handlers();
  const ip_endpoint a(str("\x7f\x00\x00\x01", 4), 5060);
  const str messages[] = {
      build_set_recording(s("1"), s("tape"), s("r.wav"), s("gsm"), 60, false, s("beep.wav")),
      build_set_conf_recording(4, s("conference"), s("c.wav"), s("gsm"), 0, true),
      build_end_conf_recording(4),
      build_set_mute_recording(s("1"), true),
      build_change_record_filename(s("1"), s("tape"), s("final.wav")),
      build_set_pcap(s("1"), 9, s("pcap/20260101/0000")),
      build_pcap_sip_packet(1, s("BYE sip:a SIP/2.0\r\n\r\n"), a, a),
  };
  for (const str& message : messages) {
    const int32_t kind = soap_parse(message).kind;
    SCOPED_TRACE(kind);
    EXPECT_NE(down_handlers[kind], nullptr);
    EXPECT_FALSE(kadmel_dispatch(message));
  }
}

}  // namespace
