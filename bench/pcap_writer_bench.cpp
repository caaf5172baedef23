// Writing a capture file: 20,000 RTP packets of 172 bytes (IPv4 and IPv6 in
// turn) made into PCAP records and written to a file. Ours: queued in a
// pcap_writer, ordered, given made-up Ethernet, IP and UDP headers with
// their checksums and handed over in batches, which the file-writer hook
// here writes with fwrite. The reference: libpcap's pcap_dump of the same
// packets with their headers already built (it neither orders nor builds
// anything), through its own stdio file.
#include <pcap/pcap.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "server/codecs/pcap_writer.h"
#include "server/media_files_standin.h"

namespace {

constexpr int packets = 20000;
const ip_endpoint v4a(str("\xc0\x00\x02\x01", 4), 40000);
const ip_endpoint v4b(str("\xc6\x33\x64\x07", 4), 40002);
const ip_endpoint v6a(str("\x20\x01\x0d\xb8\0\0\0\0\0\0\0\0\0\0\0\x01", 16), 40000);
const ip_endpoint v6b(str("\x20\x01\x0d\xb8\0\0\0\0\0\0\0\0\0\0\0\x02", 16), 40002);

std::string out_path() { return "/tmp/pcap_writer_bench_" + std::to_string(::getpid()) + ".pcap"; }

FILE* out_file = nullptr;

str rtp_payload(int i) {
  str p = str("\x80\x00", 2) + str::str_repeat(static_cast<char>(i), 170);
  return p;
}

void write_tellmar(benchmark::State& state) {
  const std::string path = out_path();
  std::vector<str> payloads;
  for (int i = 0; i < packets; ++i) payloads.push_back(rtp_payload(i));
  // As the file writer does: a new file is opened, the last write closes it.
  on_file_append = [](uint32_t, const str& name, const str& data, bool create, bool last) {
    if (create) out_file = std::fopen(name.c_str(), "wb");
    if (out_file == nullptr) return;
    std::fwrite(data.data(), 1, static_cast<size_t>(data.length()), out_file);
    if (last) {
      std::fclose(out_file);
      out_file = nullptr;
    }
  };
  for (auto _ : state) {
    pcap_writer w;
    w.open(1, str(path.c_str()));
    for (int i = 0; i < packets; ++i) {
      const bool v6 = i % 2 == 1;
      w.add(payloads[static_cast<size_t>(i)], v6 ? v6a : v4a, v6 ? v6b : v4b, 1000000000ull + 10000000ull * i);
    }
    w.close();
  }
  on_file_append = nullptr;
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * packets);
}

void write_libpcap(benchmark::State& state) {
  const std::string path = out_path();
  // The whole frames, headers included, as ours makes them.
  std::vector<std::string> frames;
  std::vector<pcap_pkthdr> headers;
  for (int i = 0; i < packets; ++i) {
    const bool v6 = i % 2 == 1;
    str record;
    const uint64_t stamp = 1700000000000000ull + 10000ull * i;
    pcap_append_record(record, stamp, v6 ? v6a : v4a, v6 ? v6b : v4b, rtp_payload(i));
    frames.emplace_back(record.data() + 16, static_cast<size_t>(record.length() - 16));
    pcap_pkthdr h{};
    h.ts.tv_sec = static_cast<time_t>(stamp / 1000000);
    h.ts.tv_usec = static_cast<suseconds_t>(stamp % 1000000);
    h.caplen = h.len = static_cast<bpf_u_int32>(frames.back().size());
    headers.push_back(h);
  }
  pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
  for (auto _ : state) {
    pcap_dumper_t* d = pcap_dump_open(dead, path.c_str());
    if (d == nullptr) {
      state.SkipWithError("pcap_dump_open failed");
      break;
    }
    for (int i = 0; i < packets; ++i)
      pcap_dump(reinterpret_cast<u_char*>(d), &headers[static_cast<size_t>(i)],
                reinterpret_cast<const u_char*>(frames[static_cast<size_t>(i)].data()));
    pcap_dump_close(d);
  }
  pcap_close(dead);
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * packets);
}

}  // namespace

BENCHMARK(write_tellmar)->Name("write_20000_rtp/tellmar")->Unit(benchmark::kMillisecond);
BENCHMARK(write_libpcap)->Name("write_20000_rtp/libpcap")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return run_with_suffix_ratios(argc, argv, "tellmar", "libpcap"); }
