// Memory a captured leg holds for packets not yet written: the SIP packets a
// leg keeps until it joins a capture (its pending list), and the RTP packets
// a capture queues until a batch goes to the file writer. Each figure is the
// growth of the bytes handed out per packet, printed beside the packet's raw
// size and as their ratio (1.00 would be the bytes themselves and nothing
// more). Time: keeping one SIP packet, and queuing one RTP packet into a
// capture including its share of the batch writes.
#include <cstdio>
#include <string>

#include "bench/bench_ratio.h"
#include "bench/heap_in_use.h"
#include "foundation/clock.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/media_files_standin.h"

namespace {

const ip_endpoint phone(str("\xc0\x00\x02\x01", 4), 5060);
const ip_endpoint local(str("\xc0\x00\x02\x02", 4), 5060);

// A SIP message of about the given size, cut from a larger bus message as
// SIP reception gets it.
str sip_packet(int size) {
  const str message = str("INVITE sip:101@pbx.test SIP/2.0\r\n") + str::str_repeat('h', size + 200);
  return message.substr(40, size);
}

struct figure {
  int raw;
  double per_packet;
};

figure pending_sip(int size, int count) {
  call_port leg;
  const str packet = sip_packet(size);
  const size_t before = heap_in_use();
  for (int i = 0; i < count; ++i) leg.pcap_pending.push(packet, phone, local, static_cast<uint64_t>(i));
  const size_t after = heap_in_use();
  return {size, static_cast<double>(after - before) / count};
}

figure queued_rtp(int payload, int count) {
  pcap_writer writer;  // not opened: nothing is written, everything stays queued
  const size_t before = heap_in_use();
  // Each packet's own buffer, which the queue alone keeps once it is sent.
  for (int i = 0; i < count; ++i)
    writer.add(str::str_repeat(static_cast<char>(i), payload), phone, local, 20000000ull * i);
  const size_t after = heap_in_use();
  return {payload, static_cast<double>(after - before) / count};
}

void keep_sip(benchmark::State& state) {
  call_port leg;
  const str packet = sip_packet(900);
  uint64_t t = 0;
  for (auto _ : state) {
    leg.pcap_pending.push(packet, phone, local, ++t);
    if (leg.pcap_pending.size() > 50) leg.pcap_pending.clear();
  }
}
BENCHMARK(keep_sip)->Name("capture/keep_sip_packet");

// One RTP packet into a capture, with its share of the batches written.
void queue_rtp(benchmark::State& state) {
  pcap_writer writer;
  writer.open(0, str("bench.pcap"));
  const str packet = str::str_repeat('\xd5', 172);
  uint64_t t = clock_ns();
  for (auto _ : state) writer.add(packet, phone, local, t += 20000000);
  writer.close();
}
BENCHMARK(queue_rtp)->Name("capture/queue_rtp_packet");

// The same bytes copied into a buffer of the batch size: the least any
// capture must do per packet.
void copy_rtp(benchmark::State& state) {
  const str packet = str::str_repeat('\xd5', 172);
  std::string batch;
  batch.reserve(20000);
  for (auto _ : state) {
    batch.append(58, '\0');
    batch.append(packet.data(), static_cast<size_t>(packet.length()));
    if (batch.size() > 16384) batch.clear();
    benchmark::DoNotOptimize(batch.data());
  }
}
BENCHMARK(copy_rtp)->Name("capture/copy_only");

}  // namespace

int main(int argc, char** argv) {
  srv_run_mutex.lock("capture_pending_bench", 1);
  on_file_append = [](uint32_t, const str&, const str& data, bool, bool) { benchmark::DoNotOptimize(data.data()); };
  const int rc = run_with_ratios(argc, argv, {{"capture/queue_rtp_packet", "capture/copy_only", "per RTP packet"}});
  std::printf("pending memory of a captured leg, bytes per packet beside its raw size:\n");
  for (int size : {400, 900, 1400}) {
    const figure f = pending_sip(size, 60);
    std::printf("  kept SIP packet  %5d raw: %7.1f bytes  ratio %.2f\n", f.raw, f.per_packet, f.per_packet / f.raw);
  }
  for (int size : {172, 332}) {
    const figure f = queued_rtp(size, 80);
    std::printf("  queued RTP packet %4d raw: %7.1f bytes  ratio %.2f\n", f.raw, f.per_packet, f.per_packet / f.raw);
  }
  srv_run_mutex.unlock("capture_pending_bench", 2);
  return rc;
}
