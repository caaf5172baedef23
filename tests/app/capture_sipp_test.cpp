// A captured call end to end: extension 100 (a sipp UAC playing audio) has
// capture on and calls extension 101 (a sipp UAS echoing it). The control
// side puts both legs into the call's capture (kind 72 on each), the legs
// write their SIP, RTP and RTCP into one file, and tshark reads that file
// back with IP and UDP checksum checking on: the first INVITE, RTP both
// ways on both legs, RTCP sender report and SDES, and the BYE. capinfos
// reads it too, and the file is readable by its owner only.
//
// The server half runs in-process with the program's own up handlers; the
// file writer is a stand-in here, so the test writes what it is handed.
//
// RTCP: the call is shorter than the legs' 5 s report interval, so the
// peer's side sends a sender report with SDES to the caller leg's RTCP
// port, which the leg's RTCP reception puts into the capture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/file_util.h"
#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"
#include "foundation/udp_socket.h"
#include "server/call_port/port_table.h"
#include "server/media_files.h"
#include "server/media/media_standin.h"
#include "tests/app/call_sipp_world.h"
#include "tests/support/both_halves.h"
#include "tests/support/call_ports.h"
#include "tests/support/lo_capture.h"
#include "tests/support/sipp_peer.h"

namespace {

constexpr const char* domain_name = "pbx.test";
constexpr const char* caller_password = "Pw-100-secret";

std::string sdp_pcma() {
  return R"(v=0
o=sipp 1 1 IN IP[local_ip_type] [local_ip]
s=-
c=IN IP[media_ip_type] [media_ip]
t=0 0
m=audio [media_port] RTP/AVP 8
a=rtpmap:8 PCMA/8000
)";
}

std::string caller_scenario() {
  return call_sipp::caller_challenged_invite("capture: caller", sdp_pcma()) +
         call_sipp::caller_answered_call("      <exec play_pcap_audio=\"/usr/share/sip-tester/g711a.pcap\"/>\n", 3000);
}

std::string callee_scenario() {
  return R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="capture: callee">
  <recv request="INVITE"/>
  <send>
    <![CDATA[
SIP/2.0 180 Ringing
[last_Via:]
[last_From:]
[last_To:];tag=[pid]sipp[call_number]
[last_Call-ID:]
[last_CSeq:]
Contact: <sip:101@[local_ip]:[local_port];transport=[transport]>
Content-Length: 0

    ]]>
  </send>
  <pause milliseconds="200"/>
  <send>
    <![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:];tag=[pid]sipp[call_number]
[last_Call-ID:]
[last_CSeq:]
Contact: <sip:101@[local_ip]:[local_port];transport=[transport]>
Content-Type: application/sdp
Content-Length: [len]

)" + sdp_pcma() + R"(    ]]>
  </send>
  <recv request="ACK"/>
  <recv request="BYE"/>
)" + sipp_peer::ok_to_last_request +
         "</scenario>\n";
}

// An RTCP compound packet as a peer sends it: a sender report without
// report blocks, then SDES with a CNAME.
str peer_rtcp_report() {
  const unsigned char sr[] = {0x80, 200, 0x00, 0x06, 0x11, 0x22, 0x33, 0x44, 0xe9, 0x00, 0x00, 0x00, 0x80, 0x00,
                              0x00, 0x00, 0x00, 0x00, 0x01, 0x40, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x0a, 0x00};
  const unsigned char sdes[] = {0x81, 202, 0x00, 0x04, 0x11, 0x22, 0x33, 0x44, 0x01, 0x09,
                                'p',  'e',  'e',  'r',  '@',  'l',  'o',  'c',  'a',  0x00};
  return str(sr, sizeof sr) + str(sdes, sizeof sdes);
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    const size_t tab = line.find('\t', at);
    out.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return out;
    at = tab + 1;
  }
}

