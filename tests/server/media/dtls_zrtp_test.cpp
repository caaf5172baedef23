// DTLS and ZRTP on a leg's RTP socket, over real loopback sockets: DTLS
// records go up only for a DTLS leg and only from its ICE-checked source;
// ZRTP is relayed untouched, and Confirm2/Conf2ACK and GoClear/ClearACK
// switch the raw relay only from the leg's accepted source. Neither ever
// moves the leg's media destination.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/soap_queues.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "server/core/wrtc_dtls.h"
#include "tests/server/media/media_port_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_peer.h"

namespace media_port_test {
namespace {

constexpr uint64_t ms = 1000000;

std::vector<std::string>& up_messages() {
  static std::vector<std::string> messages;
  return messages;
}

// A ZRTP message of the type (8 characters) with the cookie, as RFC 6189
// lays it out: header, preamble, length, type, a body and the CRC.
str zrtp_message(const char* type, bool good_cookie = true) {
  str packet = str("\x10\x00\x00\x01", 4);
  packet += good_cookie ? str("ZRTP") : str("ZRTQ");
  packet += str("\x12\x34\x56\x78", 4);  // source SSRC
  packet += str("\x50\x5a\x00\x07", 4);  // preamble and length in words
  packet += str(type, 8);
  packet += str::str_repeat('\x5c', 8);   // body
  packet += str("\x00\x00\x00\x00", 4);  // CRC, never checked here
  return packet;
}

class dtls_zrtp : public media_port_fixture {
 protected:
  void SetUp() override {
    media_port_fixture::SetUp();
    up_messages().clear();
    saved_observer_ = out_post_observer;
    out_post_observer = [](const str& message) { up_messages().push_back(to_std(message)); };
    saved_media_level_ = system_log.level[log_cat_media];
    system_log.level[log_cat_media] = 9;
    ASSERT_TRUE(intruder.open(0, loopback(), true));
  }
  void TearDown() override {
    out_post_observer = saved_observer_;
    system_log.level[log_cat_media] = saved_media_level_;
    media_port_fixture::TearDown();
  }

  void connect() {
    a = &make_leg(10, phone_a);
    b = &make_leg(11, phone_b);
    a->set_rtp_dest({11});
    b->set_rtp_dest({10});
    a->determine_pt_mode();
    b->determine_pt_mode();
  }

