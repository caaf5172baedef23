// A description passed on to a bridged leg: the leg's own placeholders and
// stream ports put in (localize_sdp), and the re-offer that carries the
// other side's description under this leg's origin (transparent_offer).
#include <gtest/gtest.h>

#include <string>

#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"
#include "tests/server/call_port/port_fixture.h"

namespace {

const char* passed_text =
    "v=0\r\n"
    "o=alice 2890844526 2890844527 IN IP4 192.0.2.10\r\n"
    "s=Talk\r\n"
    "c=IN IP4 192.0.2.10\r\n"
    "t=0 0\r\n"
    "m=audio 4000 RTP/AVP 0\r\n"
    "c=IN IP4 192.0.2.11\r\n"
    "a=rtcp:4001\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "m=video 5000 RTP/AVP 96\r\n"
    "c=IN IP4 192.0.2.12\r\n"
    "a=rtcp:5005 IN IP4 192.0.2.12\r\n"
    "a=rtcp-fb:96 nack\r\n"
    "a=rtpmap:96 H264/90000\r\n"
    "m=application 6000 RTP/AVP 100\r\n"
    "a=rtcp:6001\r\n";

class LegAddresses : public port_fixture {
 protected:
  // A's video stream (index 1) gets a socket pair of its own.
  void open_video(call_port& leg) {
    passthrough_stream& video = leg.other_media[1];
    ASSERT_TRUE(video.rtp_socket.open(0, str::str_repeat('\0', 4), false));
    ASSERT_TRUE(video.rtcp_socket.open(0, str::str_repeat('\0', 4), false));
  }
};

TEST_F(LegAddresses, AudioGetsPlaceholdersOtherStreamsTheLegsPorts) {
  call_port& a = new_leg("a@x");
  open_video(a);
  const int video_rtp = a.other_media[1].rtp_socket.local_port();
  const int video_rtcp = a.other_media[1].rtcp_socket.local_port();
  sdp d{str(passed_text)};
  a.localize_sdp(d);
  EXPECT_EQ(text(d.origin_address), "{x-pre-adrs}");
  EXPECT_EQ(text(d.connection), "{x-pre-adrs}");
  ASSERT_EQ(d.media.size(), 3u);
  struct {
    const char* name;
    std::string port;
    std::vector<std::string> lines;
  } expected[] = {
      {"audio", "{x-pre-lport}", {"c=IN {x-pre-ipv} {x-pre-adrs}", "a=rtcp:{x-pre-cport}", "a=rtpmap:0 PCMU/8000"}},
      {"video with its own sockets",
       std::to_string(video_rtp),
       {"c=IN {x-pre-ipv} {x-pre-adrs}", "a=rtcp:" + std::to_string(video_rtcp), "a=rtcp-fb:96 nack",
        "a=rtpmap:96 H264/90000"}},
      // No sockets for it: refused, and no entry (no socket) made for it.
      {"application without an entry", "0", {"a=rtcp:6001"}},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(text(d.media[i].port), expected[i].port);
    std::vector<std::string> lines;
    for (const str& line : d.media[i].attributes) lines.push_back(text(line));
    EXPECT_EQ(lines, expected[i].lines);
  }
  EXPECT_EQ(a.other_media.count(2), 0u);
  EXPECT_NE(video_rtp, 0);
}

TEST_F(LegAddresses, ReofferCarriesTheOtherSideUnderOwnOrigin) {
  call_port& a = new_leg("a@x");
  call_port& b = new_leg("b@x");
  call_port& c = new_leg("c@x");
  open_video(a);
  a.local_sdp.session_id = str("777");
  a.local_sdp.session_version = str("99");
  // The lowest RTP destination's description is the one passed on.
  b.transparent_sdp = sdp(str(passed_text));
  c.transparent_sdp = sdp(str("v=0\r\no=c 1 1 IN IP4 192.0.2.99\r\ns=C\r\nt=0 0\r\nm=audio 1 RTP/AVP 8\r\n"));
  a.rtp_destinations = {c.port_index, b.port_index};
  ASSERT_LT(b.port_index, c.port_index);

  const sdp first = a.transparent_offer();
  EXPECT_EQ(text(a.local_sdp.session_version), "100");
  EXPECT_EQ(text(first.session_id), "777");
  EXPECT_EQ(text(first.session_version), "100");
  EXPECT_EQ(text(first.origin_user), "-");
  EXPECT_EQ(text(first.session_name), "-");
  ASSERT_EQ(first.media.size(), 3u);
  EXPECT_EQ(text(first.media[0].port), "{x-pre-lport}");
  EXPECT_EQ(text(first.media[1].port), std::to_string(a.other_media[1].rtp_socket.local_port()));
  const std::string written = text(first.to_string(false));
  EXPECT_NE(written.find("o=- 777 100 IN {x-pre-ipv} {x-pre-adrs}\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("s=-\r\n"), std::string::npos);
  EXPECT_EQ(written.find("192.0.2."), std::string::npos) << written;
  // B's own description is untouched.
  EXPECT_EQ(text(b.transparent_sdp.origin_user), "alice");
  EXPECT_EQ(text(b.transparent_sdp.media[0].port), "4000");

  const sdp second = a.transparent_offer();
  EXPECT_EQ(text(second.session_version), "101");
  EXPECT_EQ(text(a.local_sdp.session_version), "101");
}

TEST_F(LegAddresses, WithoutDestinationsTheOfferIsEmptyAndTheVersionStays) {
  call_port& a = new_leg("a@x");
  a.local_sdp.session_version = str("5");
  EXPECT_TRUE(a.transparent_offer().is_empty());
  EXPECT_EQ(text(a.local_sdp.session_version), "5");
  a.rtp_destinations = {5000};  // no such slot
  EXPECT_TRUE(a.transparent_offer().is_empty());
  EXPECT_EQ(text(a.local_sdp.session_version), "5");
}

}  // namespace
