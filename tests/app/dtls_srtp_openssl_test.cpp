// `openssl s_server -dtls -use_srtp` plays the browser of a WebRTC leg, with
// a self-signed certificate that openssl made and whose fingerprint the
// browser's SDP announced: the handshake runs from the control side's DTLS
// engine over the leg's own RTP socket (kind 25 up, kind 26 down), the
// "keys" message carries the 60 bytes openssl exports, and SRTP keyed with
// openssl's numbers flows both ways through the leg (libsrtp2 as the
// browser's SRTP).
#include <gtest/gtest.h>
#include <srtp2/srtp.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "app/hooks.h"
#include "bus/media_tags.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "crypto/cert_store.h"
#include "foundation/encoding.h"
#include "foundation/run_mutexes.h"
#include "foundation/timer.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"
#include "server/core/wrtc_dtls.h"
#include "server/media/rtp_clock.h"
#include "server/media/rtp_packet.h"
#include "tests/crypto/peer_process.h"
#include "tests/crypto/tls_handshake_certs.h"
#include "tests/crypto/tls_socket_driver.h"
#include "tests/support/both_halves.h"
#include "tests/support/soap_fields.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"
#include "web/browser_calls_standin.h"
#include "web/http_connection_standin.h"

namespace {

using tls_socket_driver::child;
using tls_socket_driver::deadline;
using tls_socket_driver::value_after;
using tls_socket_driver::wait_for_value;

constexpr int32_t leg_index = 30;
constexpr uint32_t connection_id = 77;
const char* const call_id = "browser-call@dtls.test";

std::vector<std::string>& key_messages() {
  static std::vector<std::string> messages;
  return messages;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// The fields of a kind 26 message; none for another kind.
soap_field_list fields_of(const std::string& message) {
  const soap_fields f = read_soap(from_std(message));
  return f.kind == media_kind::wrtc_dtls_output ? f.fields : soap_field_list();
}

struct srtp_library {
  srtp_library() { srtp_init(); }
};

// The browser's libsrtp2 session of one direction with a 30-byte master
// key and salt, SRTP_AES128_CM_HMAC_SHA1_80.
struct browser_srtp {
  srtp_t session = nullptr;
  browser_srtp(bool outbound, const std::string& key_and_salt) {
    static const srtp_library ready;
    srtp_policy_t policy;
    memset(&policy, 0, sizeof policy);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
    key.assign(key_and_salt.begin(), key_and_salt.end());
    policy.key = key.data();
    policy.window_size = 1024;
    ok = srtp_create(&session, &policy) == srtp_err_status_ok;
  }
  ~browser_srtp() {
    if (session) srtp_dealloc(session);
  }
  std::vector<uint8_t> key;
  bool ok = false;
};

class dtls_srtp_openssl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!peer_process::on_path("openssl")) GTEST_SKIP() << "openssl missing";
    ctrl_run_mutex.lock("dtls_srtp_openssl", 7);
    const handshake_certs::defaults& d = handshake_certs::built_in();
    ctrl_run_mutex.unlock("dtls_srtp_openssl", 8);
    if (d.ec.chain.empty()) GTEST_SKIP() << "no default certificates";
    ASSERT_TRUE(dir.create("dtls_srtp_openssl"));
    int status = -1;
    peer_process::run("cd '" + dir.path() +
                          "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                          "-keyout browser.key -out browser.pem -subj /CN=browser.invalid -days 2 2>/dev/null",
                      &status);
    ASSERT_EQ(status, 0) << "openssl could not make the browser's certificate";
    const std::string printed = peer_process::run(
        "openssl x509 -in '" + dir.path() + "/browser.pem' -noout -fingerprint -sha256", &status);
    ASSERT_EQ(status, 0);
    const size_t equals = printed.find('=');
    ASSERT_NE(equals, std::string::npos) << printed;
    fingerprint = "sha-256 " + value_after(printed, printed.substr(0, equals + 1));

