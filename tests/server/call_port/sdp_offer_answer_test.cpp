// Offer/answer processing of a received session description on a call leg:
// the state, the repeat check, the peer's media and RTCP addresses, hold,
// the payload map and codec order, packet length, DTMF mode, the sending
// codec of an answer, SDES keys over TLS only, and the hand-offs to the fax
// code and the pass-through.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "foundation/encoding.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/fax_standin.h"
#include "server/media/rtp_destination.h"
#include "tests/server/call_port/leg_fixture.h"
#include "tests/server/server_standins.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"
#include "tests/support/test_util.h"

namespace {

using server_test::settings;

std::string endpoint_text(const ip_endpoint& e) {
  if (e.address.empty()) return "-:" + std::to_string(e.port);
  return to_std(ip_adr_to_string(e.address)) + ":" + std::to_string(e.port);
}

std::string codec_names(const std::vector<int32_t>& codecs) {
  std::string out;
  for (int32_t c : codecs) out += (out.empty() ? "" : " ") + to_std(codec_rtpmap_name(c));
  return out;
}

sdp description(const std::string& connection, const std::string& media) {
  return sdp(from_std("v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=-\r\nc=IN IP4 " + connection +
                      "\r\nt=0 0\r\n" + media));
}

std::string key_text(char fill) {
  return to_std(base64_encode(from_std(std::string(30, fill)), 100));
}

std::vector<std::string> actions;
void record_action(int32_t port, const str& action) {
  actions.push_back(std::to_string(port) + " " + to_std(action));
}

// The DTMF keys posted up (kind 15: leg 19, key 46), as "leg key".
std::vector<std::string> keys;
void record_up(const str& message) {
  str rest = message, payload;
  int32_t kind = -1;
  if (soap_next_tlv(rest, kind, payload) && kind == 15) {
    std::map<int32_t, str> f;
    int32_t tag = 0;
    str value;
    while (soap_next_tlv(payload, tag, value)) f[tag] = value;
    keys.push_back(to_std(f[19]) + " " + to_std(f[46]));
  }
  server_test::record_up_message(message);
}

class OfferAnswer : public leg_fixture {
 protected:
  void SetUp() override {
    leg_fixture::SetUp();
    actions.clear();
    call_port_action_observer = record_action;
    out_post_observer = record_up;
    keys.clear();
    fax_t38_offer_result = false;
    leg = call_port_at(5);
    leg->port_index = 5;
    leg->packet_size = 20;
    leg->oa_state = 0;
  }
  void TearDown() override {
    call_port_action_observer = nullptr;
    fax_t38_offer_result = false;
    leg_fixture::TearDown();
  }
  call_port* leg = nullptr;
  log_capture capture{9};
  log_levels levels{{log_cat_media, log_cat_sip}, 9};

