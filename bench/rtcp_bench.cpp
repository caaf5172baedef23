// A call leg's RTCP report with SRTCP: the whole compound report our media
// port makes every 5 seconds (SR with its report block, SDES, SRTCP
// encryption, index word and 80-bit tag), beside libsrtp2's
// srtp_protect_rtcp on the same plain report; and our SRTCP step alone on
// that report. The ratios printed at the end are our time over libsrtp2's.
#include <benchmark/benchmark.h>
#include <srtp2/srtp.h>

#include <cstring>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/libsrtp_session.h"
#include "foundation/clock.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/call_port.h"
#include "server/call_port/signalling.h"
#include "server/media/rtcp.h"

namespace {

uint8_t master[30];

// A leg that has received RTP and sends SRTP; no RTCP destination, so the
// report is made and protected but not sent.
call_port& report_leg() {
  static call_port leg;
  leg.port_index = 1;
  leg.local_ssrc = str("\x11\x22\x33\x44", 4);
  leg.remote_ssrc = str("\x55\x66\x77\x88", 4);
  leg.rtcp_cname = str("1001@pbx.example.com");
  leg.srtp_tx_key = str(master, 30);
  leg.rtcp_destination.clear();
  leg.tx_packets = 2500;
  leg.tx_octets = 400000;
  for (int i = 0; i < 250; i++) leg.rtcp_rx.add(static_cast<uint16_t>(i), i * 160u, i * 160u + (i & 3) * 8, true);
  return leg;
}

// The plain compound report ours makes, for the reference.
str plain_report(call_port& leg) {
  return get_rtcp_packet(rtcp_sender_report(leg, now_ms())) +
         get_rtcp_packet(rtcp_sdes(leg.local_ssrc, leg.rtcp_cname, user_agent_value()));
}

void report_ours(benchmark::State& state) {
  call_port& leg = report_leg();
  for (auto _ : state) {
    send_rtcp_sr(leg);
    benchmark::DoNotOptimize(leg.srtcp_tx_index);
  }
}

void protect_ours(benchmark::State& state) {
  call_port& leg = report_leg();
  const str plain = plain_report(leg);
  for (auto _ : state) {
    send_rtcp_packet(leg, plain);
    benchmark::DoNotOptimize(leg.srtcp_tx_index);
  }
}

void protect_libsrtp(benchmark::State& state) {
  call_port& leg = report_leg();
  const str plain = plain_report(leg);
  srtp_t s = libsrtp_session(master, true);
  std::vector<uint8_t> packet(static_cast<size_t>(plain.length()) + 64);
  for (auto _ : state) {
    memcpy(packet.data(), plain.data(), static_cast<size_t>(plain.length()));
    int length = plain.length();
    if (srtp_protect_rtcp(s, packet.data(), &length) != srtp_err_status_ok) state.SkipWithError("protect failed");
    benchmark::DoNotOptimize(packet.data());
  }
  srtp_dealloc(s);
}

BENCHMARK(report_ours)->Name("rtcp_report_with_srtcp/ours");
BENCHMARK(protect_libsrtp)->Name("rtcp_report_with_srtcp/libsrtp2");
BENCHMARK(protect_ours)->Name("srtcp_protect_report/ours");
BENCHMARK(protect_libsrtp)->Name("srtcp_protect_report/libsrtp2");

}  // namespace

int main(int argc, char** argv) {
  srtp_init();
  for (int i = 0; i < 30; i++) master[i] = static_cast<uint8_t>(i * 37 + 1);
  srv_run_mutex.lock("rtcp_bench", 1);
  const int result = run_with_ratios(argc, argv,
                                     {{"rtcp_report_with_srtcp/ours", "rtcp_report_with_srtcp/libsrtp2"},
                                      {"srtcp_protect_report/ours", "srtcp_protect_report/libsrtp2"}});
  srv_run_mutex.unlock("rtcp_bench", 2);
  return result;
}
