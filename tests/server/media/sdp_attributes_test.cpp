// The audio attributes of a leg's own session description.
#include "tests/server/call_port/port_fixture.h"

#include "bus/setting_numbers.h"
#include "foundation/encoding.h"
#include "server/trunks/trunk.h"

namespace {

class sdp_attributes : public port_fixture {
 protected:
  std::vector<std::string> lines(const call_port& leg) {
    std::vector<std::string> out;
    for (const str& line : leg.local_sdp.media[0].attributes) out.push_back(text(line));
    return out;
  }
  call_port& plain_leg(const char* call_id) {
    call_port& leg = new_leg(call_id);
    for (bool* flag : {&leg.xr_loss_rle, &leg.xr_dup_rle, &leg.xr_rcpt_times, &leg.xr_rcvr_rtt,
                       &leg.xr_stat_summary, &leg.xr_voip_metrics})
      *flag = false;
    leg.srtp_tx_key = str();
    return leg;
  }
};

TEST_F(sdp_attributes, CodecsWithTheirPayloadTypesAndFmtp) {
  call_port& leg = plain_leg("codecs@h");
  leg.available_codecs = {codec_id_of_name(str("PCMU/8000")), codec_id_telephone_event, codec_id_opus, codec_id_g729, 99};
  leg.write_media_attributes();
  EXPECT_EQ(lines(leg), (std::vector<std::string>{
                            "a=rtpmap:0 PCMU/8000", "a=rtpmap:101 telephone-event/8000", "a=fmtp:101 0-15",
                            "a=rtpmap:97 opus/48000/2",
                            "a=fmtp:97 maxplaybackrate=16000;sprop-maxcapturerate=16000;maxaveragebitrate=64000;"
                            "stereo=0;sprop-stereo=0;usedtx=0",
                            "a=rtpmap:18 G729/8000", "a=fmtp:18 annexb=no", "a=sendrecv"}));
  std::vector<std::string> formats;
  for (const str& f : leg.local_sdp.media[0].formats) formats.push_back(text(f));
  EXPECT_EQ(formats, (std::vector<std::string>{"0", "101", "97", "18"}));
  // The leg's own payload type wins over the default one.
  leg.available_codecs = {codec_id_telephone_event};
  leg.payload_map.set(96, codec_id_telephone_event);
  leg.write_media_attributes();
  EXPECT_EQ(lines(leg), (std::vector<std::string>{"a=rtpmap:96 telephone-event/8000", "a=fmtp:96 0-15",
                                                  "a=sendrecv"}));
}

TEST_F(sdp_attributes, CryptoLineAndProfile) {
  call_port& leg = new_leg("srtp@h");
  leg.sdp_profile = str("RTP/SAVP");
  leg.srtp_suite = str("AES_CM_128_HMAC_SHA1_80");
  leg.local_sdp.media[0].transport = str("RTP/AVP");
  leg.write_media_attributes();
  const std::string key = text(base64_encode(leg.srtp_tx_key, 1 << 20));
  EXPECT_EQ(key.size(), 40u);
  EXPECT_EQ(lines(leg).front(), "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" + key);
  EXPECT_EQ(text(leg.local_sdp.media[0].transport), "RTP/SAVP");
  // A new key replaces the line in place; a media without one gets none.
  leg.srtp_tx_key = str::str_repeat('k', 30);
  leg.crypto_tag = 2;
  leg.update_crypto_attribute();
  EXPECT_EQ(lines(leg).front(), "a=crypto:2 AES_CM_128_HMAC_SHA1_80 inline:" + text(base64_encode(leg.srtp_tx_key, 1 << 20)));
  // "false" as trunk option, or no key: no line, the profile stays.
  for (int variant = 0; variant < 2; ++variant) {
    call_port& other = new_leg(variant == 0 ? "opt@h" : "nokey@h");
    other.local_sdp.media[0].transport = str("RTP/AVP");
    other.sdp_profile = str("RTP/SAVP");
    if (variant == 0) other.crypto_option = str("false");
    else other.srtp_tx_key = str();
    other.write_media_attributes();
    for (const std::string& line : lines(other)) EXPECT_NE(line.rfind("a=crypto:", 0), 0u) << line;
    EXPECT_EQ(text(other.local_sdp.media[0].transport), "RTP/AVP");
    other.update_crypto_attribute();
    for (const std::string& line : lines(other)) EXPECT_NE(line.rfind("a=crypto:", 0), 0u) << line;
  }
}

TEST_F(sdp_attributes, PtimeRtcpXrAndDirection) {
  struct Case {
    const char* name;
    const char* ptime_text;
    const char* always;
    const char* remote;  // direction of the peer's audio, empty: no remote description
    bool voip_only;
    std::vector<std::string> expected;
  } cases[] = {
      {"peer ptime wins", "30", "false", "", false, {"a=ptime:30", "a=rtcp-xr:pkt-loss-rle pkt-dup-rle pkt-rcpt-times rcvr-rtt=all stat-summary=loss,dup,jitt voip-metrics", "a=sendrecv"}},
      {"always_send_ptime", "", "true", "a=sendonly", true, {"a=ptime:20", "a=rtcp-xr:voip-metrics", "a=recvonly"}},
      {"exact true only", "", "TRUE", "a=recvonly", true, {"a=rtcp-xr:voip-metrics", "a=sendonly"}},
      {"inactive", "", "", "a=inactive", true, {"a=rtcp-xr:voip-metrics", "a=inactive"}},
  };
  set_server_setting(reg_packet_size, str("20"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_server_setting(reg_always_send_ptime, str(c.always));
    call_port& leg = plain_leg("p@h");
    leg.ptime_text = str(c.ptime_text);
    for (bool* flag : {&leg.xr_loss_rle, &leg.xr_dup_rle, &leg.xr_rcpt_times, &leg.xr_rcvr_rtt,
                       &leg.xr_stat_summary, &leg.xr_voip_metrics})
      *flag = !c.voip_only;
    leg.xr_voip_metrics = true;
    if (*c.remote) leg.remote_sdp = sdp(str("v=0\r\nm=audio 4000 RTP/AVP 0\r\n") + str(c.remote) + str("\r\n"));
    leg.write_media_attributes();
    EXPECT_EQ(lines(leg), c.expected);
    call_port::erase_call_port(leg.port_index);
  }
  call_port& off = plain_leg("off@h");
  off.xr_voip_metrics = true;
  off.xr_enabled = false;
  off.write_media_attributes();
  EXPECT_EQ(lines(off), std::vector<std::string>{"a=sendrecv"});
}

// A trunk with ICE: one ufrag and password per leg, kept in the leg (so the
// peer's checks are verified against them) and the same on every rewrite.
TEST_F(sdp_attributes, IceCredentialsAreKeptPerLeg) {
  trunk_table["7"].ice = true;
  call_port& leg = plain_leg("ice@h");
  leg.set_trunk(str("7"));
  leg.write_media_attributes();
  const std::vector<std::string> first = lines(leg);
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first[1], "a=ice-ufrag:" + text(leg.local_ice_ufrag));
  EXPECT_EQ(first[2], "a=ice-pwd:" + text(leg.local_ice_pwd));
  EXPECT_EQ(leg.local_ice_ufrag.length(), 16);
  EXPECT_EQ(leg.local_ice_pwd.length(), 24);
  EXPECT_EQ(first[3], "a=candidate:1 1 UDP 1 {x-pre-adrs} {x-pre-lport} typ host");
  EXPECT_EQ(first[4], "a=candidate:1 2 UDP 2 {x-pre-adrs} {x-pre-cport} typ host");
  leg.write_media_attributes();
  EXPECT_EQ(lines(leg), first);
  call_port& other = plain_leg("ice2@h");
  other.set_trunk(str("7"));
  other.write_media_attributes();
  EXPECT_NE(other.local_ice_pwd, leg.local_ice_pwd);
  // Without ICE on the trunk, or with an unknown trunk: no ICE lines.
  trunk_table["7"].ice = false;
  call_port& plain = plain_leg("noice@h");
  plain.set_trunk(str("7"));
  plain.write_media_attributes();
  EXPECT_EQ(lines(plain), std::vector<std::string>{"a=sendrecv"});
  trunk_table.clear();
}

TEST_F(sdp_attributes, ForceSavpOnlyTurnsSecure) {
  call_port& leg = new_leg("savp@h");
  leg.sdp_profile = str("RTP/AVP");
  leg.set_force_savp(false);
  EXPECT_EQ(text(leg.sdp_profile), "RTP/AVP");
  leg.set_force_savp(true);
  EXPECT_EQ(text(leg.sdp_profile), "RTP/SAVP");
  leg.set_force_savp(false);
  EXPECT_FALSE(leg.force_savp);
  EXPECT_EQ(text(leg.sdp_profile), "RTP/SAVP");
}

}  // namespace
