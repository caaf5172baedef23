// Extended reports of 1,024 legs: each leg records the 250 packets of a
// 5-second report interval (20 ms packets, two losses and a duplicate) and
// then makes its XR packet with every block (Loss and Duplicate RLE, receipt
// times, DLRR, statistics summary, VoIP metrics). No library builds RFC 3611
// reports, so the reference is the leg's own sender report and SDES for the
// same legs, the packets every report carries anyway; the ratio printed is
// the XR work over that.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_ratio.h"
#include "foundation/clock.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/call_port.h"
#include "server/call_port/signalling.h"
#include "server/codecs/codec_registry.h"
#include "server/codecs/rtcp_xr.h"
#include "server/media/rtcp.h"

namespace {

constexpr int legs = 1024;
constexpr uint32_t per_report = 250;

const str peer_ssrc("\x55\x66\x77\x88", 4);
const str own_ssrc("\x11\x22\x33\x44", 4);
const str rrtr("\x04\x00\x00\x02\x11\x22\x33\x44\x55\x66\x77\x88", 12);

std::vector<rtcp_xr>& xr_legs() {
  static std::vector<rtcp_xr> all(legs);
  static bool ready = false;
  if (!ready) {
    for (rtcp_xr& xr : all) xr.parse_sdp(str("pkt-loss-rle pkt-dup-rle pkt-rcpt-times stat-summary voip-metrics"));
    ready = true;
  }
  return all;
}

void xr_reports(benchmark::State& state) {
  std::vector<rtcp_xr>& all = xr_legs();
  uint32_t base = 1000;
  int64_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < legs; i++) {
      rtcp_xr& xr = all[static_cast<size_t>(i)];
      for (uint32_t k = 0; k < per_report; k++) {
        const uint32_t seq = base + k;
        if (k == 40 || k == 47) continue;
        const uint32_t arrival = seq * 160 + (k & 3) * 8;
        xr.add_packet(seq, seq * 160, arrival);
        if (k == 90) xr.add_packet(seq, seq * 160, arrival + 4);
        xr.add_jitter_sample(seq * 160, arrival);
      }
      xr.on_rrtr(rrtr, 1000);
      xr.compute_voip_metrics(peer_ssrc, codec_id_pcmu, 20);
      xr.compute_stat_summary(peer_ssrc);
      const str packet = xr.build_packet(peer_ssrc, own_ssrc, 2000000);
      bytes += packet.length();
    }
    base += per_report;
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["legs"] = legs;
}

void sender_reports(benchmark::State& state) {
  static std::vector<call_port> ports(legs);
  for (call_port& leg : ports) {
    leg.local_ssrc = own_ssrc;
    leg.remote_ssrc = peer_ssrc;
    leg.rtcp_cname = str("1001@pbx.example.com");
    leg.tx_packets = 250;
    leg.tx_octets = 40000;
  }
  uint32_t base = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    for (call_port& leg : ports) {
      for (uint32_t k = 0; k < per_report; k++) {
        if (k == 40 || k == 47) continue;
        const uint32_t seq = base + k;
        leg.rtcp_rx.add(static_cast<uint16_t>(seq), seq * 160, seq * 160 + (k & 3) * 8, true);
      }
      const str packet = get_rtcp_packet(rtcp_sender_report(leg, now_ms())) +
                         get_rtcp_packet(rtcp_sdes(leg.local_ssrc, leg.rtcp_cname, user_agent_value()));
      bytes += packet.length();
    }
    base += per_report;
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["legs"] = legs;
}

BENCHMARK(xr_reports)->Name("reports_1024_legs/xr")->Unit(benchmark::kMillisecond);
BENCHMARK(sender_reports)->Name("reports_1024_legs/sr_sdes")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  srv_run_mutex.lock("rtcp_xr_bench", 1);
  const int result = run_with_ratios(argc, argv, {{"reports_1024_legs/xr", "reports_1024_legs/sr_sdes"}});
  srv_run_mutex.unlock("rtcp_xr_bench", 2);
  return result;
}
