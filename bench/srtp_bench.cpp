// SRTP protect and unprotect of a 20 ms G.711 packet (12-byte header, 160
// bytes of payload) with AES_CM_128_HMAC_SHA1_80: the media port's context
// beside libsrtp2 in the same run. Both work in place on one buffer; the
// ratio printed at the end is our time over libsrtp2's.
#include <benchmark/benchmark.h>
#include <srtp2/srtp.h>

#include <cstring>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/libsrtp_session.h"
#include "server/media/srtp.h"

namespace {

uint8_t master[30];
const uint8_t ssrc[4] = {0x11, 0x22, 0x33, 0x44};
constexpr int header = 12, payload = 160, tag = 10;
constexpr size_t ring_size = 4096;

void make_packet(uint8_t* p, uint16_t sequence) {
  memset(p, 0, header + payload);
  p[0] = 0x80;
  p[2] = static_cast<uint8_t>(sequence >> 8);
  p[3] = static_cast<uint8_t>(sequence);
  memcpy(p + 8, ssrc, 4);
  for (int i = 0; i < payload; i++) p[header + i] = static_cast<uint8_t>(i);
}

srtp_context our_context() {
  srtp_context c;
  c.init(str(master, 16), str(master + 16, 14), str(ssrc, 4));
  c.tag_length = tag;
  return c;
}

void protect_ours(benchmark::State& state) {
  srtp_context c = our_context();
  uint8_t packet[header + payload + tag];
  uint32_t index = 0;
  for (auto _ : state) {
    make_packet(packet, static_cast<uint16_t>(index));
    c.protect_rtp(packet + header, payload, index);
    c.rtp_tag(packet, header + payload, c.roc, packet + header + payload);
    benchmark::DoNotOptimize(packet);
    index++;
  }
}

void protect_libsrtp(benchmark::State& state) {
  srtp_t s = libsrtp_session(master, true);
  uint8_t packet[header + payload + tag + 16];
  uint32_t index = 0;
  for (auto _ : state) {
    make_packet(packet, static_cast<uint16_t>(index));
    int length = header + payload;
    if (srtp_protect(s, packet, &length) != srtp_err_status_ok) state.SkipWithError("protect failed");
    benchmark::DoNotOptimize(packet);
    index++;
  }
  srtp_dealloc(s);
}

// A ring of protected packets, unprotected in turn from a copy. At the end
// of each lap both sides start a new session, so that libsrtp2's replay
// window sees only new packets (the re-keying is spread over the lap).
std::vector<std::vector<uint8_t>> sealed_ring(int n) {
  srtp_context c = our_context();
  std::vector<std::vector<uint8_t>> ring;
  for (int i = 0; i < n; i++) {
    std::vector<uint8_t> p(header + payload + tag);
    make_packet(p.data(), static_cast<uint16_t>(i));
    c.protect_rtp(p.data() + header, payload, static_cast<uint32_t>(i));
    c.rtp_tag(p.data(), header + payload, c.roc, p.data() + header + payload);
    ring.push_back(p);
  }
  return ring;
}

void unprotect_ours(benchmark::State& state) {
  srtp_context c = our_context();
  const auto ring = sealed_ring(ring_size);
  uint8_t packet[header + payload + tag];
  size_t i = 0;
  for (auto _ : state) {
    memcpy(packet, ring[i].data(), sizeof packet);
    if (!c.check_rtp_tag(packet, header + payload, packet + header + payload, 0)) state.SkipWithError("tag");
    c.rtp_iv(static_cast<uint16_t>(packet[2] << 8 | packet[3]));
    c.crypt_rtp(packet + header, payload, packet + 8);
    benchmark::DoNotOptimize(packet);
    i = (i + 1) & (ring_size - 1);
    if (i == 0) c = our_context();
  }
}

void unprotect_libsrtp(benchmark::State& state) {
  srtp_t s = libsrtp_session(master, false);
  const auto ring = sealed_ring(ring_size);
  uint8_t packet[header + payload + tag];
  size_t i = 0;
  for (auto _ : state) {
    memcpy(packet, ring[i].data(), sizeof packet);
    int length = sizeof packet;
    if (srtp_unprotect(s, packet, &length) != srtp_err_status_ok) state.SkipWithError("unprotect failed");
    benchmark::DoNotOptimize(packet);
    i = (i + 1) & (ring_size - 1);
    if (i == 0) {
      srtp_dealloc(s);
      s = libsrtp_session(master, false);
    }
  }
  srtp_dealloc(s);
}

BENCHMARK(protect_ours)->Name("srtp_protect/ours");
BENCHMARK(protect_libsrtp)->Name("srtp_protect/libsrtp2");
BENCHMARK(unprotect_ours)->Name("srtp_unprotect/ours");
BENCHMARK(unprotect_libsrtp)->Name("srtp_unprotect/libsrtp2");

}  // namespace

int main(int argc, char** argv) {
  srtp_init();
  for (int i = 0; i < 30; i++) master[i] = static_cast<uint8_t>(i * 37 + 1);
  return run_with_ratios(argc, argv,
                         {{"srtp_protect/ours", "srtp_protect/libsrtp2"},
                          {"srtp_unprotect/ours", "srtp_unprotect/libsrtp2"}});
}