  int count_lines(const std::string& text) {
    int n = 0;
    for (const std::string& t : capture.texts()) n += t == text;
    return n;
  }
};

// One received description on a leg that is not bridged, with what the leg
// holds afterwards.
struct media_case {
  const char* name;
  int32_t state_before;
  bool webrtc;
  const char* connection;
  std::string media;
  int32_t state_after;
  const char* rtp_dest;
  const char* rtcp_dest;   // "keep" when left as it was
  const char* direction;   // audio direction of the stored description
  const char* order;       // codec order of the payload map
  bool inband_dtmf;
  const char* tx_codec;    // "" when no codec is chosen
  int32_t packet_size;
  const char* ptime_text;
};

const media_case media_cases[] = {
    {"offer with static and dynamic types", 0, false, "192.0.2.10",
     "m=audio 4000 RTP/AVP 0 8 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
     "a=rtpmap:101 telephone-event/8000\r\na=ptime:30\r\n",
     1, "192.0.2.10:4000", "192.0.2.10:4001", "sendrecv", "PCMU/8000 PCMA/8000 telephone-event/8000", false,
     "", 30, "30"},
    {"offer without telephone-event takes in-band DTMF", 0, false, "192.0.2.10",
     "m=audio 4000 RTP/AVP 0 8 101\r\n", 1, "192.0.2.10:4000", "192.0.2.10:4001", "sendrecv",
     "PCMU/8000 PCMA/8000", true, "", 20, ""},
    {"answer chooses its first codec", 3, false, "192.0.2.10", "m=audio 4000 RTP/AVP 8 0\r\n", 2,
     "192.0.2.10:4000", "192.0.2.10:4001", "sendrecv", "PCMA/8000 PCMU/8000", true, "PCMA/8000", 20, ""},
    {"answer may choose telephone-event", 3, false, "192.0.2.10",
     "m=audio 4000 RTP/AVP 101 0\r\na=rtpmap:101 telephone-event/8000\r\n", 2, "192.0.2.10:4000",
     "192.0.2.10:4001", "sendrecv", "telephone-event/8000 PCMU/8000", false, "telephone-event/8000", 20, ""},
    {"dynamic type mapped once per codec", 0, false, "192.0.2.10",
     "m=audio 4000 RTP/AVP 96 97\r\na=rtpmap:96 opus/48000/2\r\na=rtpmap:97 opus/48000/2\r\n", 1,
     "192.0.2.10:4000", "192.0.2.10:4001", "sendrecv", "opus/48000", true, "", 20, ""},
    {"static 96 is never taken from the default map", 0, false, "192.0.2.10",
     "m=audio 4000 RTP/AVP 96 0\r\n", 1, "192.0.2.10:4000", "192.0.2.10:4001", "sendrecv", "PCMU/8000", true,
     "", 20, ""},
    {"rtcp attribute with address", 0, false, "192.0.2.10",
     "m=audio 4000 RTP/AVP 0\r\na=rtcp:53020 IN IP4 198.51.100.9\r\n", 1, "192.0.2.10:4000",
     "198.51.100.9:53020", "sendrecv", "PCMU/8000", true, "", 20, ""},
    {"rtcp attribute port only", 0, false, "192.0.2.10", "m=audio 4000 RTP/AVP 0\r\na=RTCP:53020\r\n", 1,
     "192.0.2.10:4000", "192.0.2.10:53020", "sendrecv", "PCMU/8000", true, "", 20, ""},
    {"media c= line overrides the session", 0, false, "192.0.2.10",
     "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 203.0.113.5\r\n", 1, "203.0.113.5:4000", "203.0.113.5:4001",
     "sendrecv", "PCMU/8000", true, "", 20, ""},
    {"hold offer from a phone", 0, false, "0.0.0.0", "m=audio 4000 RTP/AVP 0\r\n", 1, "0.0.0.0:4000", "keep",
     "sendonly", "PCMU/8000", true, "", 20, ""},
    {"hold offer from a browser keeps its direction", 0, true, "0.0.0.0", "m=audio 4000 RTP/AVP 0\r\n", 1,
     "0.0.0.0:4000", "keep", "sendrecv", "PCMU/8000", true, "", 20, ""},
    {"answer with the any address keeps its direction", 3, false, "0.0.0.0", "m=audio 4000 RTP/AVP 0\r\n", 2,
     "0.0.0.0:4000", "keep", "sendrecv", "PCMU/8000", true, "PCMU/8000", 20, ""},
    {"IPv6 any address is not hold", 0, false, "192.0.2.10",
     "m=audio 4000 RTP/AVP 0\r\nc=IN IP6 ::\r\n", 1, ":::4000", "keep", "sendrecv", "PCMU/8000", true, "", 20,
     ""},
    {"foreign profile skipped for a later audio line", 0, false, "192.0.2.10",
     "m=audio 4000 RTP/XYZ 0\r\nm=audio 5000 RTP/AVP 8\r\n", 1, "192.0.2.10:5000", "192.0.2.10:5001",
     "sendrecv", "PCMA/8000", true, "", 20, ""},
    {"no usable audio line", 0, false, "192.0.2.10", "m=audio 4000 RTP/XYZ 0\r\n", 1, "192.0.2.10:1234",
     "192.0.2.10:1235", "sendrecv", "", true, "", 20, ""},
    {"savpf profile", 0, false, "192.0.2.10", "m=audio 4000 RTP/SAVPF 8\r\n", 1, "192.0.2.10:4000",
     "192.0.2.10:4001", "sendrecv", "PCMA/8000", true, "", 20, ""},
    {"dtls profile", 0, false, "192.0.2.10", "m=audio 4000 UDP/TLS/RTP/SAVPF 8\r\n", 1, "192.0.2.10:4000",
     "192.0.2.10:4001", "sendrecv", "PCMA/8000", true, "", 20, ""},
    {"only the first audio line is read", 0, false, "192.0.2.10",
     "m=audio 4000 RTP/AVP 8\r\nm=audio 5000 RTP/AVP 0\r\na=ptime:40\r\n", 1, "192.0.2.10:4000",
     "192.0.2.10:4001", "sendrecv", "PCMA/8000", true, "", 20, ""},
    {"bad ptime falls back to the setting", 0, false, "192.0.2.10",
     "m=audio 4000 RTP/AVP 0\r\na=ptime:25\r\n", 1, "192.0.2.10:4000", "192.0.2.10:4001", "sendrecv",
     "PCMU/8000", true, "", 60, ""},
    {"zero ptime falls back to the setting", 0, false, "192.0.2.10",
     "m=audio 4000 RTP/AVP 0\r\na=ptime:0\r\n", 1, "192.0.2.10:4000", "192.0.2.10:4001", "sendrecv",
     "PCMU/8000", true, "", 60, ""},
    {"offer in state 5 is an offer again", 5, false, "192.0.2.10", "m=audio 4000 RTP/AVP 0\r\n", 1,
     "192.0.2.10:4000", "192.0.2.10:4001", "sendrecv", "PCMU/8000", true, "", 20, ""},
    {"garbage formats map nothing", 0, false, "192.0.2.10", "m=audio 4000 RTP/AVP x -1 200 0x8\r\n", 1,
     "192.0.2.10:4000", "192.0.2.10:4001", "sendrecv", "", true, "", 20, ""},
};

TEST_F(OfferAnswer, OrdinaryDescriptions) {
  settings[reg_packet_size] = str("60");
  for (const media_case& c : media_cases) {
    SCOPED_TRACE(c.name);
    leg->oa_state = c.state_before;
    leg->is_webrtc = c.webrtc;
    leg->packet_size = 20;
    leg->ptime_text.clear();
    leg->tx_codec = -1;
    leg->inband_dtmf_mode.clear();
    leg->remote_sdp = sdp();
    leg->sdp_rtp_dest = ip_endpoint(parse_ip_adr(str("192.0.2.99")), 1234);
    leg->rtcp_destination = ip_endpoint(parse_ip_adr(str("192.0.2.77")), 7777);
    actions.clear();
    EXPECT_TRUE(leg->process_sdp(description(c.connection, c.media), false));
    EXPECT_EQ(leg->oa_state, c.state_after);
    EXPECT_EQ(endpoint_text(leg->sdp_rtp_dest), c.rtp_dest);
    EXPECT_EQ(endpoint_text(leg->rtcp_destination),
              std::string(c.rtcp_dest) == "keep" ? "192.0.2.77:7777" : c.rtcp_dest);
    const std::string direction = to_std(leg->remote_sdp.get_audio_direction());
    EXPECT_EQ(direction.empty() ? "sendrecv" : direction, c.direction);
    EXPECT_EQ(codec_names(leg->payload_map.preference), c.order);
    EXPECT_EQ(leg->use_inband_dtmf, c.inband_dtmf);
    EXPECT_EQ(leg->tx_codec < 0 ? std::string() : to_std(codec_rtpmap_name(leg->tx_codec)), c.tx_codec);
    EXPECT_EQ(leg->packet_size, c.packet_size);
    EXPECT_EQ(to_std(leg->ptime_text), c.ptime_text);
    EXPECT_TRUE(actions.empty());
    // The media port was told: a usable address is where RTP now goes.
    if (is_usable_endpoint(leg->sdp_rtp_dest)) EXPECT_EQ(endpoint_text(leg->rtp_dest), c.rtp_dest);
  }
}

TEST_F(OfferAnswer, DtmfModeGivenByTheControlSide) {
  const sdp with_events = description("192.0.2.10", "m=audio 4000 RTP/AVP 0 101\r\na=rtpmap:101 telephone-event/8000\r\n");
  const sdp without = description("192.0.2.10", "m=audio 4000 RTP/AVP 0\r\n");
  struct row {
    const char* mode;
    const sdp* d;
    bool inband;
  } rows[] = {{"false", &without, false}, {"true", &with_events, true}, {"auto", &with_events, false},
              {"auto", &without, true},   {"", &without, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.mode);
    leg->oa_state = 0;
    leg->inband_dtmf_mode = str(r.mode);
    leg->process_sdp(*r.d, false);
    EXPECT_EQ(leg->use_inband_dtmf, r.inband);
  }
}

TEST_F(OfferAnswer, RepeatedDescriptionIsIgnoredOnce) {
  const sdp answer = description("192.0.2.10", "m=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n");
  leg->oa_state = 3;
  leg->process_sdp(answer, false);  // in a 183
  EXPECT_EQ(leg->oa_state, 2);
  actions.clear();
  leg->process_sdp(answer, false);  // again in the 200
  EXPECT_EQ(leg->oa_state, 2);
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(count_lines("Port 5: Ignore double SDP"), 1);
  // Only the direction differs: processed, as an offer.
  leg->process_sdp(description("192.0.2.10", "m=audio 4000 RTP/AVP 0\r\na=sendonly\r\n"), false);
  EXPECT_EQ(leg->oa_state, 1);
  EXPECT_EQ(count_lines("Port 5: Ignore double SDP"), 1);
  // The same description in state 0, 3, 4 or 5 is processed.
  for (int32_t state : {0, 3, 4, 5}) {
    leg->oa_state = state;
    leg->process_sdp(leg->remote_sdp, false);
    EXPECT_EQ(count_lines("Port 5: Ignore double SDP"), 1) << state;
  }
}

TEST_F(OfferAnswer, LogsOfTheMapping) {
  leg->process_sdp(description("192.0.2.10",
                               "m=audio 4000 RTP/AVP 0 8 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
                               "a=rtpmap:101 telephone-event/8000\r\n"),
                   false);
  int predefined = 0, rtpmap = 0;
  for (const std::string& t : capture.texts()) {
    predefined += t.rfind("Port 5: Added predefined codec ", 0) == 0;
    rtpmap += t.rfind("Port 5: Added rtpmap codec ", 0) == 0;
  }
  EXPECT_EQ(predefined, 2);
  EXPECT_EQ(rtpmap, 1);
  leg->oa_state = 3;
  leg->process_sdp(description("192.0.2.10", "m=audio 4000 RTP/AVP 8 0\r\n"), false);
  EXPECT_EQ(count_lines("Port 5: Choose codec PCMA/8000 in answer"), 1);
  leg->process_sdp(description("192.0.2.10", "m=audio 4000 RTP/AVP 0\r\na=ptime:25\r\n"), false);
  EXPECT_EQ(count_lines("Port 5: Cannot process ptime 25"), 1);
}

TEST_F(OfferAnswer, SdesKeysOnlyOverTls) {
  const std::string k = key_text('k');
  const std::string m = key_text('m');
  auto crypto_sdp = [](const std::string& profile, const std::string& lines) {
    return description("192.0.2.10", "m=audio 4000 " + profile + " 0\r\n" + lines);
  };
  leg->srtp_tx_key = from_std(std::string(30, 't'));
  leg->srtp_rx_key.clear();
  leg->srtp_suite = str("AES_CM_128_HMAC_SHA1_80");
  leg->sdp_profile = str("RTP/AVP");
  leg->crypto_tag = 1;
  // Over UDP the keys are never taken, and without a peer key the leg sends plain RTP.
  leg->process_sdp(crypto_sdp("RTP/SAVP", "a=crypto:3 AES_CM_128_HMAC_SHA1_32 inline:" + k + "\r\n"), false);
  EXPECT_TRUE(leg->srtp_rx_key.empty());
  EXPECT_TRUE(leg->srtp_tx_key.empty());
  EXPECT_EQ(leg->crypto_tag, 1);
  EXPECT_EQ(to_std(leg->sdp_profile), "RTP/AVP");

  leg->srtp_tx_key = from_std(std::string(30, 't'));
  actions.clear();
  leg->process_sdp(crypto_sdp("RTP/SAVPF",
                              "a=crypto:1 AES_CM_128_HMAC_SHA1_0 inline:" + m + "\r\n"
                              "a=crypto:2 AES_CM_128_HMAC_SHA1_32 inline:" + k + "|2^20|1:4\r\n"
                              "a=crypto:3 AES_CM_128_HMAC_SHA1_80 inline:" + m + "\r\n"),
                   true);
  EXPECT_EQ(to_std(leg->srtp_rx_key), std::string(30, 'k'));
  EXPECT_EQ(to_std(leg->srtp_tx_key), std::string(30, 't'));
  EXPECT_EQ(to_std(leg->srtp_suite), "AES_CM_128_HMAC_SHA1_32");
  EXPECT_EQ(to_std(leg->sdp_profile), "RTP/SAVPF");
  EXPECT_EQ(leg->crypto_tag, 2);
  EXPECT_EQ(leg->srtp_rx.tag_length, 4);
  EXPECT_EQ(leg->srtp_tx.tag_length, 4);
  EXPECT_EQ(leg->srtp_rx.mki, 1u);
  EXPECT_EQ(leg->srtp_rx.mki_length, 4);
  // The receive context is keyed with the peer's key.
  EXPECT_TRUE(actions.empty());
  EXPECT_TRUE(leg->srtp_rx.keyed);
  EXPECT_EQ(to_std(leg->srtp_rx_key_used), std::string(30, 'k'));

  // The same key again does not re-key (the running counter stays); the
  // MKI stays without an MKI part.
  leg->srtp_rx.roc = 9;
  actions.clear();
  leg->oa_state = 0;
  leg->process_sdp(crypto_sdp("RTP/SAVP", "a=crypto:7 AES_CM_128_HMAC_SHA1_80 inline:" + k + "\r\n"), true);
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(leg->srtp_rx.roc, 9u);
  EXPECT_EQ(leg->srtp_rx.tag_length, 10);
  EXPECT_EQ(leg->srtp_rx.mki_length, 4);
  EXPECT_EQ(leg->crypto_tag, 7);
  // A new key does.
  actions.clear();
  leg->process_sdp(crypto_sdp("RTP/SAVP", "a=crypto:7 AES_CM_128_HMAC_SHA1_80 inline:" + m + "\r\n"), true);
  EXPECT_EQ(leg->srtp_rx.roc, 0u);
  EXPECT_EQ(to_std(leg->srtp_rx_key_used), std::string(30, 'm'));
  EXPECT_EQ(to_std(leg->srtp_rx_key), std::string(30, 'm'));
  // Without an accepted attribute an earlier key stays, and so does the leg's own.
  leg->process_sdp(crypto_sdp("RTP/SAVP", "a=crypto:1 AES_CM_128_HMAC_SHA1_0 inline:" + k + "\r\n"), true);
  EXPECT_EQ(to_std(leg->srtp_rx_key), std::string(30, 'm'));
  EXPECT_EQ(to_std(leg->srtp_tx_key), std::string(30, 't'));
}

TEST_F(OfferAnswer, FaxDescriptions) {
  const sdp t38 = description("192.0.2.10", "m=image 4000 udptl t38\r\n");
  const sdp t38_and_audio = description("192.0.2.10", "m=audio 4002 RTP/AVP 0\r\nm=image 4000 udptl t38\r\n");
  // A leg that is neither established nor bridged uses the audio line.
  leg->established = false;
  leg->process_sdp(t38_and_audio, false);
  EXPECT_EQ(endpoint_text(leg->sdp_rtp_dest), "192.0.2.10:4002");
  EXPECT_TRUE(actions.empty());
  // Established and not bridged: the fax code takes the offer; a started
  // reception is reported as the key G.
  actions.clear();
  leg->established = true;
  fax_t38_offer_result = true;
  leg->process_sdp(t38, false);
  EXPECT_EQ(actions, std::vector<std::string>{"5 fax_take_t38_offer"});
  EXPECT_EQ(keys, std::vector<std::string>{"5 G"});
  // While the fax job runs every description goes to it, without an event.
  actions.clear();
  leg->t38.running = true;
  leg->process_sdp(t38, false);
  EXPECT_EQ(actions, std::vector<std::string>{"5 fax_take_answer"});
  EXPECT_EQ(keys.size(), 1u);
  leg->t38.running = false;
}

}  // namespace
