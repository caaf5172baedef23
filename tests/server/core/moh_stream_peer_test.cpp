// Music on hold from a live RTP stream sent by real peers on loopback
// (python3, ffmpeg): what the leg sends out carries the sender's tone.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <string>

#include "foundation/clock.h"
#include "server/access_list.h"
#include "server/core/media_loop.h"
#include "server/media/rtp_stream.h"
#include "tests/server/core/media_fixture.h"
#include "tests/support/python_peer.h"

extern char** environ;

namespace media_test {
namespace {

// Relative power of one frequency in 16-bit linear samples at 8000 Hz.
double goertzel(const str& samples, double hz) {
  const int32_t n = samples.length() / 2;
  const double k = 2 * std::cos(2 * M_PI * hz / 8000);
  double s1 = 0, s2 = 0;
  for (int32_t i = 0; i < n; ++i) {
    int16_t v;
    __builtin_memcpy(&v, samples.data() + 2 * i, 2);
    const double s0 = v + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

class moh_peer : public media_fixture {
 protected:
  void SetUp() override {
    media_fixture::SetUp();
    udp_socket probe;
    ASSERT_TRUE(probe.open(0, address_of("127.0.0.1"), true));
    port = probe.local_port();
    probe.close();
    access_manual_add(ip_endpoint(address_of("127.0.0.1"), 0), 32, true, 1);
  }
  void TearDown() override {
    moh_last_position.clear();
    media_fixture::TearDown();
  }
  // The leg playing the stream at unity volume.
  call_port& holding_leg() {
    call_port& leg = make_leg(1, "call-a");
    leg.set_mohfile(str(("rtp:" + std::to_string(port) + ":pcmu").c_str()), str());
    leg.moh_gain = 65536;
    leg.moh_gain_step = 0;
    return leg;
  }
  // Media loop passes until the stream holds at least n samples or the
  // deadline passes.
  bool pump_until(int n, int seconds) {
    const uint64_t end = clock_ns() + static_cast<uint64_t>(seconds) * 1000000000ULL;
    rtp_stream& stream = rtp_streams[port];
    int stored = 0;
    uint16_t last = stream.write_position();
    while (clock_ns() < end) {
      srv_run_mutex.unlock("moh_peer", 3);
      usleep(2000);
      srv_run_mutex.lock("moh_peer", 4);
      media_loop_pass(loop);
      stored += static_cast<uint16_t>(stream.write_position() - last);
      last = stream.write_position();
      if (stored >= n) return true;
    }
    return false;
  }
  // 40 ms of what the leg sends, in linear samples.
  str leg_output(call_port& leg) {
    str out;
    for (int i = 0; i < 4; ++i) out += leg.get_10ms(codec_id_internal);
    return out;
  }
  int32_t port = 0;
  media_loop loop;
};

TEST_F(moh_peer, PythonSenderIsHeardOnHold) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 missing";
  call_port& leg = holding_leg();
  ASSERT_TRUE(rtp_streams[port].is_open());
  // 50 packets of 20 ms PCMU holding a 1000 Hz tone.
  const std::string script = R"PY(
import math, socket, struct, sys
def ulaw(x):
    sign = 0x80 if x < 0 else 0
    x = min(abs(x), 32635) + 132
    exp = 7
    while exp > 0 and not (x & (0x4000 >> (7 - exp))): exp -= 1
    mant = (x >> (exp + 3)) & 0x0F
    return ~(sign | (exp << 4) | mant) & 0xFF
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(5)
port = int(sys.argv[1])
n = 0
for seq in range(50):
    payload = bytes(ulaw(int(12000 * math.sin(2 * math.pi * 1000 * (n + i) / 8000))) for i in range(160))
    n += 160
    s.sendto(struct.pack('!BBHII', 0x80, 0, seq, seq * 160, 0x1234) + payload, ('127.0.0.1', port))
print('sent')
)PY";
  ASSERT_EQ(python_peer::script_output(script, "", std::to_string(port)), "sent\n");
  ASSERT_TRUE(pump_until(8000, 10));
  const str out = leg_output(leg);
  ASSERT_EQ(out.length(), 640);
  EXPECT_GT(goertzel(out, 1000), 20 * goertzel(out, 1500));
  EXPECT_GT(goertzel(out, 1000), 20 * goertzel(out, 600));
}

TEST_F(moh_peer, StrangerIsNotHeard) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 missing";
  access_lists_clear();  // no entry admits loopback now
  holding_leg();
  const std::string script = R"PY(
import socket, struct, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for seq in range(5):
    s.sendto(struct.pack('!BBHII', 0x80, 0, seq, seq * 160, 0x1234) + b'\x11' * 160, ('127.0.0.1', int(sys.argv[1])))
print('sent')
)PY";
  ASSERT_EQ(python_peer::script_output(script, "", std::to_string(port)), "sent\n");
  EXPECT_FALSE(pump_until(1, 1));
  EXPECT_EQ(rtp_streams[port].write_position(), 0);
}

TEST_F(moh_peer, FfmpegLiveSourceIsHeardOnHold) {
  if (!python_peer::on_path("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  call_port& leg = holding_leg();
  const std::string url = "rtp://127.0.0.1:" + std::to_string(port);
  const char* argv[] = {"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                        "sine=frequency=800:sample_rate=8000", "-t", "4", "-ar", "8000", "-ac", "1",
                        "-acodec", "pcm_mulaw", "-f", "rtp", url.c_str(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
  const bool heard = pump_until(2400, 15);
  const str out = leg_output(leg);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(heard);
  ASSERT_EQ(out.length(), 640);
  EXPECT_GT(goertzel(out, 800), 20 * goertzel(out, 1200));
  EXPECT_GT(goertzel(out, 800), 20 * goertzel(out, 400));
}

}  // namespace
}  // namespace media_test
