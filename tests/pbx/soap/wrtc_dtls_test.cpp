// The control side's half of a browser call's DTLS-SRTP handshake: the
// records go down in "send" batches of at most 1400 bytes, retransmitted
// after 1, 2, 4 ... 32 seconds; a complete handshake posts the keys, but
// only when the browser's certificate is the one its SDP's fingerprint
// names; "dtlsstart" starts once, "dtlsclean" resets.
#include "pbx/soap/wrtc_dtls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/media_tags.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "bus/soap_tags.h"
#include "crypto/digest.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "tests/crypto/tls_handshake_certs.h"
#include "tests/support/down_messages.h"
#include "tests/support/log_capture.h"
#include "tests/support/soap_fields.h"
#include "tests/support/test_util.h"
#include "web/browser_calls_standin.h"
#include "web/http_connection_standin.h"

namespace {

using field_list = soap_field_list;

std::vector<std::string>& posted() {
  static std::vector<std::string> messages;
  return messages;
}

str event(const char* call_id, const char* action, const str& data = str()) {
  return soap_tlv(media_tag::call_id, str(call_id)) + soap_tlv(media_tag::dtls_action, str(action)) +
         soap_tlv(media_tag::dtls_data, data);
}

// "sha-256 AB:CD:..." of a DER certificate.
str sdp_fingerprint(const str& der, const char* hash = "sha-256") {
  const std::string name = hash;
  const str digest = name == "sha-1" ? sha1_binary(der) : name == "sha-384" ? sha384_binary(der)
                     : name == "sha-512" ? sha512_binary(der) : sha256_binary(der);
  const str plain = hex_encode(digest, true);
  str text(hash);
  text.append_char(' ');
  for (int32_t i = 0; i < plain.length(); i += 2) {
    if (i > 0) text.append_char(':');
    text += plain.substr(i, 2);
  }
  return text;
}

class wrtc_dtls : public ::testing::Test {
 protected:
  void SetUp() override {
    ctrl_run_mutex.lock("wrtc_dtls", 1);
    saved_sip_level_ = system_log.level[log_cat_sip];
    system_log.level[log_cat_sip] = 5;
    posted().clear();
    saved_kadmel_observer_ = kadmel_post_observer;
    kadmel_post_observer = [](const str& message) { posted().push_back(to_std(message)); };
    http_request& browser = connection_table[41];
    browser.id = 41;
    browser.protocol = 6;
    http_request& plain = connection_table[42];
    plain.id = 42;
    plain.protocol = 1;
  }
  void TearDown() override {
    clear_browser_calls();
    connection_table.erase(41);
    connection_table.erase(42);
    kadmel_post_observer = saved_kadmel_observer_;
    system_log.level[log_cat_sip] = saved_sip_level_;
    ctrl_run_mutex.unlock("wrtc_dtls", 2);
    take_down_messages();
  }

  // The "send" messages posted so far, as their data, and forgets them.
  std::vector<std::string> take_sends() {
    std::vector<std::string> out;
    for (const std::string& m : posted()) {
      const soap_fields f = read_soap(from_std(m));
      if (f.kind == media_kind::wrtc_dtls_output && f.fields.size() == 3 && f.fields[1].second == "send")
        out.push_back(f.fields[2].second);
    }
    posted().clear();
    return out;
  }

  // Our client's engine with a flight of records of these payload sizes.
  tls& call_with_records(const std::vector<int>& sizes) {
    browser_call& call = add_browser_call(41, str("call-1"));
    call.dtls.start_dtls(false);
    call.dtls.version = str("\xfe\xfd", 2);  // as the hellos leave it: 13-byte record headers
    for (int size : sizes) {
      queued_record& r = call.dtls.output_queue[call.dtls.next_queue_key++];
      r.payload = str::str_repeat('h', size);
      r.content_type = tls_handshake;
      r.handshake_type = tls_certificate_message;
    }
    return call.dtls;
  }