    install_hooks();
    ctrl_run_mutex.lock("dtls_srtp_openssl", 1);
    saved_ec = default_ec_certificate;
    swapped = true;
    default_ec_certificate = d.ec;  // our side's DTLS certificate
    key_messages().clear();
    saved_kadmel_observer = kadmel_post_observer;
    kadmel_post_observer = [](const str& message) {
      const auto f = fields_of(to_std(message));
      if (f.size() == 6 && f[1].second == "keys") key_messages().push_back(to_std(message));
    };
    http_request& connection = connection_table[connection_id];
    connection.id = connection_id;
    connection.protocol = 6;  // switched to WebSocket
    add_browser_call(connection_id, str(call_id)).fingerprint = from_std(fingerprint);
    ctrl_run_mutex.unlock("dtls_srtp_openssl", 2);
    ASSERT_TRUE(browser_media.open(0, address_of("127.0.0.1"), true));
  }

  void TearDown() override {
    media.reset();
    for (auto& c : children) c->stop();
    if (HasFailure())
      for (auto& c : children) fprintf(stderr, "---- %s ----\n%s\n", c->command().c_str(), c->output().c_str());
    if (!swapped) return;
    srv_run_mutex.lock("dtls_srtp_openssl", 3);
    if (call_port* leg = call_port_at(leg_index); leg && !leg->is_free()) call_port::erase_call_port(leg_index);
    srv_run_mutex.unlock("dtls_srtp_openssl", 4);
    both_halves::run_queues(1);
    ctrl_run_mutex.lock("dtls_srtp_openssl", 5);
    clear_browser_calls();
    connection_table.erase(connection_id);
    kadmel_post_observer = saved_kadmel_observer;
    default_ec_certificate = saved_ec;
    ctrl_run_mutex.unlock("dtls_srtp_openssl", 6);
  }

  // A browser leg in use: its RTP socket on loopback pointed at the
  // browser's media address, which its ICE checks have verified (openssl
  // runs no ICE, so the check's outcome is set here).
  void make_leg(int browser_port) {
    srv_run_mutex.lock("dtls_srtp_openssl leg", 1);
    call_port& leg = *call_port_at(leg_index);
    leg.port_index = leg_index;
    leg.call_id = str(call_id);
    callid_ports.emplace(leg.call_id, leg_index);
    leg.local_ice_ufrag = str("ufrg");
    leg.local_ice_pwd = str("a-local-ice-password-24ch");
    leg.ice_ufrag = str("brws");
    leg.ice_pwd = str("the-browsers-ice-password");
    leg.payload_map.set(8, default_codec_of_payload_type(8));
    leg.tx_codec = default_codec_of_payload_type(8);
    leg.packet_size = 20;
    leg.state_code = 200;
    leg.local_ssrc = str("\x0b\x0e\x0e\x0f", 4);
    leg.tx_seq = 1000;
    EXPECT_TRUE(leg.rtp_socket4.open(0, address_of("127.0.0.1"), true));
    leg_port = leg.rtp_socket4.local_port();
    const ip_endpoint browser(address_of("127.0.0.1"), browser_port);
    leg.sdp_rtp_dest = browser;
    leg.symmetrical_rtp = true;
    EXPECT_TRUE(leg.announce_rtp());
    leg.ice_source = browser;
    // The first checked binding response: the media loop asks for DTLS.
    leg.dtls_start_sent = true;
    out_wrtc_dtls(str(), leg.call_id, str("dtlsstart"));
    srv_run_mutex.unlock("dtls_srtp_openssl leg", 2);
  }

  // Runs both halves' queues and timers until the condition holds, at most
  // ms milliseconds; whether it came to hold.
  template <class F>
  static bool run_until(F done, int ms) {
    const deadline until(ms);
    for (;;) {
      both_halves::run_queues(2);
      if (done()) return true;
      if (until.passed()) return false;
      usleep(2000);
    }
  }

  template <class F>
  bool with_leg(F f) {
    srv_run_mutex.lock("dtls_srtp_openssl with_leg", 1);
    const bool result = f(*call_port_at(leg_index));
    srv_run_mutex.unlock("dtls_srtp_openssl with_leg", 2);
    return result;
  }

  // openssl s_server as the browser, on a free port, up and listening.
  child& start_browser(int* port) {
    *port = tls_socket_driver::free_port(SOCK_DGRAM);
    EXPECT_NE(*port, 0);
    children.push_back(std::make_unique<child>());
    child& browser = *children.back();
    EXPECT_TRUE(browser.start({"openssl", "s_server", "-dtls", "-accept", "127.0.0.1:" + std::to_string(*port),
                               "-naccept", "1", "-cert", dir.path() + "/browser.pem", "-key",
                               dir.path() + "/browser.key", "-use_srtp", "SRTP_AES128_CM_SHA1_80", "-keymatexport",
                               "EXTRACTOR-dtls_srtp", "-keymatexportlen", "60"}));
    EXPECT_TRUE(browser.wait_for_output("ACCEPT", deadline(5000))) << "s_server did not start";
    return browser;
  }

  temp_dir dir;
  std::string fingerprint;
  certificate saved_ec;
  bool swapped = false;
  std::vector<std::unique_ptr<child>> children;
  std::unique_ptr<both_halves::media_thread> media;
  udp_socket browser_media;  // the browser's SRTP once the keys are there
  int leg_port = 0;
  void (*saved_kadmel_observer)(const str&) = nullptr;
};