  log_capture log;
  udp_socket phone_a, phone_b, intruder;
  call_port* a = nullptr;
  call_port* b = nullptr;
  uint32_t saved_media_level_ = 0;
  void (*saved_observer_)(const str&) = nullptr;
};

// Which ZRTP messages switch the relay, and from where: only the four
// types, with the cookie, from the source the leg accepted media from (or,
// before any media, the SDP's address). Every one of them is relayed to the
// other phone unchanged, and none moves the leg's destination.
TEST_F(dtls_zrtp, ZrtpSwitchesRelayOnlyFromTheAcceptedSource) {
  struct row {
    const char* name;
    bool media_first;  // RTP from phone A was accepted before
    bool relay_before;
    const char* type;
    bool good_cookie;
    bool from_phone;  // else from the intruder
    bool relay_after;
    bool refusal_logged;
  } rows[] = {
      {"Hello changes nothing", true, false, "Hello   ", true, true, false, false},
      {"Confirm2 from the accepted source", true, false, "Confirm2", true, true, true, false},
      {"Conf2ACK from the accepted source", true, false, "Conf2ACK", true, true, true, false},
      {"Confirm2 before media, from the SDP's address", false, false, "Confirm2", true, true, true, false},
      {"Confirm2 from elsewhere", true, false, "Confirm2", true, false, false, true},
      {"Confirm2 before media, from elsewhere", false, false, "Confirm2", true, false, false, true},
      {"Confirm2 with another cookie", true, false, "Confirm2", false, true, false, false},
      {"GoClear with its blank", true, true, "GoClear ", true, true, false, false},
      {"ClearACK", true, true, "ClearACK", true, true, false, false},
      {"GoClear without its blank", true, true, "GoClear\0", true, true, true, false},
      {"GoClear from elsewhere", true, true, "GoClear ", true, false, true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    connect();
    const uint64_t t0 = clock_ns();
    if (r.media_first) {
      send_to(phone_a, *a, rtp_packet(8, 100, 1000, 0x1111, str::str_repeat('A', 160)), t0);
      ASSERT_FALSE(receive_within(phone_b).empty());
    }
    a->zrtp_relay = r.relay_before;
    const str message = zrtp_message(r.type, r.good_cookie);
    send_to(r.from_phone ? phone_a : intruder, *a, message, t0 + 20 * ms);
    EXPECT_EQ(a->zrtp_relay, r.relay_after);
    EXPECT_TRUE(receive_within(phone_b) == message) << "relayed unchanged";
    EXPECT_FALSE(a->rtp_dest != endpoint_of(phone_a)) << "destination kept";
    bool refusal = false;
    for (const std::string& line : log.texts()) refusal = refusal || line.find("Ignoring ZRTP") != std::string::npos;
    EXPECT_EQ(refusal, r.refusal_logged);
    log.reset();
  }
}

// After Confirm2 the phones' media is encrypted end to end: RTP of any SSRC
// goes through unchanged, under its own SSRC, and the leg's own RTP
// processing sees none of it.
TEST_F(dtls_zrtp, AfterConfirm2RtpIsRelayedUntouched) {
  connect();
  const uint64_t t0 = clock_ns();
  send_to(phone_a, *a, rtp_packet(8, 100, 1000, 0x1111, str::str_repeat('A', 160)), t0);
  ASSERT_FALSE(receive_within(phone_b).empty());
  send_to(phone_a, *a, zrtp_message("Confirm2"), t0 + 20 * ms);
  ASSERT_TRUE(a->zrtp_relay);
  receive_within(phone_b);
  const int32_t received = a->rx_packets;
  const str secret = rtp_packet(0, 7, 90000, 0xABCDEF01, str::str_repeat('\x7e', 80));
  send_to(phone_a, *a, secret, t0 + 40 * ms);
  EXPECT_TRUE(receive_within(phone_b) == secret);
  EXPECT_TRUE(b->local_ssrc == str("\xAB\xCD\xEF\x01", 4));
  EXPECT_EQ(a->rx_packets, received);
}

// DTLS records go up as "dtlsinput" only for a leg with ICE credentials and
// only from the source that passed its ICE checks; they never count as
// media, never reach the SSRC logic and never move the destination.
TEST_F(dtls_zrtp, DtlsGoesUpOnlyFromTheIceCheckedSourceOfADtlsLeg) {
  struct row {
    const char* name;
    bool ice_leg;
    int checked;  // 0 none, 1 phone A, 2 the intruder
    bool from_phone;
    bool goes_up;
  } rows[] = {
      {"DTLS leg, from its checked source", true, 1, true, true},
      {"DTLS leg, from elsewhere", true, 1, false, false},
      {"DTLS leg, nothing checked yet", true, 0, true, false},
      {"DTLS leg, the checked source is the sender", true, 2, false, true},
      {"plain leg", false, 1, true, false},
  };
  str record = str("\x16\xfe\xfd\x00\x00", 5) + str::str_repeat('\x01', 40);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    connect();
    up_messages().clear();
    if (r.ice_leg) a->local_ice_pwd = str("local-password-of-the-leg");
    if (r.checked == 1) a->ice_source = endpoint_of(phone_a);
    if (r.checked == 2) a->ice_source = endpoint_of(intruder);
    send_to(r.from_phone ? phone_a : intruder, *a, record, clock_ns());
    if (r.goes_up) {
      ASSERT_EQ(up_messages().size(), 1u);
      EXPECT_EQ(up_messages()[0], to_std(build_wrtc_dtls(record, a->call_id, str("dtlsinput"))));
    } else {
      EXPECT_TRUE(up_messages().empty());
    }
    EXPECT_FALSE(a->rtp_dest != endpoint_of(phone_a));
    EXPECT_TRUE(a->rtp_source.empty());
    EXPECT_TRUE(a->remote_ssrc.empty());
    EXPECT_EQ(a->rx_packets, 0);
    EXPECT_EQ(a->last_media_time, 0u);
    EXPECT_TRUE(receive_within(phone_b, 20).empty());
    a->ice_source.clear();
  }
}

// python3 as two phones' worth of sockets: RTP from its first socket makes
// that the accepted source; a Confirm2 crafted on its second socket is
// relayed but switches nothing; the same Confirm2 from the first does.
TEST_F(dtls_zrtp, PythonConfirm2SwitchesOnlyFromTheAcceptedSource) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 missing";
  connect();
  const char* script = R"PY(
import socket, struct, sys
port = int(sys.argv[1])
def crc32c(data):
    crc = 0xFFFFFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ (0x82F63B78 if crc & 1 else 0)
    return crc ^ 0xFFFFFFFF
def confirm2(seq):
    body = bytes(8) + bytes(16) + bytes(40)
    msg = struct.pack('!HH', 0x505a, (12 + len(body)) // 4) + b'Confirm2' + body
    packet = struct.pack('!BBH', 0x10, 0, seq) + b'ZRTP' + struct.pack('!I', 0x12345678) + msg
    return packet + struct.pack('!I', crc32c(packet))
rtp = struct.pack('!BBHII', 0x80, 8, 100, 1000, 0x1111) + b'\xd5' * 160
accepted = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
accepted.bind(('127.0.0.1', 0))
other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
other.bind(('127.0.0.1', 0))
print(accepted.getsockname()[1], other.getsockname()[1])
accepted.sendto(rtp, ('127.0.0.1', port))
other.sendto(confirm2(1), ('127.0.0.1', port))
accepted.sendto(confirm2(2), ('127.0.0.1', port))
)PY";
  int status = -1;
  const std::string out = python_peer::script_output(
      script, "", std::to_string(a->rtp_socket4.local_port()), &status);
  ASSERT_EQ(status, 0) << out;
  int accepted_port = 0, other_port = 0;
  ASSERT_EQ(sscanf(out.c_str(), "%d %d", &accepted_port, &other_port), 2) << out;
  // The phone's SDP named python's first socket.
  a->sdp_rtp_dest = ip_endpoint(loopback(), accepted_port);
  a->announce_rtp();
  const uint64_t t0 = clock_ns();
  struct step {
    int from;
    bool relay_after;
  } steps[] = {{accepted_port, false}, {other_port, false}, {accepted_port, true}};
  int n = 0;
  for (const step& s : steps) {
    SCOPED_TRACE(n);
    str data;
    ip_endpoint source;
    for (int tries = 0; tries < 2000 && data.empty(); ++tries)
      if (!a->rtp_socket4.receive(data, source) || data.empty()) usleep(1000);
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(source.port, s.from);
    a->on_rtp(data, source, t0 + static_cast<uint64_t>(20 * n) * ms);
    EXPECT_EQ(a->zrtp_relay, s.relay_after);
    EXPECT_FALSE(receive_within(phone_b).empty()) << "relayed";
    EXPECT_FALSE(a->rtp_dest != ip_endpoint(loopback(), accepted_port));
    n += 1;
  }
}

}  // namespace
}  // namespace media_port_test
