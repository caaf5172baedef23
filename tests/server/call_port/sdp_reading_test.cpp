// The pure readers of a received session description: classification,
// repeat check, RTCP attributes, pass-through endpoints and SDES crypto
// attributes, with tables of damaged inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/encoding.h"
#include "server/call_port/identity_update.h"
#include "server/call_port/info_notify.h"
#include "server/call_port/sdp_offer_answer.h"
#include "server/call_port/session_measurements.h"
#include "tests/support/test_util.h"
#include "tests/server/call_port/session_item_rows.h"

namespace {

str sdp_text(const std::string& media) {
  return from_std("v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=-\r\nc=IN IP4 192.0.2.1\r\nt=0 0\r\n" + media);
}

std::string endpoint_text(const ip_endpoint& e) {
  if (e.address.empty()) return "-:" + std::to_string(e.port);
  return to_std(ip_adr_to_string(e.address)) + ":" + std::to_string(e.port);
}

TEST(SdpReading, ClassifiesMediaDescriptions) {
  struct row {
    const char* name;
    const char* media;
    bool audio_strict;
    bool audio_search;
    bool t38;
    int negotiated;
  } rows[] = {
      {"audio only", "m=audio 4000 RTP/AVP 0\r\n", true, true, false, 0},
      {"audio and video", "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96\r\n", false, true,
       false, 0},
      {"no m-line", "", true, false, false, -1},
      {"t38 alone", "m=image 4000 udptl t38\r\n", false, false, true, -1},
      {"t38 and audio", "m=audio 4000 RTP/AVP 0\r\nm=image 4002 udptl t38\r\n", false, true, true,
       0},
      {"image over tcp is not t38", "m=image 4000 TCP t38\r\n", false, false, false, -1},
      {"foreign profile skipped", "m=audio 4000 RTP/XYZ 0\r\nm=audio 4002 RTP/AVP 8\r\n", true,
       true, false, 1},
      {"savpf", "m=audio 4000 RTP/SAVPF 0\r\n", true, true, false, 0},
      {"dtls", "m=audio 4000 UDP/TLS/RTP/SAVPF 0\r\n", true, true, false, 0},
      {"profile is case-sensitive", "m=audio 4000 rtp/avp 0\r\n", true, true, false, -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const sdp d(sdp_text(r.media));
    EXPECT_EQ(sdp_counts_as_audio(d, false), r.audio_strict);
    EXPECT_EQ(sdp_counts_as_audio(d, true), r.audio_search);
    EXPECT_EQ(sdp_offers_t38(d), r.t38);
    EXPECT_EQ(sdp_negotiated_audio_index(d), r.negotiated);
  }
}

TEST(SdpReading, RepeatNeedsSameTextAndDirection) {
  const sdp a(sdp_text("m=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n"));
  const sdp same(sdp_text("m=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n"));
  const sdp held(sdp_text("m=audio 4000 RTP/AVP 0\r\na=sendonly\r\n"));
  const sdp other_key(sdp_text("m=audio 4000 RTP/SAVP 0\r\na=crypto:1 X inline:AAAA\r\n"));
  const sdp new_key(sdp_text("m=audio 4000 RTP/SAVP 0\r\na=crypto:1 X inline:BBBB\r\n"));
  EXPECT_TRUE(sdp_same_text(a, same));
  EXPECT_FALSE(sdp_same_text(a, held));
  // A new key in an otherwise unchanged description must reach the leg.
  EXPECT_FALSE(sdp_same_text(other_key, new_key));
}

TEST(SdpReading, AttributeNamesAndValues) {
  EXPECT_EQ(to_std(sdp_attribute_name(str("a=rtpmap:0 PCMU/8000"))), "rtpmap");
  EXPECT_EQ(to_std(sdp_attribute_name(str("a=sendrecv"))), "sendrecv");
  EXPECT_EQ(to_std(sdp_attribute_name(str("c=IN IP4 1.2.3.4"))), "");
  EXPECT_EQ(to_std(sdp_attribute_name(str("a="))), "");
  EXPECT_EQ(to_std(sdp_attribute_value(str("a=ptime:20"))), "20");
  EXPECT_EQ(to_std(sdp_attribute_value(str("a=ptime"))), "");
  const sdp d(sdp_text(
      "m=audio 4000 RTP/SAVP 0\r\na=crypto:1 A\r\na=Crypto:2 B\r\na=crypto\r\na=cryptox:3\r\n"
      "a=crypto:4 C:D\r\n"));
  EXPECT_EQ(to_std(sdp_attribute_values(d.media[0], str("crypto"))),
            (std::vector<std::string>{"1 A", "", "4 C:D"}));
}

TEST(SdpReading, RtcpAttribute) {
  struct row {
    const char* value;
    const char* expected;
  } rows[] = {
      {"53020 IN IP4 198.51.100.9", "198.51.100.9:53020"},
      {"53020", "-:53020"},
      {"  53020   in   ip4   198.51.100.9 \r\n", "198.51.100.9:53020"},
      {"53020 IN IP6 2001:db8::1", "2001:db8::1:53020"},
      {"53020 IN XY 198.51.100.9", "-:53020"},
      {"53020 OUT IP4 198.51.100.9", "-:53020"},
      {"abc", "-:0"},
      {"", "-:0"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.value);
    ip_endpoint rtcp;
    read_rtcp_attribute(str(r.value), rtcp);
    EXPECT_EQ(endpoint_text(rtcp), r.expected);
  }
}

TEST(SdpReading, PassThroughMediaEndpoints) {
  struct row {
    std::vector<const char*> lines;
    const char* rtp;
    const char* rtcp;
  } rows[] = {
      {{"c=IN IP4 192.0.2.7"}, "192.0.2.7:5000", "-:0"},
      {{"a=rtcp:5005 IN IP4 192.0.2.1"}, "192.0.2.9:5000", "192.0.2.1:5005"},
      {{"a=rtcp:5005"}, "192.0.2.9:5000", "-:5005"},
      {{"a=rtcp-xr:voip-metrics", "a=rtcp-mux"}, "192.0.2.9:5000", "-:0"},
      {{"c=IN IP6 2001:db8::5", "a=rtcp:7"}, "2001:db8::5:5000", "-:7"},
      {{"a=rtcp:"}, "192.0.2.9:5000", "-:0"},
  };
  for (const row& r : rows) {
    ip_endpoint rtp(address_of("192.0.2.9"), 5000);
    ip_endpoint rtcp;
    std::vector<str> lines;
    for (const char* l : r.lines) lines.emplace_back(l);
    read_media_endpoints(rtp, rtcp, lines);
    EXPECT_EQ(endpoint_text(rtp), r.rtp);
    EXPECT_EQ(endpoint_text(rtcp), r.rtcp);
  }
}

std::string key30(char fill) { return to_std(base64_encode(from_std(std::string(30, fill)), 100)); }

TEST(SdpReading, CryptoSuitesAndKeys) {
  const std::string k = key30('k');
  const std::string m = key30('m');
  struct row {
    const char* name;
    std::vector<std::string> values;
    bool taken;
    int tag = 0;
    int tag_length = 0;
    char key = 0;
    bool has_mki = false;
    int mki = 0;
    int mki_length = 0;
  } rows[] = {
      {"first of two supported",
       {"1 AES_CM_128_HMAC_SHA1_80 inline:" + k, "2 AES_CM_128_HMAC_SHA1_32 inline:" + m},
       true, 1, 10, 'k', false, 0, 0},
      {"unsupported then 32",
       {"1 F8_128_HMAC_SHA1_80 inline:" + k, "2 AES_CM_128_HMAC_SHA1_32 inline:" + m},
       true, 2, 4, 'm', false, 0, 0},
      {"no tag suite refused", {"1 AES_CM_128_HMAC_SHA1_0 inline:" + k}, false},
      {"suite is case-sensitive", {"1 aes_cm_128_hmac_sha1_80 inline:" + k}, false},
      {"lifetime and mki",
       {"5 AES_CM_128_HMAC_SHA1_80 inline:" + k + "|2^20|1:4"}, true, 5, 10, 'k', true, 1, 4},
      {"mki without lifetime stays unset",
       {"5 AES_CM_128_HMAC_SHA1_80 inline:" + k + "|1:4"}, true, 5, 10, 'k', false, 0, 0},
      {"run of bars is one separator",
       {"5   AES_CM_128_HMAC_SHA1_80   inline:" + k + "||2^20||7:2"}, true, 5, 10, 'k', true, 7,
       2},
      {"short key refused, next taken",
       {"1 AES_CM_128_HMAC_SHA1_80 inline:AAAA", "2 AES_CM_128_HMAC_SHA1_80 inline:" + m}, true,
       2, 10, 'm', false, 0, 0},
      {"long key refused", {"1 AES_CM_128_HMAC_SHA1_80 inline:" + k + k}, false},
      {"negative mki length ignored",
       {"5 AES_CM_128_HMAC_SHA1_80 inline:" + k + "|2^20|1:-4"}, true, 5, 10, 'k', false, 0, 0},
      {"huge mki length ignored",
       {"5 AES_CM_128_HMAC_SHA1_80 inline:" + k + "|2^20|1:4000"}, true, 5, 10, 'k', false, 0, 0},
      {"no key parameters", {"1 AES_CM_128_HMAC_SHA1_80"}, false},
      {"no colon in key parameters", {"1 AES_CM_128_HMAC_SHA1_80 " + k}, false},
      {"empty value", {""}, false},
      {"garbage", {"\x01\x02 :::: ||||"}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<str> values;
    for (const std::string& v : r.values) values.push_back(from_std(v));
    sdes_crypto c;
    ASSERT_EQ(choose_sdes_crypto(values, c), r.taken);
    if (!r.taken) continue;
    EXPECT_EQ(c.tag, r.tag);
    EXPECT_EQ(c.tag_length, r.tag_length);
    EXPECT_EQ(to_std(c.key), std::string(30, r.key));
    EXPECT_EQ(c.has_mki, r.has_mki);
    if (r.has_mki) {
      EXPECT_EQ(c.mki, r.mki);
      EXPECT_EQ(c.mki_length, r.mki_length);
    }
  }
}

TEST(InfoNotify, DtmfSignalCharacters) {
  struct row {
    int event;
    char c;
  } rows[] = {{0, '0'},  {7, '7'},   {'7', '7'}, {'0', '0'}, {'9', '9'}, {10, '*'},
              {11, '#'}, {12, 'A'},  {15, 'D'},  {16, 'F'},  {'*', 'F'}, {'#', 'F'},
              {-1, 'F'}, {-128, 'F'}, {127, 'F'}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.event);
    EXPECT_EQ(dtmf_info_character(r.event), r.c);
  }
  EXPECT_EQ(to_std(dtmf_info_body(11)), "Signal= #\r\nDuration= 160");
}

TEST(IdentityUpdate, RuleListParsing) {
  struct row {
    const char* text;
    std::vector<std::string> rules;  // "method|prefix"
  } rows[] = {
      {"none:Polycom;update:*", {"none|polycom", "update|*"}},
      {" info : Yealink SIP \r\n", {"info|yealink sip"}},
      {"noColon;:empty;empty:;a:b:c", {"a|b"}},
      {"", {}},
      {";;;", {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    std::vector<std::string> got;
    for (const auto& [m, p] : parse_cid_update_rules(str(r.text))) got.push_back(to_std(m) + "|" + to_std(p));
    EXPECT_EQ(got, r.rules);
  }
}

}  // namespace

namespace {

TEST(SessionReport, SetUpAndDisconnectItems) {
  for (const session_item_row& r : session_item_rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(to_std(session_setup_items(r.incoming, str(r.progress), r.pdd, r.fails)), r.setup);
    EXPECT_EQ(to_std(session_end_items(str(r.end), r.sdd, str(r.sdr))), r.term);
  }
}

}  // namespace