TEST_F(dtls_srtp_openssl, HandshakeOnTheLegsSocketGivesOpensslsKeysAndSrtpFlows) {
  int port = 0;
  child& browser = start_browser(&port);
  ASSERT_FALSE(HasFailure());
  make_leg(port);
  media = std::make_unique<both_halves::media_thread>();
  ASSERT_TRUE(run_until([&] { return with_leg([](call_port& leg) { return !leg.srtp_rx_key.empty(); }); }, 20000))
      << "no SRTP keys on the leg";

  // Kind 26 "keys": openssl's 60 bytes, profile 1, no MKI, our role client.
  ASSERT_EQ(key_messages().size(), 1u);
  const auto keys = fields_of(key_messages()[0]);
  ASSERT_EQ(keys.size(), 6u);
  const std::string material = keys[2].second;
  ASSERT_EQ(material.size(), 60u);
  const std::string exported = wait_for_value(browser, "Keying material: ", deadline(3000));
  EXPECT_EQ(lower(exported), to_std(hex_encode(from_std(material), false)));
  EXPECT_NE(browser.output().find("SRTP Extension negotiated, profile=SRTP_AES128_CM_SHA1_80"), std::string::npos);
  EXPECT_EQ(keys[3].second, std::string("\x00\x01", 2));
  EXPECT_EQ(keys[4].second, "");
  EXPECT_EQ(keys[5].second, "client");

  // The browser (the DTLS server) writes with the server's key and salt and
  // reads with the client's.
  const std::string client_key = material.substr(0, 16) + material.substr(32, 14);
  const std::string server_key = material.substr(16, 16) + material.substr(46, 14);
  EXPECT_TRUE(with_leg([&](call_port& leg) {
    return to_std(leg.srtp_tx_key) == client_key && to_std(leg.srtp_rx_key) == server_key &&
           leg.srtp_suite.equals_cstring("AES_CM_128_HMAC_SHA1_80") && leg.srtp_rx.tag_length == 10;
  }));

  // The browser's SRTP reaches the leg and is taken as its media.
  browser_srtp out(true, server_key);
  browser_srtp in(false, client_key);
  ASSERT_TRUE(out.ok && in.ok);
  browser_media.set_destination(ip_endpoint(address_of("127.0.0.1"), leg_port));
  for (uint16_t seq = 1; seq <= 3; seq++) {
    unsigned char packet[12 + 160 + 16];
    unsigned char ssrc[4] = {0x51, 0x52, 0x53, 0x54};
    write_rtp_header(packet, 0, 8, seq, 160u * seq, ssrc);
    memset(packet + 12, 0xd5, 160);
    int length = 172;
    ASSERT_EQ(srtp_protect(out.session, packet, &length), srtp_err_status_ok);
    ASSERT_TRUE(browser_media.send(str(packet, length)));
  }
  ASSERT_TRUE(run_until([&] { return with_leg([](call_port& leg) { return leg.rx_packets >= 3; }); }, 5000))
      << "the leg took none of the browser's SRTP";
  EXPECT_TRUE(with_leg([&](call_port& leg) { return leg.srtp_mac_errors == 0; }));

  // The leg's own SRTP goes to the browser, which unprotects it.
  const str payload = str::str_repeat('\x2a', 160);
  with_leg([&](call_port& leg) {
    send_rtp_inband_payload(leg, payload, 8);
    return true;
  });
  str datagram;
  ip_endpoint source;
  for (int tries = 0; tries < 2000 && datagram.empty(); tries++)
    if (!browser_media.receive(datagram, source) || datagram.empty()) usleep(1000);
  ASSERT_FALSE(datagram.empty()) << "nothing came back from the leg";
  std::vector<unsigned char> buffer(datagram.data(), datagram.data() + datagram.length());
  int length = datagram.length();
  ASSERT_EQ(srtp_unprotect(in.session, buffer.data(), &length), srtp_err_status_ok);
  ASSERT_EQ(length, 172);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()) + 12, 160), to_std(payload));
}

}  // namespace

namespace {

// A browser whose certificate is not the one its SDP announced: the
// handshake completes, but the leg gets no keys and the refusal is logged.
TEST_F(dtls_srtp_openssl, CertificateOtherThanTheFingerprintGivesNoKeys) {
  ctrl_run_mutex.lock("dtls_srtp_openssl wrong", 1);
  browser_call* call = nullptr;
  for (auto& entry : connection_table)
    if (browser_call* found = find_browser_call(entry.second, str(call_id))) call = found;
  ASSERT_NE(call, nullptr);
  str wrong = from_std(fingerprint);
  wrong.set_at(wrong.length() - 1, wrong.at(wrong.length() - 1) == 'A' ? 'B' : 'A');
  call->fingerprint = wrong;
  ctrl_run_mutex.unlock("dtls_srtp_openssl wrong", 2);
  int port = 0;
  child& browser = start_browser(&port);
  ASSERT_FALSE(HasFailure());
  make_leg(port);
  media = std::make_unique<both_halves::media_thread>();
  // The handshake completes on openssl's side ...
  ASSERT_TRUE(run_until(
      [&] {
        browser.read_output(0);
        const size_t at = browser.output().find("Keying material: ");
        return at != std::string::npos && browser.output().find('\n', at) != std::string::npos;
      },
      20000))
      << "the handshake did not complete";
  // ... and on ours, once openssl's last flight has come up.
  ASSERT_TRUE(run_until(
      [&] {
        ctrl_run_mutex.lock("dtls_srtp_openssl wrong", 3);
        const bool finished = call->dtls.srtp_keys_ready;
        ctrl_run_mutex.unlock("dtls_srtp_openssl wrong", 4);
        return finished;
      },
      10000))
      << "our side did not finish the handshake";
  both_halves::run_queues(2);
  EXPECT_TRUE(key_messages().empty());
  EXPECT_TRUE(with_leg([](call_port& leg) { return leg.srtp_rx_key.empty() && leg.srtp_tx_key.empty(); }));
}

}  // namespace