// Every capture file under the directory (the control side names it
// "pcap/YYYYMMDD/hhmm-<call>.pcap").
std::vector<std::string> capture_files(const std::string& root) {
  std::vector<std::string> out;
  for (const std::string& line : lines_of(lo_tshark::lo_capture::shell("find " + root + " -name '*.pcap'")))
    if (!line.empty()) out.push_back(line);
  return out;
}

class CaptureSipp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(world.set_up("capture_call_", domain_name, true));
    caller = world.extension("100", caller_password);
    callee = world.extension("101", "Pw-101-secret");
    ctrl_run_mutex.lock("CaptureSipp", 1);
    extensions.set(users.get(caller, col_users_id).to_int(), col_extensions_pcap, str("true"), false, false);
    ctrl_run_mutex.unlock("CaptureSipp", 2);
  }
  void TearDown() override {
    world.tear_down();
  }

  // The caller's leg once it has its media ports: its RTCP endpoint.
  ip_endpoint caller_leg_rtcp() {
    ip_endpoint out;
    srv_run_mutex.lock("CaptureSipp", 3);
    for (int32_t i = 0; i < call_port_count; ++i) {
      call_port* p = call_port_at(i);
      if (p && !p->is_free() && p->incoming && p->state_code >= 200 && p->rtp_port != 0 && p->capturing())
        out = ip_endpoint(parse_ip_adr(str("127.0.0.1")), p->rtp_port + 1);
    }
    srv_run_mutex.unlock("CaptureSipp", 4);
    return out;
  }

  call_sipp::world world;
  int32_t caller = 0, callee = 0;
};

