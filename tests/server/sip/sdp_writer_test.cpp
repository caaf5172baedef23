#include <gtest/gtest.h>

#include <string>

#include "server/sip/sdp.h"
#include "tests/support/scripted_random.h"
#include "tests/support/test_util.h"

namespace {

const char* const session_head =
    "v=0\r\no=- 11 12 IN {x-pre-ipv} {x-pre-adrs}\r\ns=-\r\nc=IN {x-pre-ipv} {x-pre-adrs}\r\nt=0 0\r\n";

// A description as the call leg builds its local one.
sdp local_description(const char* transport) {
  sdp d;
  d.session_id = str("11");
  d.session_version = str("12");
  d.origin_address = sdp_address_placeholder;
  d.connection = sdp_address_placeholder;
  sdp_media m;
  m.media_type = sdp_media_audio;
  m.port = str("{x-pre-lport}");
  m.transport = str(transport);
  m.formats = {str("0"), str("101")};
  m.direction = sdp_line_sendrecv;
  d.media.push_back(m);
  return d;
}

const char* const key1 = "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR";
const char* const key2 = "a=crypto:2 AES_CM_128_HMAC_SHA1_32 inline:NzB4d1BINUAvLEw6UzF3WSJ+PSdFcGdUJShpX1Zj";

struct write_case {
  const char* name;
  const char* transport;
  std::vector<const char*> lines;  // media attribute lines
  bool include_crypto;
  const char* media_text;  // expected text after the session lines
};

const write_case write_cases[] = {
    {"keys withheld: SAVP goes out as AVP, other lines keep their order", "RTP/SAVP",
     {"a=rtpmap:0 PCMU/8000", key1, "a=ptime:20", key2, "a=sendrecv"}, false,
     "m=audio {x-pre-lport} RTP/AVP 0 101\r\na=rtpmap:0 PCMU/8000\r\na=ptime:20\r\na=sendrecv\r\n"},
    {"keys sent: SAVP and both key lines", "RTP/SAVP",
     {"a=rtpmap:0 PCMU/8000", key1, "a=ptime:20", key2}, true,
     "m=audio {x-pre-lport} RTP/SAVP 0 101\r\na=rtpmap:0 PCMU/8000\r\n"
     "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\n"
     "a=ptime:20\r\n"
     "a=crypto:2 AES_CM_128_HMAC_SHA1_32 inline:NzB4d1BINUAvLEw6UzF3WSJ+PSdFcGdUJShpX1Zj\r\n"},
    {"SAVP without any key line is written as AVP", "RTP/SAVP", {"a=ptime:20"}, true,
     "m=audio {x-pre-lport} RTP/AVP 0 101\r\na=ptime:20\r\n"},
    {"AVP with a key line stays AVP and keeps the key", "RTP/AVP", {key1}, true,
     "m=audio {x-pre-lport} RTP/AVP 0 101\r\n"
     "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\n"},
    {"DTLS profile unchanged, keys still withheld", "UDP/TLS/RTP/SAVPF",
     {"a=fingerprint:sha-256 D2:FA:0E", key1, "a=setup:actpass", "a=rtcp-mux"}, false,
     "m=audio {x-pre-lport} UDP/TLS/RTP/SAVPF 0 101\r\na=fingerprint:sha-256 D2:FA:0E\r\n"
     "a=setup:actpass\r\na=rtcp-mux\r\n"},
    {"SAVPF unchanged without keys", "RTP/SAVPF", {key1}, false,
     "m=audio {x-pre-lport} RTP/SAVPF 0 101\r\n"},
    {"a line merely containing crypto is not a key line", "RTP/SAVP",
     {"a=crypto-x:1", "a=x:a=crypto", "a=crypto"}, false,
     "m=audio {x-pre-lport} RTP/AVP 0 101\r\na=crypto-x:1\r\na=x:a=crypto\r\n"},
    {"ICE lines with placeholders", "RTP/AVP",
     {"a=rtcp:{x-pre-cport}", "a=ice-ufrag:u1", "a=ice-pwd:p1",
      "a=candidate:1 1 UDP 2130706431 {x-pre-adrs} {x-pre-lport} typ host",
      "a=candidate:1 2 UDP 2130706430 {x-pre-adrs} {x-pre-cport} typ host"},
     true,
     "m=audio {x-pre-lport} RTP/AVP 0 101\r\na=rtcp:{x-pre-cport}\r\na=ice-ufrag:u1\r\n"
     "a=ice-pwd:p1\r\na=candidate:1 1 UDP 2130706431 {x-pre-adrs} {x-pre-lport} typ host\r\n"
     "a=candidate:1 2 UDP 2130706430 {x-pre-adrs} {x-pre-cport} typ host\r\n"},
};

TEST(sdp_writer, media_transport_and_key_lines) {
  for (const write_case& c : write_cases) {
    SCOPED_TRACE(c.name);
    sdp d = local_description(c.transport);
    for (const char* line : c.lines) d.media[0].attributes.push_back(str(line));
    EXPECT_EQ(to_std(d.to_string(c.include_crypto)), std::string(session_head) + c.media_text);
  }
}

TEST(sdp_writer, fresh_description_writes_five_lines) {
  scripted_random ones({0xff});
  const sdp d;
  EXPECT_EQ(to_std(d.to_string(true)),
            "v=0\r\no=- 2147483647 2147483647 IN {x-pre-ipv} \r\ns=-\r\nc=IN {x-pre-ipv} \r\nt=0 0\r\n");
  EXPECT_EQ(to_std(d.to_string(false)), to_std(d.to_string(true)));
}

TEST(sdp_writer, session_lines) {
  sdp d = local_description("RTP/AVP");
  d.media.clear();
  d.bandwidth = str("AS:64");
  d.time = str();
  d.attributes = {str("a=group:BUNDLE audio"), str(key1)};
  d.type = sdp_type_answer;
  const std::string expected =
      "v=0\r\no=- 11 12 IN {x-pre-ipv} {x-pre-adrs}\r\ns=-\r\nc=IN {x-pre-ipv} {x-pre-adrs}\r\n"
      "b=AS:64\r\nt=\r\na=group:BUNDLE audio\r\n" + std::string(key1) + "\r\n";
  // Session-level key lines are not filtered.
  EXPECT_EQ(to_std(d.to_string(false)), expected);
  EXPECT_EQ(to_std(d.to_string(true)), expected);
}

TEST(sdp_writer, media_without_formats_gets_format_zero) {
  sdp d = local_description("RTP/AVP");
  d.media[0].formats.clear();
  d.media.push_back(sdp_media());
  EXPECT_EQ(to_std(d.to_string(true)),
            std::string(session_head) + "m=audio {x-pre-lport} RTP/AVP 0\r\nm=   0\r\n");
}

TEST(sdp_writer, t38_description_as_the_fax_side_builds_it) {
  sdp d = local_description("RTP/AVP");
  d.media.clear();
  sdp_media m;
  m.media_type = sdp_media_image;
  m.port = str("40002");
  m.transport = sdp_transport_udptl;
  m.formats = {sdp_format_t38};
  m.attributes = {str("a=T38FaxVersion:0"), str("a=T38MaxBitRate:14400"),
                  str("a=T38FaxRateManagement:transferredTCF"), str("a=T38FaxUdpEC:t38UDPRedundancy")};
  d.media.push_back(m);
  EXPECT_EQ(to_std(d.to_string(false)),
            std::string(session_head) +
                "m=image 40002 udptl t38\r\na=T38FaxVersion:0\r\na=T38MaxBitRate:14400\r\n"
                "a=T38FaxRateManagement:transferredTCF\r\na=T38FaxUdpEC:t38UDPRedundancy\r\n");
}

TEST(sdp_writer, parsed_description_loses_directions_and_address_types) {
  const sdp d{str("v=0\r\no=alice 5 6 IN IP6 2001:db8::1\r\ns=call\r\ni=info\r\nc=IN IP6 2001:db8::1\r\n"
                  "t=0 0\r\na=sendonly\r\na=tool:x\r\nm=audio 4000 RTP/AVP 8\r\nc=IN IP4 192.0.2.1\r\n"
                  "b=AS:80\r\na=recvonly\r\na=rtpmap:8 PCMA/8000\r\n")};
  EXPECT_EQ(to_std(d.to_string(true)),
            "v=0\r\no=alice 5 6 IN {x-pre-ipv} 2001:db8::1\r\ns=call\r\nc=IN {x-pre-ipv} 2001:db8::1\r\n"
            "b=AS:80\r\nt=0 0\r\na=tool:x\r\nm=audio 4000 RTP/AVP 8\r\nc=IN IP4 192.0.2.1\r\n"
            "b=AS:80\r\na=rtpmap:8 PCMA/8000\r\n");
}

TEST(sdp_compare, equality_is_the_text_without_keys) {
  const sdp base = local_description("RTP/SAVP");
  struct change {
    const char* name;
    void (*apply)(sdp&);
    bool equal;
  };
  const change changes[] = {
      {"nothing", [](sdp&) {}, true},
      {"type", [](sdp& d) { d.type = sdp_type_offer; }, true},
      {"media direction", [](sdp& d) { d.media[0].direction = sdp_line_inactive; }, true},
      {"a key line added", [](sdp& d) { d.media[0].attributes.push_back(str(key1)); }, true},
      {"session version", [](sdp& d) { d.session_version = str("13"); }, false},
      {"session id", [](sdp& d) { d.session_id = str("10"); }, false},
      {"a format", [](sdp& d) { d.media[0].formats.pop_back(); }, false},
      {"a plain attribute", [](sdp& d) { d.media[0].attributes.push_back(str("a=ptime:20")); }, false},
      {"a session attribute", [](sdp& d) { d.attributes.push_back(str("a=x")); }, false},
      {"transport AVP", [](sdp& d) { d.media[0].transport = sdp_transport_avp; }, true},
      {"transport SAVPF", [](sdp& d) { d.media[0].transport = sdp_transport_savpf; }, false},
      {"connection", [](sdp& d) { d.connection = str("0.0.0.0"); }, false},
      {"bandwidth", [](sdp& d) { d.bandwidth = str("AS:1"); }, false},
      {"a media description", [](sdp& d) { d.media.push_back(d.media[0]); }, false},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.name);
    sdp other = base;
    c.apply(other);
    EXPECT_EQ(other == base, c.equal);
    EXPECT_EQ(base == other, c.equal);
    EXPECT_EQ(other != base, !c.equal);
  }
}

TEST(sdp_compare, parsed_copy_of_written_text_is_equal) {
  sdp d = local_description("RTP/AVP");
  d.media[0].attributes = {str("a=rtpmap:0 PCMU/8000"), str("a=ptime:20")};
  const sdp parsed(d.to_string(true));
  EXPECT_TRUE(parsed == d);
  EXPECT_FALSE(parsed != d);
  // A direction line the leg wrote among its lines is read back as the
  // direction, so the written text of the parsed copy lacks it.
  d.media[0].attributes.push_back(sdp_line_sendrecv);
  const sdp with_direction(d.to_string(true));
  EXPECT_EQ(to_std(with_direction.media[0].direction), "a=sendrecv");
  EXPECT_TRUE(with_direction != d);
}

}  // namespace