  uint32_t saved_sip_level_ = 0;
  void (*saved_kadmel_observer_)(const str&) = nullptr;
};

// Records packed in order into batches of at most 1400 bytes; one longer
// record goes alone. Each record is 13 bytes of DTLS header and its payload.
TEST_F(wrtc_dtls, RecordsGoDownInBatches) {
  struct row {
    const char* name;
    std::vector<int> payloads;
    std::vector<size_t> batches;
  } rows[] = {
      {"three of 600", {587, 587, 587}, {1200, 600}},
      {"one of 2000", {1987}, {2000}},
      {"small, large, small", {87, 1987, 87}, {100, 2000, 100}},
      {"exactly 1400", {687, 687}, {1400}},
      {"one byte over", {687, 688}, {700, 701}},
      {"nothing pending", {}, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    call_with_records(r.payloads);
    dtls_retransmit(str("call-1"));
    const std::vector<std::string> sends = take_sends();
    ASSERT_EQ(sends.size(), r.batches.size());
    for (size_t i = 0; i < sends.size(); i++) EXPECT_EQ(sends[i].size(), r.batches[i]) << i;
    clear_browser_calls();
  }
}

// While the handshake runs the same flight goes again after 1, 2, 4, 8, 16
// and 32 seconds; then no retransmission is armed.
TEST_F(wrtc_dtls, RetransmissionBacksOffAndStops) {
  tls& engine = call_with_records({100});
  const int expected[] = {1, 2, 4, 8, 16, 32};
  for (int delay : expected) {
    SCOPED_TRACE(delay);
    dtls_retransmit(str("call-1"));
    EXPECT_EQ(take_sends().size(), 1u);
    ASSERT_TRUE(engine.retransmit_timer.is_armed());
    EXPECT_EQ(engine.retransmit_timer.seconds_left(), delay);
  }
  engine.retransmit_timer.clear();
  dtls_retransmit(str("call-1"));
  EXPECT_EQ(take_sends().size(), 1u);
  EXPECT_FALSE(engine.retransmit_timer.is_armed());
}

TEST_F(wrtc_dtls, EventsForUnknownCallsAndOtherConnections) {
  log_capture log;
  add_browser_call(42, str("on-plain"));  // not a WebSocket connection
  for (const char* action : {"dtlsstart", "dtlsinput", "dtlsclean"}) {
    process_wrtc_dtls(event("nobody", action, str("\x16\xfe\xfd", 3)));
    process_wrtc_dtls(event("on-plain", action));
  }
  EXPECT_TRUE(posted().empty());
  for (const std::string& line : log.texts()) EXPECT_EQ(line.find("DTLS WebRTC call"), std::string::npos) << line;
}

class wrtc_dtls_handshake : public wrtc_dtls {
 protected:
  void SetUp() override {
    wrtc_dtls::SetUp();
    const handshake_certs::defaults& d = handshake_certs::built_in();
    if (d.ec.chain.empty()) GTEST_SKIP() << "no default certificates";
    saved_ec_ = default_ec_certificate;
    swapped_ = true;
    default_ec_certificate = d.ec;
  }
  void TearDown() override {
    if (swapped_) default_ec_certificate = saved_ec_;
    wrtc_dtls::TearDown();
  }

  // Runs the handshake between our client, driven only through kind 25,
  // and the browser's engine, until the keys go down or nothing moves. The
  // browser's records reach us one datagram each.
  void run(tls& browser) {
    process_wrtc_dtls(event("call-1", "dtlsstart"));
    for (int round = 0; round < 40 && !keys_posted(); round++) {
      bool moved = false;
      for (const std::string& records : take_sends()) {
        browser.dtls_receive(from_std(records));
        moved = true;
      }
      if (browser.flight_ready) {
        browser.flight_ready = false;
        for (const auto& entry : browser.dtls_flight()) process_wrtc_dtls(event("call-1", "dtlsinput", entry.second));
        moved = true;
      }
      if (!moved) break;
    }
  }

  bool keys_posted() {
    for (const std::string& m : posted()) {
      const field_list f = read_soap(from_std(m)).fields;
      if (f.size() > 1 && f[1].second == "keys") {
        keys = f;
        return true;
      }
    }
    return false;
  }

  field_list keys;
  certificate saved_ec_;
  bool swapped_ = false;
};

// The browser's certificate checked against every form of the SDP's
// fingerprint: the keys go down only when it matches.
TEST_F(wrtc_dtls_handshake, KeysOnlyForTheFingerprintedCertificate) {
  const str der = default_ec_certificate.chain.front();
  str other_der = der;
  other_der.set_at(other_der.length() - 1, static_cast<char>(other_der.at(other_der.length() - 1) ^ 1));
  struct row {
    const char* name;
    str fingerprint;
    bool keys;
  } rows[] = {
      {"sha-256", sdp_fingerprint(der), true},
      {"sha-256 in lower case", sdp_fingerprint(der).to_lower(), true},
      {"sha-1", sdp_fingerprint(der, "sha-1"), true},
      {"sha-384", sdp_fingerprint(der, "sha-384"), true},
      {"sha-512", sdp_fingerprint(der, "sha-512"), true},
      {"SHA-256 with blanks around", str("  ") + sdp_fingerprint(der).to_upper() + str(" \r\n"), true},
      {"another certificate", sdp_fingerprint(other_der), false},
      {"no fingerprint", str(), false},
      {"hash name only", str("sha-256"), false},
      {"unknown hash", str("md5 00:11"), false},
      {"digest cut short", sdp_fingerprint(der).left(60), false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    log_capture log;
    keys.clear();
    browser_call& call = add_browser_call(41, str("call-1"));
    call.fingerprint = r.fingerprint;
    tls browser;
    browser.start_dtls(false);
    run(browser);
    ASSERT_TRUE(call.dtls.srtp_keys_ready) << "handshake did not finish";
    ASSERT_TRUE(browser.srtp_keys_ready);
    EXPECT_EQ(keys_posted(), r.keys);
    bool refused = false;
    for (const std::string& line : log.texts())
      refused = refused || line.find("DTLS certificate does not match the SDP fingerprint") != std::string::npos;
    EXPECT_EQ(refused, !r.keys);
    EXPECT_FALSE(call.dtls.retransmit_timer.is_armed());
    if (r.keys) {
      ASSERT_EQ(keys.size(), 6u);
      EXPECT_EQ(keys[0], (std::pair<int32_t, std::string>{19, "call-1"}));
      EXPECT_EQ(keys[2].first, 73);
      EXPECT_EQ(keys[2].second, to_std(browser.srtp_keying_material));
      EXPECT_EQ(keys[2].second.size(), 60u);
      EXPECT_EQ(keys[3], (std::pair<int32_t, std::string>{104, std::string("\x00\x01", 2)}));
      EXPECT_EQ(keys[4], (std::pair<int32_t, std::string>{78, ""}));
      EXPECT_EQ(keys[5], (std::pair<int32_t, std::string>{33, "client"}));
    }
    posted().clear();
    clear_browser_calls();
  }
}

// A second "dtlsstart" changes nothing; "dtlsclean" resets the engine, and
// a later "dtlsstart" starts a fresh handshake.
TEST_F(wrtc_dtls_handshake, StartOnceCleanThenStartAgain) {
  browser_call& call = add_browser_call(41, str("call-1"));
  process_wrtc_dtls(event("call-1", "dtlsstart"));
  const std::vector<std::string> hello = take_sends();
  ASSERT_EQ(hello.size(), 1u);
  EXPECT_EQ(static_cast<unsigned char>(hello[0][0]), 22u);
  EXPECT_TRUE(call.dtls.started);
  EXPECT_TRUE(call.dtls.retransmit_timer.is_armed());
  process_wrtc_dtls(event("call-1", "dtlsstart"));
  EXPECT_TRUE(take_sends().empty());
  process_wrtc_dtls(event("call-1", "dtlsclean"));
  EXPECT_FALSE(call.dtls.started);
  EXPECT_FALSE(call.dtls.retransmit_timer.is_armed());
  EXPECT_TRUE(take_sends().empty());
  process_wrtc_dtls(event("call-1", "dtlsstart"));
  const std::vector<std::string> again = take_sends();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NE(again[0], hello[0]) << "a new Client Hello, with a new random";
}

// Garbage as DTLS input neither crashes nor sends keys.
TEST_F(wrtc_dtls_handshake, GarbageInputNeverKeys) {
  add_browser_call(41, str("call-1")).fingerprint = sdp_fingerprint(default_ec_certificate.chain.front());
  process_wrtc_dtls(event("call-1", "dtlsstart"));
  for (int i = 0; i < 500; i++) {
    str datagram = random_bytes(static_cast<int>(random_range(0, 200)));
    if (i % 2 == 0 && datagram.length() > 3) datagram = str("\x16\xfe\xfd", 3) + datagram.substr_from(3);
    process_wrtc_dtls(event("call-1", "dtlsinput", datagram));
  }
  EXPECT_FALSE(keys_posted());
}

}  // namespace
