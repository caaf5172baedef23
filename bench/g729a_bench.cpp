// G.729 Annex A encoding and decoding of 10-ms frames, ours beside libbcg729,
// and the G.711 <-> G.729A transcoding of one call leg (both directions of
// a frame) that sets how many such channels a core carries.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/bench_ratio.h"
#include "server/codecs/g729/g729a_channel.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

namespace {

constexpr int frames = 500;  // 5 s of a synthetic vowel, replayed in a ring

std::vector<int16_t> vowel() {
  std::vector<int16_t> s(frames * 80);
  double phase = 0;
  for (size_t i = 0; i < s.size(); i++) {
    const double f0 = 130 + 20 * std::sin(2 * M_PI * static_cast<double>(i) / 8000.0 * 1.5);
    phase += 2 * M_PI * f0 / 8000;
    double v = 0;
    for (int k = 1; k < 30; k++) {
      const double f = k * f0;
      v += (4 * std::exp(-std::pow((f - 700) / 150, 2)) + 2 * std::exp(-std::pow((f - 1200) / 200, 2)) +
            std::exp(-std::pow((f - 2500) / 300, 2)) + 0.2) / k * std::sin(k * phase);
    }
    s[i] = static_cast<int16_t>(v * 3000);
  }
  return s;
}

const std::vector<int16_t>& samples() {
  static const std::vector<int16_t> s = vowel();
  return s;
}

const std::vector<uint8_t>& bitstream() {
  static const std::vector<uint8_t> b = [] {
    std::vector<uint8_t> out(frames * 10);
    g729a_channel enc;
    g729a_init_channel(&enc);
    for (int f = 0; f < frames; f++) g729a_encode_frame(&enc, &samples()[f * 80], &out[f * 10]);
    return out;
  }();
  return b;
}

void encode_ours(benchmark::State& state) {
  g729a_channel enc;
  g729a_init_channel(&enc);
  uint8_t out[10];
  int f = 0;
  for (auto _ : state) {
    g729a_encode_frame(&enc, &samples()[f * 80], out);
    benchmark::DoNotOptimize(out);
    f = (f + 1) % frames;
  }
}

void encode_bcg729(benchmark::State& state) {
  auto* enc = initBcg729EncoderChannel(0);
  uint8_t out[10];
  uint8_t length;
  int f = 0;
  for (auto _ : state) {
    bcg729Encoder(enc, &samples()[f * 80], out, &length);
    benchmark::DoNotOptimize(out);
    f = (f + 1) % frames;
  }
  closeBcg729EncoderChannel(enc);
}

void decode_ours(benchmark::State& state) {
  g729a_channel dec;
  g729a_init_channel(&dec);
  int16_t out[80];
  int f = 0;
  for (auto _ : state) {
    g729a_decode_frame(&dec, &bitstream()[f * 10], out);
    benchmark::DoNotOptimize(out);
    f = (f + 1) % frames;
  }
}

void decode_bcg729(benchmark::State& state) {
  auto* dec = initBcg729DecoderChannel();
  int16_t out[80];
  int f = 0;
  for (auto _ : state) {
    bcg729Decoder(dec, &bitstream()[f * 10], 10, 0, 0, 0, out);
    benchmark::DoNotOptimize(out);
    f = (f + 1) % frames;
  }
  closeBcg729DecoderChannel(dec);
}

// One 10-ms frame of a G.711 <-> G.729A channel: encode one direction and
// decode the other (the G.711 side costs a table lookup per sample).
void channel_frame_ours(benchmark::State& state) {
  g729a_channel enc, dec;
  g729a_init_channel(&enc);
  g729a_init_channel(&dec);
  uint8_t bits[10];
  int16_t out[80];
  int f = 0;
  for (auto _ : state) {
    g729a_encode_frame(&enc, &samples()[f * 80], bits);
    g729a_decode_frame(&dec, &bitstream()[f * 10], out);
    benchmark::DoNotOptimize(bits);
    benchmark::DoNotOptimize(out);
    f = (f + 1) % frames;
  }
  // 100 frames a second per channel.
  state.counters["channels_per_core"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 100.0, benchmark::Counter::kIsRate);
}

void channel_frame_bcg729(benchmark::State& state) {
  auto* enc = initBcg729EncoderChannel(0);
  auto* dec = initBcg729DecoderChannel();
  uint8_t bits[10];
  uint8_t length;
  int16_t out[80];
  int f = 0;
  for (auto _ : state) {
    bcg729Encoder(enc, &samples()[f * 80], bits, &length);
    bcg729Decoder(dec, &bitstream()[f * 10], 10, 0, 0, 0, out);
    benchmark::DoNotOptimize(bits);
    benchmark::DoNotOptimize(out);
    f = (f + 1) % frames;
  }
  state.counters["channels_per_core"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 100.0, benchmark::Counter::kIsRate);
  closeBcg729EncoderChannel(enc);
  closeBcg729DecoderChannel(dec);
}

BENCHMARK(encode_ours)->Name("g729a_encode/ours");
BENCHMARK(encode_bcg729)->Name("g729a_encode/bcg729");
BENCHMARK(decode_ours)->Name("g729a_decode/ours");
BENCHMARK(decode_bcg729)->Name("g729a_decode/bcg729");
BENCHMARK(channel_frame_ours)->Name("g729a_channel_frame/ours");
BENCHMARK(channel_frame_bcg729)->Name("g729a_channel_frame/bcg729");

}  // namespace

int main(int argc, char** argv) { return run_with_suffix_ratios(argc, argv, "ours", "bcg729"); }
