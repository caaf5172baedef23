// Extended reports seen from outside: a python3 RTP sender drops 3 of 100
// packets in one report interval and none in the next; it keeps every RTCP
// datagram the leg sends in a capture that tshark decodes as RTCP XR, and
// reads the Loss RLE chunks itself to list the sequence numbers they mark
// lost. The leg's voice-quality report then gives the dropped share as NLR.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/codecs/vq_metrics.h"
#include "server/media/rtcp.h"
#include "tests/server/media/media_port_fixture.h"
#include "tests/server/media/python_sender.h"
#include "tests/support/python_peer.h"
#include "tests/support/sipp_peer.h"
#include "tests/support/temp_dir.h"

namespace media_port_test {
namespace {

// argv: leg port, own RTP port, capture file. Prints "lost <report> <seqs>"
// for the Loss RLE block of each report.
const char* const sender_script = R"(
import socket, struct, sys, time
leg_port, rtp_port, capture = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
rtp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
rtp.bind(('127.0.0.1', rtp_port))
rtcp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
rtcp.bind(('127.0.0.1', rtp_port + 1))
rtcp.settimeout(0.2)
pcap = open(capture, 'wb')
pcap.write(struct.pack('<IHHiIII', 0xa1b2c3d4, 2, 4, 0, 0, 65535, 101))
start = time.time()
seq, ts, reports = 4000, 0, 0

def send(count, drop=()):
    global seq, ts
    for i in range(count):
        if i not in drop:
            header = struct.pack('!BBHII', 0x80, 0, seq & 0xFFFF, ts & 0xFFFFFFFF, 0x1234ABCD)
            rtp.sendto(header + b'\xff' * 160, ('127.0.0.1', leg_port))
        seq += 1
        ts += 160
        time.sleep(0.02)

def loss_rle(block):
    begin, end = struct.unpack('!HH', block[8:12])
    n, marks = begin, []
    for k in range(12, len(block), 2):
        chunk = struct.unpack('!H', block[k:k + 2])[0]
        if chunk == 0:
            break
        if chunk & 0x8000:
            bits = [(chunk >> (14 - b)) & 1 for b in range(15)]
        else:
            bits = [(chunk >> 14) & 1] * (chunk & 0x3FFF)
        for b in bits:
            if n < end and b == 0:
                marks.append(n)
            n += 1
    return begin, end, marks

def report(limit):
    global reports
    while time.time() - start < limit:
        try:
            data, source = rtcp.recvfrom(4096)
        except socket.timeout:
            continue
        now = time.time()
        udp = struct.pack('!HHHH', source[1], rtp_port + 1, 8 + len(data), 0)
        ip = struct.pack('!BBHHHBBH4s4s', 0x45, 0, 28 + len(data), 0, 0, 64, 17, 0,
                         socket.inet_aton('127.0.0.1'), socket.inet_aton('127.0.0.1'))
        frame = ip + udp + data
        pcap.write(struct.pack('<IIII', int(now), int(now % 1 * 1e6), len(frame), len(frame)) + frame)
        pcap.flush()
        reports += 1
        offset = 0
        while offset + 4 <= len(data):
            size = (struct.unpack('!H', data[offset + 2:offset + 4])[0] + 1) * 4
            packet = data[offset:offset + size]
            if packet[1] == 207:
                b = 8
                while b + 4 <= len(packet):
                    bsize = struct.unpack('!H', packet[b + 2:b + 4])[0] * 4 + 4
                    if packet[b] == 1:
                        begin, end, marks = loss_rle(packet[b:b + bsize])
                        print('lost %d %d %d %s' % (reports, begin, end, ','.join(map(str, marks)) or '-'), flush=True)
                    b += bsize
            offset += size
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

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

std::vector<std::vector<std::string>> lines_of_words(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (!w.empty()) lines.push_back(w);
  }
  return lines;
}

class rtcp_xr_peer : public media_port_fixture {};

TEST_F(rtcp_xr_peer, LossRleMarksTheDropsAndTsharkDecodesTheReports) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not installed";
  if (!python_peer::on_path("tshark")) GTEST_SKIP() << "tshark not installed";
  udp_socket placeholder;
  call_port& leg = make_leg(71, placeholder);
  ASSERT_TRUE(leg.rtcp_socket4.open(0, loopback(), true));
  const int port = sipp_peer::free_port(SOCK_DGRAM, true);
  ASSERT_GT(port, 0);
  leg.sdp_rtp_dest = ip_endpoint(loopback(), port);
  leg.announce_rtp();
  leg.rtcp_destination = ip_endpoint(loopback(), port + 1);
  leg.rtcp_cname = str("leg71@pbx.test");
  leg.remote_ssrc = str();
  leg.rtcp_rx.reset();
  leg.xr_stats.reset();
  leg.xr_stats.parse_sdp(str("pkt-loss-rle voip-metrics stat-summary"));  // what the peer's SDP offered
  leg.local_rtcp_endpoint = endpoint_of(leg.rtcp_socket4);
  leg.t38_dest.clear();
  leg.other_media.clear();

  temp_dir dir("rtcp_xr_peer_");
  const std::string script = dir.write("sender.py", sender_script);
  const std::string out = dir.file("out");
  const std::string capture = dir.file("rtcp.pcap");
  const std::string leg_port = std::to_string(leg.rtp_socket4.local_port());
  const std::string peer_port = std::to_string(port);
  const bool exited = python_sender::run_with_media_loop(leg, script, {leg_port, peer_port, capture}, out, 60000);
  ASSERT_TRUE(exited) << "the sender did not finish";

  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::vector<std::string>> lost;
  for (const auto& w : lines_of_words(text.str()))
    if (w[0] == "lost") lost.push_back(w);
  ASSERT_EQ(lost.size(), 3u) << text.str();
  EXPECT_EQ(lost[0][4], "-");
  EXPECT_EQ(lost[1][4], "4015,4055,4095");  // exactly the three drops
  EXPECT_EQ(lost[1][2], "4005");
  EXPECT_EQ(lost[1][3], "4105");
  EXPECT_EQ(lost[2][4], "-");

  // tshark reads every report as SR, SDES and XR with the three blocks.
  const std::string fields =
      run("tshark -r '" + capture + "' -d udp.port==" + std::to_string(port + 1) +
          ",rtcp -T fields -E separator=' ' -e rtcp.pt -e rtcp.xr.bt -e rtcp.xr.stats.lost -e "
          "rtcp.xr.voipmetrics.gmin 2>/dev/null");
  const auto rows = lines_of_words(fields);
  ASSERT_EQ(rows.size(), 3u) << fields;
  for (const auto& r : rows) {
    ASSERT_EQ(r.size(), 4u) << fields;
    EXPECT_EQ(r[0], "200,202,207") << fields;
    EXPECT_EQ(r[1], "1,6,7") << fields;
    EXPECT_EQ(r[3], "16") << fields;
  }
  EXPECT_EQ(rows[1][2], "3");
  EXPECT_EQ(rows[2][2], "0");

  // NLR of the report: 3 of the 205 packets sent, to within one step of
  // the block's 1/256 scale.
  const std::string report(leg.vq_session_report().data(), leg.vq_session_report().length());
  const size_t at = report.find("PacketLoss:NLR=");
  ASSERT_NE(at, std::string::npos) << report;
  const double nlr = std::stod(report.substr(at + 15));
  EXPECT_NEAR(nlr, 100.0 * 3 / 205, 100.0 / 256) << report;
}

}  // namespace
}  // namespace media_port_test
