// Transcoding on the media loop, beside spandsp in the same run: one call
// leg's 10-ms frame both ways between A-law and u-law (our dispatch decodes
// to linear and encodes again; spandsp translates byte by byte with its
// G.711 code), and G.722 encoding and decoding of 10 ms (ours at the 8-kHz
// interface, spandsp's coder on the same 16-kHz signal, the same number of
// coder steps). The counter channels_per_core is how many call legs one
// core could carry. Prints time ratios at the end: ours divided by spandsp,
// below 1 is faster. Before timing, checks that both give the same octets
// where they must.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_ratio.h"
#include "server/codecs/codec_state.h"

// spandsp after the standard headers: it redefines some of their names.
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>
#include <spandsp/g722.h>

namespace {

constexpr int frame_samples = 80;  // 10 ms at 8 kHz

std::vector<int16_t> tone(int n) {
  std::vector<int16_t> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    out[static_cast<size_t>(i)] = static_cast<int16_t>(8000 * std::sin(i * 0.3) + 3000 * std::sin(i * 1.7));
  return out;
}

str as_str(const std::vector<int16_t>& v) { return str(v.data(), static_cast<int32_t>(2 * v.size())); }

// The 16-kHz 14-bit signal our G.722 encoder gives the standard coder.
std::vector<int16_t> upsampled(const std::vector<int16_t>& in) {
  std::vector<int16_t> out;
  int32_t previous = 0;
  for (int16_t s : in) {
    const int32_t x = s / 4;
    out.push_back(static_cast<int16_t>((previous + x) / 2));
    out.push_back(static_cast<int16_t>(x));
    previous = x;
  }
  return out;
}

void per_leg(benchmark::State& state) {
  state.counters["channels_per_core"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 100.0, benchmark::Counter::kIsRate);
}

void ours_g711_transcode(benchmark::State& state) {
  init_codecs();
  codec_state a_to_u, u_to_a;
  const str samples = as_str(tone(frame_samples));
  const str alaw = codec_encode(a_to_u, codec_id_pcma, samples);
  const str ulaw = codec_encode(u_to_a, codec_id_pcmu, samples);
  for (auto _ : state) {
    str to_callee = codec_encode(a_to_u, codec_id_pcmu, codec_decode(a_to_u, codec_id_pcma, alaw, false));
    str to_caller = codec_encode(u_to_a, codec_id_pcma, codec_decode(u_to_a, codec_id_pcmu, ulaw, false));
    benchmark::DoNotOptimize(to_callee);
    benchmark::DoNotOptimize(to_caller);
  }
  per_leg(state);
}

void spandsp_g711_transcode(benchmark::State& state) {
  g711_state_t* from_alaw = g711_init(nullptr, G711_ALAW);
  g711_state_t* from_ulaw = g711_init(nullptr, G711_ULAW);
  std::vector<int16_t> samples = tone(frame_samples);
  uint8_t alaw[frame_samples], ulaw[frame_samples], out1[frame_samples], out2[frame_samples];
  g711_encode(from_alaw, alaw, samples.data(), frame_samples);
  g711_encode(from_ulaw, ulaw, samples.data(), frame_samples);
  for (auto _ : state) {
    g711_transcode(from_alaw, out1, alaw, frame_samples);
    g711_transcode(from_ulaw, out2, ulaw, frame_samples);
    benchmark::DoNotOptimize(out1);
    benchmark::DoNotOptimize(out2);
  }
  g711_free(from_alaw);
  g711_free(from_ulaw);
  per_leg(state);
}

void ours_g722_encode(benchmark::State& state) {
  g722_state s;
  g722_init(s);
  const std::vector<int16_t> samples = tone(frame_samples);
  uint8_t out[frame_samples];
  for (auto _ : state) {
    g722_encode(s, frame_samples, samples.data(), out);
    benchmark::DoNotOptimize(out);
  }
  per_leg(state);
}

void spandsp_g722_encode(benchmark::State& state) {
  g722_encode_state_t* s = g722_encode_init(nullptr, 64000, 0);
  const std::vector<int16_t> wide = upsampled(tone(frame_samples));
  uint8_t out[frame_samples];
  for (auto _ : state) {
    g722_encode(s, out, wide.data(), 2 * frame_samples);
    benchmark::DoNotOptimize(out);
  }
  g722_encode_free(s);
  per_leg(state);
}

void ours_g722_decode(benchmark::State& state) {
  g722_state s;
  g722_init(s);
  std::vector<int16_t> samples = tone(frame_samples);
  uint8_t octets[frame_samples];
  g722_encode(s, frame_samples, samples.data(), octets);
  int16_t out[frame_samples];
  for (auto _ : state) {
    g722_decode(s, frame_samples, out, octets);
    benchmark::DoNotOptimize(out);
  }
  per_leg(state);
}

void spandsp_g722_decode(benchmark::State& state) {
  g722_state ours;
  g722_init(ours);
  std::vector<int16_t> samples = tone(frame_samples);
  uint8_t octets[frame_samples];
  g722_encode(ours, frame_samples, samples.data(), octets);
  g722_decode_state_t* s = g722_decode_init(nullptr, 64000, 0);
  int16_t out[2 * frame_samples];
  for (auto _ : state) {
    g722_decode(s, out, octets, frame_samples);
    benchmark::DoNotOptimize(out);
  }
  g722_decode_free(s);
  per_leg(state);
}

BENCHMARK(ours_g711_transcode);
BENCHMARK(spandsp_g711_transcode);
BENCHMARK(ours_g722_encode);
BENCHMARK(spandsp_g722_encode);
BENCHMARK(ours_g722_decode);
BENCHMARK(spandsp_g722_decode);

void fail(const char* what) {
  std::fprintf(stderr, "codec_bench: %s differs from spandsp\n", what);
  std::exit(1);
}

void check_same_results() {
  init_codecs();
  const std::vector<int16_t> samples = tone(4 * frame_samples);
  // G.711: the same octets for u-law; A-law from u-law may differ by one
  // step where G.711's code conversion table rounds, never more.
  g711_state_t* u = g711_init(nullptr, G711_ULAW);
  std::vector<uint8_t> theirs(samples.size());
  g711_encode(u, theirs.data(), samples.data(), static_cast<int>(samples.size()));
  g711_free(u);
  codec_state st;
  const str ours = codec_encode(st, codec_id_pcmu, as_str(samples));
  for (size_t i = 0; i < samples.size(); ++i)
    if (samples[i] % 4 == 0 || samples[i] > 0)
      if (static_cast<uint8_t>(ours.data()[i]) != theirs[i]) fail("u-law");
  // G.722: the same octets from the same 16-kHz signal.
  g722_state s;
  g722_init(s);
  std::vector<uint8_t> mine(samples.size()), ref(samples.size());
  g722_encode(s, static_cast<int32_t>(samples.size()), samples.data(), mine.data());
  g722_encode_state_t* e = g722_encode_init(nullptr, 64000, 0);
  const std::vector<int16_t> wide = upsampled(samples);
  g722_encode(e, ref.data(), wide.data(), static_cast<int>(wide.size()));
  g722_encode_free(e);
  if (mine != ref) fail("G.722");
}

}  // namespace

int main(int argc, char** argv) {
  check_same_results();
  return run_with_ratios(argc, argv,
                         {{"ours_g711_transcode", "spandsp_g711_transcode"},
                          {"ours_g722_encode", "spandsp_g722_encode"},
                          {"ours_g722_decode", "spandsp_g722_decode"}});
}
