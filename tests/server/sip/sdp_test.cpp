#include "server/sip/sdp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scripted_random.h"
#include "tests/support/test_util.h"

namespace {

// Every member of a description as one readable text, so a table row states
// the whole expected result:
//   o=USER|ID|VERSION|ADDRESS s=NAME t=TIME b=BANDWIDTH c=CONNECTION
//   a: one line per session attribute
//   m: TYPE|PORT|TRANSPORT|FORMATS,... dir=DIRECTION
//     one line per media attribute, indented
std::string dump(const sdp& d) {
  std::string out = "o=" + to_std(d.origin_user) + "|" + to_std(d.session_id) + "|" +
                    to_std(d.session_version) + "|" + to_std(d.origin_address) +
                    " s=" + to_std(d.session_name) + " t=" + to_std(d.time) +
                    " b=" + to_std(d.bandwidth) + " c=" + to_std(d.connection) + "\n";
  for (const str& a : d.attributes) out += "a: " + to_std(a) + "\n";
  for (const sdp_media& m : d.media) {
    out += "m: " + to_std(m.media_type) + "|" + to_std(m.port) + "|" + to_std(m.transport) + "|";
    for (size_t k = 0; k < m.formats.size(); k++) out += (k ? "," : "") + to_std(m.formats[k]);
    out += " dir=" + to_std(m.direction) + "\n";
    for (const str& a : m.attributes) out += "  " + to_std(a) + "\n";
  }
  return out;
}

struct parse_case {
  const char* name;
  const char* text;
  const char* expected;  // dump() of the parsed description
};

const parse_case parse_cases[] = {
    {"plain audio offer",
     "v=0\r\no=- 123 456 IN IP4 192.0.2.10\r\ns=-\r\nc=IN IP4 192.0.2.10\r\nt=0 0\r\n"
     "m=audio 49170 RTP/AVP 0 8 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
     "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-16\r\na=ptime:20\r\na=sendrecv\r\n",
     "o=-|123|456|192.0.2.10 s=- t=0 0 b= c=192.0.2.10\n"
     "m: audio|49170|RTP/AVP|0,8,101 dir=a=sendrecv\n"
     "  a=rtpmap:0 PCMU/8000\n  a=rtpmap:8 PCMA/8000\n  a=rtpmap:101 telephone-event/8000\n"
     "  a=fmtp:101 0-16\n  a=ptime:20\n"},
    {"audio and video with session-level lines that are not kept",
     "v=0\r\no=jdoe 2890844526 2890842807 IN IP4 10.47.16.5\r\ns=SDP Seminar\r\n"
     "i=A Seminar on the session description protocol\r\nu=http://www.example.com/seminars/sdp.pdf\r\n"
     "e=j.doe@example.com (Jane Doe)\r\np=+1 617 555-6011\r\nc=IN IP4 224.2.17.12/127\r\n"
     "b=AS:256\r\nt=2873397496 2873404696\r\nr=7d 1h 0 25h\r\nz=2882844526 -1h\r\nk=prompt\r\n"
     "a=recvonly\r\nm=audio 49170 RTP/AVP 0\r\nm=video 51372 RTP/AVP 99\r\n"
     "a=rtpmap:99 h263-1998/90000\r\n",
     "o=jdoe|2890844526|2890842807|10.47.16.5 s=SDP Seminar t=2873397496 2873404696 b=AS:256 "
     "c=224.2.17.12/127\n"
     "m: audio|49170|RTP/AVP|0 dir=a=recvonly\n"
     "m: video|51372|RTP/AVP|99 dir=a=recvonly\n  a=rtpmap:99 h263-1998/90000\n"},
    {"media-level i, c, b and k lines stay in their section",
     "v=0\r\no=- 1 1 IN IP4 h\r\ns=-\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\ni=voice\r\n"
     "c=IN IP4 198.51.100.1\r\nb=AS:64\r\nk=clear:x\r\nm=video 4002 RTP/AVP 31\r\n"
     "c=IN IP4 198.51.100.2\r\n",
     "o=-|1|1|h s=- t=0 0 b=AS:64 c=198.51.100.1\n"
     "m: audio|4000|RTP/AVP|0 dir=\n  i=voice\n  c=IN IP4 198.51.100.1\n  b=AS:64\n  k=clear:x\n"
     "m: video|4002|RTP/AVP|31 dir=\n  c=IN IP4 198.51.100.2\n"},
    {"SDES keys on RTP/SAVP",
     "v=0\r\no=- 7 8 IN IP4 192.0.2.1\r\ns=-\r\nc=IN IP4 192.0.2.1\r\nt=0 0\r\n"
     "m=audio 5004 RTP/SAVP 0 101\r\n"
     "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|2^20|1:32\r\n"
     "a=crypto:2 AES_CM_128_HMAC_SHA1_32 inline:NzB4d1BINUAvLEw6UzF3WSJ+PSdFcGdUJShpX1Zj\r\n"
     "a=rtpmap:101 telephone-event/8000\r\n",
     "o=-|7|8|192.0.2.1 s=- t=0 0 b= c=192.0.2.1\n"
     "m: audio|5004|RTP/SAVP|0,101 dir=\n"
     "  a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|2^20|1:32\n"
     "  a=crypto:2 AES_CM_128_HMAC_SHA1_32 inline:NzB4d1BINUAvLEw6UzF3WSJ+PSdFcGdUJShpX1Zj\n"
     "  a=rtpmap:101 telephone-event/8000\n"},
    {"browser offer with BUNDLE, ICE, DTLS and rtcp-mux",
     "v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
     "a=group:BUNDLE 0 1\r\na=msid-semantic: WMS\r\na=ice-ufrag:sessU\r\na=ice-pwd:sessP\r\n"
     "m=audio 9 UDP/TLS/RTP/SAVPF 111 0\r\nc=IN IP4 0.0.0.0\r\na=rtcp:9 IN IP4 0.0.0.0\r\n"
     "a=candidate:1 1 udp 2122260223 192.0.2.3 54400 typ host generation 0\r\n"
     "a=ice-ufrag:EsAw\r\na=ice-pwd:P2uYro0UCOQ4zxjKXaWCBui1\r\n"
     "a=fingerprint:sha-256 D2:FA:0E:C3:22:59:5E:14:95:69:92:3D:13:B4:84:24\r\n"
     "a=setup:actpass\r\na=mid:0\r\na=sendrecv\r\na=rtcp-mux\r\na=rtpmap:111 opus/48000/2\r\n"
     "m=video 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\na=mid:1\r\na=recvonly\r\na=rtcp-mux\r\n",
     "o=-|4611731400430051336|2|127.0.0.1 s=- t=0 0 b= c=0.0.0.0\n"
     "a: a=group:BUNDLE 0 1\na: a=msid-semantic: WMS\na: a=ice-ufrag:sessU\na: a=ice-pwd:sessP\n"
     "m: audio|9|UDP/TLS/RTP/SAVPF|111,0 dir=a=sendrecv\n  c=IN IP4 0.0.0.0\n"
     "  a=rtcp:9 IN IP4 0.0.0.0\n"
     "  a=candidate:1 1 udp 2122260223 192.0.2.3 54400 typ host generation 0\n"
     "  a=ice-ufrag:EsAw\n  a=ice-pwd:P2uYro0UCOQ4zxjKXaWCBui1\n"
     "  a=fingerprint:sha-256 D2:FA:0E:C3:22:59:5E:14:95:69:92:3D:13:B4:84:24\n"
     "  a=setup:actpass\n  a=mid:0\n  a=rtcp-mux\n  a=rtpmap:111 opus/48000/2\n"
     "m: video|9|UDP/TLS/RTP/SAVPF|96 dir=a=recvonly\n  c=IN IP4 0.0.0.0\n  a=mid:1\n"
     "  a=rtcp-mux\n"},
    {"T.38 image description",
     "v=0\r\no=- 1 2 IN IP4 192.0.2.5\r\ns=-\r\nc=IN IP4 192.0.2.5\r\nt=0 0\r\n"
     "m=image 6000 udptl t38\r\na=T38FaxVersion:0\r\na=T38MaxBitRate:14400\r\n",
     "o=-|1|2|192.0.2.5 s=- t=0 0 b= c=192.0.2.5\n"
     "m: image|6000|udptl|t38 dir=\n  a=T38FaxVersion:0\n  a=T38MaxBitRate:14400\n"},
    {"session direction applies until a media section has its own",
     "v=0\r\no=- 1 1 IN IP4 h\r\ns=-\r\nt=0 0\r\na=recvonly\r\na=sendonly\r\n"
     "m=audio 1 RTP/AVP 0\r\nm=video 2 RTP/AVP 31\r\na=recvonly\r\nm=audio 3 RTP/AVP 8\r\n",
     "o=-|1|1|h s=- t=0 0 b= c=\n"
     "m: audio|1|RTP/AVP|0 dir=a=sendonly\n"
     "m: video|2|RTP/AVP|31 dir=a=recvonly\n"
     "m: audio|3|RTP/AVP|8 dir=a=sendonly\n"},
    {"runs of blanks separate fields, capital O accepted",
     "v=0\nO=-  123   456 IN  IP4  192.0.2.9\nm=audio  4000  RTP/AVP  0  8   18 \n",
     "o=-|123|456|192.0.2.9 s= t= b= c=\nm: audio|4000|RTP/AVP|0,8,18 dir=\n"},
    {"session values taken from the first line even inside a media section",
     "v=0\r\nm=audio 1 RTP/AVP 0\r\no=u 5 6 IN IP4 a\r\ns=x\r\n",
     "o=u|5|6|a s=x t= b= c=\nm: audio|1|RTP/AVP|0 dir=\n  o=u 5 6 IN IP4 a\n  s=x\n"},
    {"m= line without formats", "m=audio 4000 RTP/AVP\r\n",
     "o=||| s= t= b= c=\nm: audio|4000|RTP/AVP| dir=\n"},
    {"bare m= opens an empty media description", "m=\r\na=x\r\n",
     "o=||| s= t= b= c=\nm: ||| dir=\n  a=x\n"},
    {"a= alone kept at session level, short and letterless lines dropped",
     "v=0\r\na=\r\nx\r\nab\r\nm=audio 1 RTP/AVP 0\r\nz\r\nzz\r\na=\r\n\r\n",
     "o=||| s= t= b= c=\na: a=\nm: audio|1|RTP/AVP|0 dir=\n  a=\n"},
    {"direction with a trailing blank or other case is an ordinary line",
     "m=audio 1 RTP/AVP 0\r\na=sendonly \r\na=SENDONLY\r\n",
     "o=||| s= t= b= c=\nm: audio|1|RTP/AVP|0 dir=\n  a=sendonly \n  a=SENDONLY\n"},
    {"CR-only and LF-only line ends",
     "v=0\ro=- 1 2 IN IP4 h\rs=-\rm=audio 1 RTP/AVP 0\ra=ptime:30\nm=video 2 RTP/AVP 31\n",
     "o=-|1|2|h s=- t= b= c=\nm: audio|1|RTP/AVP|0 dir=\n  a=ptime:30\n"
     "m: video|2|RTP/AVP|31 dir=\n"},
    {"only session lines", "v=0\r\no=- 1 1 IN IP4 h\r\ns=-\r\nt=0 0\r\n",
     "o=-|1|1|h s=- t=0 0 b= c=\n"},
    {"empty text", "", "o=||| s= t= b= c=\n"},
    {"not SDP at all", "GET / HTTP/1.1\r\nHost: example.com\r\n\r\n", "o=||| s= t= b= c=\n"},
};

TEST(sdp_parse, cases_give_expected_members) {
  for (const parse_case& c : parse_cases) {
    SCOPED_TRACE(c.name);
    const sdp d{str(c.text)};
    EXPECT_EQ(dump(d), c.expected);
    EXPECT_TRUE(d.type.empty());
  }
}

// Whether the o= and m= lines have every field: an empty field is written
// as nothing between two blanks, and the runs of blanks then join.
bool has_all_fields(const sdp& d) {
  if (d.origin_user.empty() || d.session_id.empty() || d.session_version.empty()) return false;
  for (const sdp_media& m : d.media)
    if (m.media_type.empty() || m.port.empty() || m.transport.empty()) return false;
  return true;
}

// Written text parses back to the same lines; a second write gives the same
// bytes as the first.
TEST(sdp_parse, write_then_parse_keeps_every_kept_line) {
  int checked = 0;
  for (const parse_case& c : parse_cases) {
    SCOPED_TRACE(c.name);
    const sdp first{str(c.text)};
    if (!has_all_fields(first)) continue;
    checked++;
    const str written = first.to_string(true);
    const sdp again(written);
    EXPECT_EQ(to_std(again.to_string(true)), to_std(written));
    EXPECT_EQ(to_std(again.attributes), to_std(first.attributes));
    ASSERT_EQ(again.media.size(), first.media.size());
    for (size_t k = 0; k < first.media.size(); k++) {
      EXPECT_EQ(to_std(again.media[k].attributes), to_std(first.media[k].attributes));
      EXPECT_EQ(to_std(again.media[k].media_type), to_std(first.media[k].media_type));
      EXPECT_TRUE(again.media[k].direction.empty());
    }
  }
  EXPECT_GE(checked, 8);
}

TEST(sdp_parse, folded_session_line_joins_the_next) {
  const sdp d{str("s=first\r\n second\r\nm=audio 1 RTP/AVP 0\r\n")};
  EXPECT_EQ(to_std(d.session_name), "first\r\n second");
  ASSERT_EQ(d.media.size(), 1u);
}

TEST(sdp_parse, garbage_never_breaks_the_parser) {
  std::vector<std::string> inputs = {
      std::string("\0\0\0m=\0audio\0", 12), "\r\r\r\n\n\n\r", "m=m=m=\r\nm=", "=\r\n=\r\n==",
      "a=:::::\r\nm=a b c :: ::\r\na=:", std::string(5000, 'm'), std::string(3000, ' '),
      "o=" + std::string(4000, ' ') + "x"};
  std::string many;
  for (int k = 0; k < 2000; k++) many += "m=audio 1 RTP/AVP 0\r\na=x\n";
  inputs.push_back(many);
  std::string bytes;
  for (int b = 0; b < 256; b++) bytes.push_back(static_cast<char>(b));
  inputs.push_back(bytes + bytes);
  for (const std::string& in : inputs) {
    const sdp d{str(in.data(), static_cast<int32_t>(in.size()))};
    const str out = d.to_string(true);
    EXPECT_GE(out.length(), 2);
    EXPECT_EQ(out.right(2), crlf);
    EXPECT_TRUE(d == d);
    (void)d.get_audio_direction();
    (void)d.is_empty();
    (void)d.get_attribute(str("x"));
  }
  EXPECT_EQ(sdp{str(many.data(), static_cast<int32_t>(many.size()))}.media.size(), 2000u);
}

TEST(sdp_model, default_description) {
  for (int round = 0; round < 20; round++) {
    const sdp d;
    EXPECT_TRUE(d.type.empty());
    EXPECT_EQ(to_std(d.origin_user), "-");
    EXPECT_EQ(to_std(d.session_name), "-");
    EXPECT_EQ(to_std(d.time), "0 0");
    EXPECT_TRUE(d.origin_address.empty() && d.bandwidth.empty() && d.connection.empty());
    EXPECT_TRUE(d.attributes.empty() && d.media.empty());
    EXPECT_EQ(to_std(d.session_version), to_std(d.session_id));
    ASSERT_TRUE(d.session_id.is_decimal());
    // Decimal text without leading zeros, within 0 to 2147483647.
    EXPECT_EQ(to_std(str::str_int(d.session_id.to_int())), to_std(d.session_id));
    EXPECT_GE(d.session_id.to_int(), 0);
  }
}

TEST(sdp_model, session_id_covers_the_whole_random_range) {
  {
    scripted_random all_ones({0xff});
    EXPECT_EQ(to_std(sdp().session_id), "2147483647");
  }
  {
    scripted_random zeros({0x00});
    const sdp d;
    EXPECT_EQ(to_std(d.session_id), "0");
    EXPECT_EQ(to_std(d.session_version), "0");
  }
}

TEST(sdp_model, reset_returns_to_the_defaults) {
  sdp d{str(parse_cases[4].text)};
  d.type = sdp_type_offer;
  d.bandwidth = str("AS:1");
  {
    scripted_random ones({0xff});
    d.reset();
  }
  EXPECT_EQ(dump(d), "o=-|2147483647|2147483647| s=- t=0 0 b= c=\n");
  EXPECT_TRUE(d.type.empty());
}

TEST(sdp_model, copy_is_independent) {
  const sdp original{str(parse_cases[0].text)};
  sdp copy = original;
  copy.media[0].attributes.push_back(str("a=x"));
  copy.attributes.push_back(str("a=y"));
  copy.session_version = str("999");
  EXPECT_EQ(original.media[0].attributes.size(), 5u);
  EXPECT_TRUE(original.attributes.empty());
  EXPECT_EQ(to_std(original.session_version), "456");
}

struct lookup_case {
  const char* line;
  const char* name;
  const char* value;
  bool found;  // whether get_attribute_list holds an entry
};

const lookup_case lookup_cases[] = {
    {"a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:KEY|2^20|1:32", "crypto",
     "1 AES_CM_128_HMAC_SHA1_80 inline:KEY|2^20|1:32", true},
    {"a=fingerprint:sha-256 D2:FA:0E:C3", "fingerprint", "sha-256 D2:FA:0E:C3", true},
    {"a=rtcp-mux", "rtcp-mux", "", true},
    {"a=rtcp-mux", "rtcp", "", false},
    {"a=ice-ufrag:EsAw", "ice-ufrag", "EsAw", true},
    {"a=ice-ufrag:EsAw", "ICE-UFRAG", "", false},
    {"a=::setup:::active", "setup", "active", true},
    {"a=setup:", "setup", "", true},
    {"a=", "", "", false},
    {"b=ice-pwd:x", "ice-pwd", "", false},
    {"a=msid-semantic: WMS", "msid-semantic", " WMS", true},
};

TEST(sdp_lookup, attribute_name_and_value) {
  for (const lookup_case& c : lookup_cases) {
    SCOPED_TRACE(c.line);
    sdp_media m;
    m.attributes = {str("a=other:1"), str(c.line), str("a=other:2")};
    EXPECT_EQ(to_std(m.get_attribute(str(c.name))), c.value);
    const std::vector<str> list = m.get_attribute_list(str(c.name));
    EXPECT_EQ(list.size(), c.found ? 1u : 0u);
    sdp d;
    d.attributes = m.attributes;
    EXPECT_EQ(to_std(d.get_attribute(str(c.name))), c.value);
  }
}

TEST(sdp_lookup, attribute_list_keeps_order_and_first_wins) {
  const sdp d{str(parse_cases[3].text)};
  const std::vector<str> keys = d.media[0].get_attribute_list(str("crypto"));
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(to_std(keys[0].field(0, ' ')), "1");
  EXPECT_EQ(to_std(keys[1].field(0, ' ')), "2");
  EXPECT_EQ(to_std(d.media[0].get_attribute(str("crypto"))), to_std(keys[0]));
}

TEST(sdp_lookup, ice_credentials_at_media_then_session_level) {
  const sdp d{str(parse_cases[4].text)};
  EXPECT_EQ(to_std(d.media[0].get_attribute(str("ice-ufrag"))), "EsAw");
  EXPECT_EQ(to_std(d.media[1].get_attribute(str("ice-ufrag"))), "");
  EXPECT_EQ(to_std(d.get_attribute(str("ice-pwd"))), "sessP");
  EXPECT_EQ(to_std(d.get_attribute(str("group"))), "BUNDLE 0 1");
}

TEST(sdp_lookup, rtpmap_ptime_and_removal) {
  sdp_media m;
  m.attributes = {str("a=rtpmap:8 PCMA/8000"), str("a=rtpmap:0 first/8000"), str("a=ptime:20"),
                  str("a=rtpmap:0 second/8000"), str("a=rtpmap:101 telephone-event/8000"),
                  str("a=ptime:30")};
  EXPECT_EQ(to_std(m.get_rtpmap(0)), "0 first/8000");
  EXPECT_EQ(to_std(m.get_rtpmap(101)), "101 telephone-event/8000");
  EXPECT_EQ(to_std(m.get_rtpmap(18)), "");
  EXPECT_EQ(to_std(m.get_ptime()), "20");
  m.remove_rtpmap(0);
  EXPECT_EQ(to_std(m.attributes),
            (std::vector<std::string>{"a=rtpmap:8 PCMA/8000", "a=ptime:20", "a=rtpmap:0 second/8000",
                                      "a=rtpmap:101 telephone-event/8000", "a=ptime:30"}));
  EXPECT_EQ(to_std(m.get_rtpmap(0)), "0 second/8000");
  m.remove_rtpmap(18);
  EXPECT_EQ(m.attributes.size(), 5u);
  m.remove_rtpmap(0);
  m.remove_rtpmap(0);
  EXPECT_EQ(to_std(m.get_rtpmap(0)), "");
  EXPECT_EQ(m.attributes.size(), 4u);
}

struct direction_case {
  const char* text;
  const char* audio_direction;
  bool empty;
};

const direction_case direction_cases[] = {
    {"v=0\r\ns=-\r\n", "sendrecv", true},
    {"m=video 1 RTP/AVP 31\r\na=inactive\r\n", "sendrecv", false},
    {"m=audio 1 RTP/AVP 0\r\n", "", false},
    {"m=audio 1 RTP/AVP\r\na=sendonly\r\n", "sendonly", true},
    {"a=inactive\r\nm=video 1 RTP/AVP 31\r\nm=audio 1 RTP/AVP 0\r\n", "inactive", false},
    {"m=audio 1 RTP/AVP 0\r\na=recvonly\r\nm=audio 2 RTP/AVP 0\r\na=sendonly\r\n", "recvonly", false},
    {"m=image 1 udptl t38\r\n", "sendrecv", false},
};

TEST(sdp_model, audio_direction_and_emptiness) {
  for (const direction_case& c : direction_cases) {
    SCOPED_TRACE(c.text);
    const sdp d{str(c.text)};
    EXPECT_EQ(to_std(d.get_audio_direction()), c.audio_direction);
    EXPECT_EQ(d.is_empty(), c.empty);
  }
}

TEST(sdp_model, set_audio_direction_touches_audio_only) {
  sdp d{str("m=audio 1 RTP/AVP 0\r\nm=video 2 RTP/AVP 31\r\na=recvonly\r\nm=audio 3 RTP/AVP 8\r\n")};
  d.set_audio_direction(str("sendonly"));
  EXPECT_EQ(to_std(d.media[0].direction), "a=sendonly");
  EXPECT_EQ(to_std(d.media[1].direction), "a=recvonly");
  EXPECT_EQ(to_std(d.media[2].direction), "a=sendonly");
  EXPECT_EQ(to_std(d.get_audio_direction()), "sendonly");
  EXPECT_EQ(to_std(d.get_media_port(sdp_media_audio)), "1");
  EXPECT_EQ(to_std(d.get_media_port(sdp_media_video)), "2");
  EXPECT_EQ(to_std(d.get_media_port(sdp_media_image)), "");
}

TEST(sdp_model, attribute_line_helpers) {
  EXPECT_TRUE(is_attribute_line(str("a=x")));
  EXPECT_FALSE(is_attribute_line(str("a=")));
  EXPECT_FALSE(is_attribute_line(str("b=x")));
  EXPECT_FALSE(is_attribute_line(str("A=x")));
  EXPECT_EQ(to_std(attribute_body(str("a=rtcp-mux"))), "rtcp-mux");
  EXPECT_EQ(to_std(attribute_body(str("a"))), "");
}

}  // namespace
