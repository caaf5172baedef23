// The server's end of a browser call's DTLS handshake: kind 26 "send" goes
// out on each active socket pair, "keys" installs the exported SRTP keys
// (only profiles 1 and 2 with exactly 60 bytes), "reset" stops further
// handshake requests; kind 25 is built as the control side reads it.
#include "server/core/wrtc_dtls.h"

#include <gtest/gtest.h>

#include "bus/media_tags.h"
#include "bus/soap_message.h"
#include "foundation/log.h"
#include "server/core/kadmel_dispatch.h"
#include "tests/server/core/media_fixture.h"
#include "tests/support/log_capture.h"

namespace media_test {
namespace {

// Kind 26's payload with the fields in build order; profile, MKI and role
// only for "keys".
str output_payload(const char* call_id, const char* action, const str& data, const str& profile = str(),
                   const char* mki = "", const char* role = "") {
  str payload = soap_tlv(media_tag::call_id, s(call_id)) + soap_tlv(media_tag::dtls_action, s(action)) +
                soap_tlv(media_tag::dtls_data, data);
  if (std::string(action) == "keys")
    payload += soap_tlv(media_tag::srtp_profile, profile) + soap_tlv(media_tag::dtls_mki, s(mki)) +
               soap_tlv(media_tag::dtls_role, s(role));
  return payload;
}

// Bytes 0, 1, ... n-1.
str counting_bytes(int n) {
  str out;
  for (int i = 0; i < n; i++) out.append_char(static_cast<char>(i));
  return out;
}

// Whether a kept log line contains the text.
bool logged(const log_capture& log, const std::string& text) {
  for (const std::string& line : log.texts())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

str profile_bytes(int a, int b) { return str::str_chars2(static_cast<char>(a), static_cast<char>(b)); }

class wrtc_dtls_output : public media_fixture {
 protected:
  void SetUp() override {
    media_fixture::SetUp();
    saved_media_level_ = system_log.level[log_cat_media];
    system_log.level[log_cat_media] = 9;
  }
  void TearDown() override {
    system_log.level[log_cat_media] = saved_media_level_;
    media_fixture::TearDown();
  }
  log_capture log;
  uint32_t saved_media_level_ = 0;
};

// "send": one datagram per active pair, from that pair's RTP socket to its
// destination; nothing from an inactive or closed pair.
TEST_F(wrtc_dtls_output, SendGoesOutOnEachActivePair) {
  struct row {
    const char* name;
    bool via4, via6, open6;
    int to4, to6;  // datagrams each peer gets
  } rows[] = {
      {"IPv4 pair only", true, false, true, 1, 0},
      {"both pairs", true, true, true, 1, 1},
      {"IPv6 pair only", false, true, true, 0, 1},
      {"neither pair", false, false, true, 0, 0},
      {"IPv6 pair active but closed", true, true, false, 1, 0},
  };
  const str records = str("\x16\xfe\xfd", 3) + str::str_repeat('r', 90);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    call_port& leg = make_leg(7, "browser-leg");
    udp_socket peer4, peer6;
    ASSERT_TRUE(open_loopback(peer4));
    ASSERT_TRUE(open_loopback(peer6));
    // Both "families" on loopback: the pair flags, not the address, choose.
    ASSERT_TRUE(open_loopback(leg.rtp_socket4));
    if (r.open6) {
      ASSERT_TRUE(open_loopback(leg.rtp_socket6));
    }
    leg.rtp_socket4.set_destination(endpoint_of(peer4));
    if (r.open6) leg.rtp_socket6.set_destination(endpoint_of(peer6));
    leg.rtp_via4 = r.via4;
    leg.rtp_via6 = r.via6;
    soap_wrtc_dtls_output(output_payload("browser-leg", "send", records));
    for (int i = 0; i < r.to4; i++) EXPECT_TRUE(receive_now(peer4) == records);
    for (int i = 0; i < r.to6; i++) EXPECT_TRUE(receive_now(peer6) == records);
    EXPECT_TRUE(nothing_waiting(peer4));
    EXPECT_TRUE(nothing_waiting(peer6));
    leg.rtp_socket4.close();
    leg.rtp_socket6.close();
  }
}

// "keys": the material split by role, suite and tag lengths from the
// profile, the MKI into the receive context only; anything but profile 1
// or 2 with exactly 60 bytes installs nothing and is logged.
TEST_F(wrtc_dtls_output, KeysInstallOnlyWhatTheContextsCanRun) {
  const str material = counting_bytes(60);
  const str client = material.substr(0, 16) + material.substr(32, 14);
  const str server = material.substr(16, 16) + material.substr(46, 14);
  struct row {
    const char* name;
    str material;
    str profile;
    const char* mki;
    const char* role;
    bool installed;
    const char* suite;
    int tag_length;
    int crypto_tag;
    uint32_t mki_value;
    int mki_length;
  } rows[] = {
      {"client, 80-bit tag", material, profile_bytes(0, 1), "", "client", true, "AES_CM_128_HMAC_SHA1_80", 10, 2, 0,
       0},
      {"server, 32-bit tag", material, profile_bytes(0, 2), "", "server", true, "AES_CM_128_HMAC_SHA1_32", 4, 1, 0,
       0},
      {"MKI 1 of 4 bytes", material, profile_bytes(0, 1), "1:4", "client", true, "AES_CM_128_HMAC_SHA1_80", 10, 2, 1,
       4},
      {"MKI fields in a run of colons", material, profile_bytes(0, 2), "7::2", "client", true,
       "AES_CM_128_HMAC_SHA1_32", 4, 1, 7, 2},
      {"MKI without a length", material, profile_bytes(0, 1), "9", "client", true, "AES_CM_128_HMAC_SHA1_80", 10, 2,
       9, 0},
      {"unknown role keys as the server", material, profile_bytes(0, 1), "", "other", true,
       "AES_CM_128_HMAC_SHA1_80", 10, 2, 0, 0},
      {"GCM profile", material, profile_bytes(0, 7), "", "client", false, "", 0, 1, 0, 0},
      {"profile 0", material, profile_bytes(0, 0), "", "client", false, "", 0, 1, 0, 0},
      {"profile of one byte", material, str("\x01", 1), "", "client", false, "", 0, 1, 0, 0},
      {"profile 1 in three bytes", material, str("\x00\x00\x01", 3), "", "client", false, "", 0, 1, 0, 0},
      {"59 bytes", material.left(59), profile_bytes(0, 1), "", "client", false, "", 0, 1, 0, 0},
      {"61 bytes", material + str("x"), profile_bytes(0, 1), "", "client", false, "", 0, 1, 0, 0},
      {"no material", str(), profile_bytes(0, 1), "", "client", false, "", 0, 1, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    log.reset();
    call_port& leg = make_leg(9, "keyed-leg");
    leg.clear_srtp();
    leg.crypto_tag = 1;
    soap_wrtc_dtls_output(output_payload("keyed-leg", "keys", r.material, r.profile, r.mki, r.role));
    EXPECT_TRUE(log.has(std::string("Port 9: Set DTLS SRTP key for ") + r.role));
    EXPECT_EQ(logged(log, "Port 9: DTLS SRTP keys refused"), !r.installed);
    if (!r.installed) {
      EXPECT_TRUE(leg.srtp_tx_key.empty());
      EXPECT_TRUE(leg.srtp_rx_key.empty());
      EXPECT_FALSE(leg.srtp_tx.keyed);
      EXPECT_FALSE(leg.srtp_rx.keyed);
      EXPECT_TRUE(leg.srtp_suite.empty());
      continue;
    }
    const bool as_client = std::string(r.role) == "client";
    EXPECT_TRUE(leg.srtp_tx_key == (as_client ? client : server));
    EXPECT_TRUE(leg.srtp_rx_key == (as_client ? server : client));
    EXPECT_TRUE(leg.srtp_tx.keyed);
    EXPECT_TRUE(leg.srtp_rx.keyed);
    EXPECT_EQ(t(leg.srtp_suite), r.suite);
    EXPECT_EQ(leg.crypto_tag, r.crypto_tag);
    EXPECT_EQ(leg.srtp_tx.tag_length, r.tag_length);
    EXPECT_EQ(leg.srtp_rx.tag_length, r.tag_length);
    EXPECT_EQ(leg.srtp_rx.mki, r.mki_value);
    EXPECT_EQ(leg.srtp_rx.mki_length, r.mki_length);
    EXPECT_EQ(leg.srtp_tx.mki_length, 0);
    wipe_call_port(9);
    callid_ports.clear();
  }
}

// The keys posted again (each later output of the handshake does so) do
// not re-key: the contexts keep their roll-over counters.
TEST_F(wrtc_dtls_output, SameKeysTwiceKeepTheCounters) {
  call_port& leg = make_leg(3, "again");
  const str payload = output_payload("again", "keys", counting_bytes(60), profile_bytes(0, 1), "", "client");
  soap_wrtc_dtls_output(payload);
  leg.srtp_tx.roc = 5;
  leg.srtp_rx.roc = 6;
  soap_wrtc_dtls_output(payload);
  EXPECT_EQ(leg.srtp_tx.roc, 5u);
  EXPECT_EQ(leg.srtp_rx.roc, 6u);
  // Other keys do re-key.
  str other = counting_bytes(60);
  other.set_at(0, 'X');
  other.set_at(16, 'Y');
  soap_wrtc_dtls_output(output_payload("again", "keys", other, profile_bytes(0, 1), "", "client"));
  EXPECT_EQ(leg.srtp_tx.roc, 0u);
  EXPECT_EQ(leg.srtp_rx.roc, 0u);
}

TEST_F(wrtc_dtls_output, ResetUnknownActionAndUnknownLeg) {
  call_port& leg = make_leg(5, "browser");
  leg.dtls_start_sent = false;
  soap_wrtc_dtls_output(output_payload("browser", "refresh", str("x")));
  EXPECT_FALSE(leg.dtls_start_sent);
  soap_wrtc_dtls_output(output_payload("nobody", "reset", str()));
  EXPECT_FALSE(leg.dtls_start_sent);
  soap_wrtc_dtls_output(output_payload("browser", "reset", str()));
  EXPECT_TRUE(leg.dtls_start_sent);
  EXPECT_TRUE(log.has("Port 5: Reset SRTP key"));
  // A truncated payload is read as far as it goes: keys only ever from
  // whole material, and nothing posted back.
  const str whole = output_payload("browser", "keys", counting_bytes(60), profile_bytes(0, 1), "", "client");
  for (int32_t n = 0; n < whole.length(); n += 7) {
    soap_wrtc_dtls_output(whole.left(n));
    EXPECT_TRUE(leg.srtp_tx_key.empty() || leg.srtp_tx_key.length() == 30) << n;
  }
  EXPECT_TRUE(up_posts().empty());
}

TEST(wrtc_dtls_kinds, OutputReachesItsHandlerEventsDoNot) {
  install_down_handlers();
  EXPECT_EQ(down_handlers[26], soap_wrtc_dtls_output);
  EXPECT_EQ(down_handlers[25], nullptr);
}

// Kind 25 as the control side reads it, and "dtlsclean" from the release of
// every leg, browser or not.
TEST_F(wrtc_dtls_output, EventsAndTheCleanOnRelease) {
  parsed_message m = parse_message(build_wrtc_dtls(str("\x16\x01", 2), s("abc"), s("dtlsinput")));
  EXPECT_EQ(m.kind, media_kind::wrtc_dtls);
  ASSERT_EQ(m.fields.size(), 3u);
  EXPECT_EQ(m.fields[0], (std::pair<int32_t, std::string>{19, "abc"}));
  EXPECT_EQ(m.fields[1], (std::pair<int32_t, std::string>{74, "dtlsinput"}));
  EXPECT_EQ(m.fields[2], (std::pair<int32_t, std::string>{73, std::string("\x16\x01", 2)}));

  call_port& leg = make_leg(6, "plain-sip-leg");
  leg.clear();
  ASSERT_EQ(up_posts().size(), 1u);
  m = parse_message(from_std(up_posts()[0]));
  EXPECT_EQ(m.kind, media_kind::wrtc_dtls);
  ASSERT_EQ(m.fields.size(), 3u);
  EXPECT_EQ(m.fields[0], (std::pair<int32_t, std::string>{19, "plain-sip-leg"}));
  EXPECT_EQ(m.fields[1], (std::pair<int32_t, std::string>{74, "dtlsclean"}));
  EXPECT_EQ(m.fields[2], (std::pair<int32_t, std::string>{73, ""}));
}

}  // namespace
}  // namespace media_test