TEST_F(CaptureSipp, OneFilePerCallThatTsharkReadsWithGoodChecksums) {
  if (!sipp_peer::installed()) GTEST_SKIP() << "sipp is not installed";
  if (!python_peer::on_path("tshark") || !python_peer::on_path("capinfos")) GTEST_SKIP() << "no tshark";
  if (access("/usr/share/sip-tester/g711a.pcap", R_OK) != 0) GTEST_SKIP() << "no g711a.pcap";
  both_halves::media_thread media;

  sipp_peer::sipp_run callee_sipp("capture_callee");
  const int callee_port = sipp_peer::free_port();
  world.register_phone(callee, "101", callee_port, "reg-101@127.0.0.1");
  const int callee_media = sipp_peer::free_port(SOCK_DGRAM, true);
  ASSERT_TRUE(callee_sipp.start(callee_scenario(),
                                {"-p", std::to_string(callee_port), "-mp", std::to_string(callee_media), "-m", "1",
                                 "-rtp_echo"},
                                30));
  ASSERT_TRUE(sipp_peer::wait_bound(callee_port, 5000));
  sipp_peer::sipp_run caller_sipp("capture_caller");
  const int caller_media = sipp_peer::free_port(SOCK_DGRAM, true);
  ASSERT_TRUE(caller_sipp.start(caller_scenario(),
                                {"127.0.0.1:" + std::to_string(world.udp_port), "-p",
                                 std::to_string(sipp_peer::free_port()), "-mp", std::to_string(caller_media), "-au",
                                 "100", "-ap", caller_password, "-m", "1"},
                                30));
  udp_socket peer_rtcp;
  ASSERT_TRUE(peer_rtcp.open(0, parse_ip_adr(str("127.0.0.1")), false));
  int reports_sent = 0;
  int64_t last_report = 0;
  while (caller_sipp.running() || callee_sipp.running()) {
    world.pass(20);
    // Two reports from the caller's side, 500 ms apart, once its leg is up
    // (the call lasts 3 s from then).
    if (reports_sent < 2 && sipp_peer::monotonic_ms() - last_report > 500) {
      const ip_endpoint to = caller_leg_rtcp();
      if (!to.empty()) {
        peer_rtcp.set_destination(to);
        if (peer_rtcp.send(peer_rtcp_report())) {
          ++reports_sent;
          last_report = sipp_peer::monotonic_ms();
        }
      }
    }
  }
  // The file writer works off the capture's appends; wait (bounded) until
  // its queue is empty.
  bool written = false;
  for (int i = 0; i < 500 && !written; ++i) {
    world.pass(10);
    srv_run_mutex.lock("CaptureSipp", 7);
    written = file_requests.empty();
    srv_run_mutex.unlock("CaptureSipp", 8);
  }
  media.stop();
  EXPECT_TRUE(written) << "the file writer did not finish the capture";
  EXPECT_TRUE(caller_sipp.passed()) << "caller\n" << caller_sipp.report();
  EXPECT_TRUE(callee_sipp.passed()) << "callee\n" << callee_sipp.report();
  EXPECT_TRUE(every_call_port_free());
  EXPECT_EQ(reports_sent, 2);

  const std::vector<std::string> files = capture_files(world.dir.path() + "/pcap");
  ASSERT_EQ(files.size(), 1u) << "one capture file for the call";
  const std::string& file = files[0];
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the capture holds SDES keys: owner only";

  const std::string info = lo_tshark::lo_capture::shell("capinfos -t -E " + file);
  EXPECT_NE(info.find("pcap"), std::string::npos) << info;
  EXPECT_NE(info.find("Ethernet"), std::string::npos) << info;

  const std::string sip_port = std::to_string(world.udp_port);
  const std::string packets = lo_tshark::lo_capture::shell(
      "tshark -o udp.check_checksum:TRUE -o ip.check_checksum:TRUE -o rtp.heuristic_rtp:TRUE"
      " -o rtcp.heuristic_rtcp:TRUE -d udp.port==" + sip_port + ",sip -r " + file +
      " -T fields -e ip.checksum.status -e udp.checksum.status -e sip.Method -e sip.CSeq.method"
      " -e sip.Status-Code -e rtp.p_type -e rtcp.pt -e udp.srcport -e udp.dstport -e _ws.expert.severity");
  int invites = 0, byes = 0, bye_answers = 0, rtp = 0, rtcp_sr = 0, rtcp_sdes = 0;
  std::vector<std::string> rtp_directions;
  bool first_is_invite = false;
  int line_number = 0;
  for (const std::string& line : lines_of(packets)) {
    if (line.empty()) continue;
    const std::vector<std::string> f = fields_of(line);
    ASSERT_GE(f.size(), 10u) << line;
    SCOPED_TRACE(line);
    EXPECT_EQ(f[0], "1") << "IPv4 header checksum good";
    EXPECT_NE(f[1], "0") << "no bad UDP checksum";
    if (line_number++ == 0) first_is_invite = f[2] == "INVITE";
    if (f[2] == "INVITE") ++invites;
    if (f[2] == "BYE") ++byes;
    if (f[3] == "BYE" && f[4] == "200") ++bye_answers;
    if (!f[5].empty()) {
      ++rtp;
      const std::string direction = f[7] + ">" + f[8];
      bool known = false;
      for (const std::string& d : rtp_directions) known |= d == direction;
      if (!known) rtp_directions.push_back(direction);
    }
    if (f[6].find("200") != std::string::npos) ++rtcp_sr;
    if (f[6].find("202") != std::string::npos) ++rtcp_sdes;
  }
  EXPECT_TRUE(first_is_invite) << packets;
  EXPECT_GE(invites, 2) << "the caller's INVITE and the one to the callee";
  EXPECT_GE(byes, 2);
  // The callee's answer to the server's BYE comes after its leg is gone.
  EXPECT_GE(bye_answers, 1);
  EXPECT_GT(rtp, 200);
  // Caller to server, server to callee, the callee's echo back, server to caller.
  EXPECT_EQ(rtp_directions.size(), 4u) << packets;
  EXPECT_GE(rtcp_sr, 2);
  EXPECT_GE(rtcp_sdes, 2);
}

}  // namespace
