// A call leg's RTCP reports seen by a python3 RTP sender on loopback: the
// leg runs on this thread's media loop; the sender drops 3 of 100 packets
// in one report interval and none in the next, and reads each compound
// report it gets (SR, SDES, fraction and cumulative lost).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/media/rtcp.h"
#include "tests/server/media/media_port_fixture.h"
#include "tests/server/media/python_sender.h"
#include "tests/support/python_peer.h"
#include "tests/support/sipp_peer.h"
#include "tests/support/temp_dir.h"

namespace media_port_test {
namespace {

// Sends RTP to the leg and prints one line per RTCP compound packet:
// "report <seconds since start> <packet types> <fraction> <lost> <cname>".
const char* const sender_script = R"(
import socket, struct, sys, time
leg_port, rtp_port = int(sys.argv[1]), int(sys.argv[2])
rtp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
rtp.bind(('127.0.0.1', rtp_port))
rtcp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
rtcp.bind(('127.0.0.1', rtp_port + 1))
rtcp.settimeout(0.2)
start = time.time()
seq, ts = 4000, 0

def send(count, drop=()):
    global seq, ts
    for i in range(count):
        if i not in drop:
            header = struct.pack('!BBHII', 0x80, 8, seq & 0xFFFF, ts & 0xFFFFFFFF, 0x1234ABCD)
            rtp.sendto(header + b'\xd5' * 160, ('127.0.0.1', leg_port))
        seq += 1
        ts += 160
        time.sleep(0.02)

def report(limit):
    while time.time() - start < limit:
        try:
            data = rtcp.recv(4096)
        except socket.timeout:
            continue
        types, fraction, lost, cname, offset = [], -1, -1, '', 0
        while offset + 4 <= len(data):
            kind = data[offset + 1]
            size = (struct.unpack('!H', data[offset + 2:offset + 4])[0] + 1) * 4
            packet = data[offset:offset + size]
            types.append(str(kind))
            if kind == 200 and len(packet) >= 52:
                fraction = packet[32]
                lost = struct.unpack('!I', b'\0' + packet[33:36])[0]
            if kind == 202 and len(packet) > 10 and packet[8] == 1:
                cname = packet[10:10 + packet[9]].decode()
            offset += size
        print('report %.2f %s %d %d %s' % (time.time() - start, ','.join(types), fraction, lost, cname), flush=True)
        return True
    return False

send(5)
if report(25):
    send(100, drop=(10, 50, 90))
    if report(35):
        send(100)
        report(45)
print('done', flush=True)
)";

class rtcp_peer : public media_port_fixture {};

TEST_F(rtcp_peer, FractionLostPerIntervalSeenByPythonSender) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not installed";
  udp_socket placeholder;
  call_port& leg = make_leg(70, placeholder);
  ASSERT_TRUE(leg.rtcp_socket4.open(0, loopback(), true));
  const int port = sipp_peer::free_port(SOCK_DGRAM, true);
  ASSERT_GT(port, 0);
  leg.sdp_rtp_dest = ip_endpoint(loopback(), port);
  leg.announce_rtp();
  leg.rtcp_destination = ip_endpoint(loopback(), port + 1);
  leg.rtcp_cname = str("leg70@pbx.test");
  leg.remote_ssrc = str();
  leg.rtcp_rx.reset();
  leg.local_rtcp_endpoint = endpoint_of(leg.rtcp_socket4);
  leg.t38_dest.clear();
  leg.other_media.clear();

  temp_dir dir("rtcp_peer_");
  const std::string script = dir.write("sender.py", sender_script);
  const std::string out = dir.file("out");
  const std::string leg_port = std::to_string(leg.rtp_socket4.local_port());
  const std::string peer_port = std::to_string(port);
  const bool exited = python_sender::run_with_media_loop(leg, script, {leg_port, peer_port}, out, 60000);

  std::ifstream in(out);
  std::vector<std::vector<std::string>> reports;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (!w.empty() && w[0] == "report") reports.push_back(w);
  }
  ASSERT_TRUE(exited) << "the sender did not finish";
  ASSERT_EQ(reports.size(), 3u);
  for (const auto& r : reports) {
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[2], "200,202");  // SR then SDES (no XR without its statistics)
    EXPECT_EQ(r[5], "leg70@pbx.test");
  }
  EXPECT_EQ(reports[1][3], "7");  // 3 of 100 in that interval: 768 / 100
  EXPECT_EQ(reports[1][4], "3");
  EXPECT_EQ(reports[2][3], "0");  // the clean interval
  EXPECT_EQ(reports[2][4], "3");  // cumulative stays
  // Every 5 seconds (bounds wide for a loaded machine).
  const double gap = std::stod(reports[2][1]) - std::stod(reports[1][1]);
  EXPECT_GT(gap, 4.0);
  EXPECT_LT(gap, 7.0);
}

}  // namespace
}  // namespace media_port_test
