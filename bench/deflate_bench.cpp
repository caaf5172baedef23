// Deflate and inflate of 1 MB of text, ours beside zlib in the same run,
// and CRC-32 of the same text. Our deflate is paired with the zlib level
// whose output is nearest ours in size (a level that compresses harder does
// more work); levels 1 and 6 run as well, for scale. Prints time ratios at
// the end (ours divided by zlib, below 1 is faster) and the compressed size
// at every zlib level.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "crypto/crc32.h"
#include "crypto/deflate.h"
#include "crypto/inflate.h"
#include "foundation/str.h"

namespace {

// Text with the statistics of prose and logs: words of a Zipf-distributed
// vocabulary of made-up words, numbers, punctuation and line ends.
const std::string& text() {
  static const std::string data = [] {
    std::mt19937 rng(2024);
    static const char* syllables[] = {"ka", "te",  "ri", "on",  "mar", "sel", "lo",
                                      "ba", "dun", "ex", "pha", "qui", "str", "ent",
                                      "ol", "vi",  "ne", "gu",  "tor", "am"};
    std::vector<std::string> words;
    for (int i = 0; i < 3000; i++) {
      std::string w;
      for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n; k++) w += syllables[rng() % 20];
      words.push_back(w);
    }
    std::vector<double> weights;
    for (size_t i = 0; i < words.size(); i++) weights.push_back(1.0 / static_cast<double>(i + 1));
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    std::string s;
    while (s.size() < (1u << 20)) {
      uint32_t r = rng() % 40;
      if (r == 0)
        s += std::to_string(rng() % 100000);
      else
        s += words[pick(rng)];
      s += r == 1 ? ".\n" : r == 2 ? ", " : " ";
    }
    s.resize(1u << 20);
    return s;
  }();
  return data;
}

str text_str() { return str(text().data(), static_cast<int32_t>(text().size())); }

const std::string& zlib_stream() {
  static const std::string z = [] {
    uLongf n = compressBound(text().size());
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n,
              reinterpret_cast<const Bytef*>(text().data()), text().size(), Z_DEFAULT_COMPRESSION);
    out.resize(n);
    return out;
  }();
  return z;
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text().size()));
}

size_t ours_size = 0;

void ours_deflate(benchmark::State& state) {
  str in = text_str();
  for (auto _ : state) {
    str out = zlib_compress(in);
    ours_size = static_cast<size_t>(out.length());
    benchmark::DoNotOptimize(out);
  }
  set_bytes(state);
}
BENCHMARK(ours_deflate)->Unit(benchmark::kMillisecond);

void zlib_deflate_level(benchmark::State& state) {
  std::string out(compressBound(text().size()), '\0');
  for (auto _ : state) {
    uLongf n = out.size();
    compress2(reinterpret_cast<Bytef*>(out.data()), &n,
              reinterpret_cast<const Bytef*>(text().data()), text().size(),
              static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(n);
  }
  set_bytes(state);
}

void ours_inflate(benchmark::State& state) {
  str in(zlib_stream().data(), static_cast<int32_t>(zlib_stream().size()));
  for (auto _ : state) {
    inflate_stream s(uint64_t{1} << 30);
    str out = s.inflate(in);
    if (s.status() != inflate_finished || out.length() != static_cast<int32_t>(text().size()))
      state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out);
  }
  set_bytes(state);
}
BENCHMARK(ours_inflate)->Unit(benchmark::kMillisecond);

// The system's whole-stream path: 300-byte pieces, one str per piece.
void ours_inflate_pieces(benchmark::State& state) {
  str in(zlib_stream().data(), static_cast<int32_t>(zlib_stream().size()));
  for (auto _ : state) {
    std::vector<str> pieces;
    if (zlib_deflate(in, pieces, uint64_t{1} << 30) != inflate_finished)
      state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(pieces);
  }
  set_bytes(state);
}
BENCHMARK(ours_inflate_pieces)->Unit(benchmark::kMillisecond);

void zlib_inflate(benchmark::State& state) {
  std::string out(text().size(), '\0');
  for (auto _ : state) {
    uLongf n = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n,
                   reinterpret_cast<const Bytef*>(zlib_stream().data()),
                   zlib_stream().size()) != Z_OK)
      state.SkipWithError("uncompress failed");
    benchmark::DoNotOptimize(out);
  }
  set_bytes(state);
}
BENCHMARK(zlib_inflate)->Unit(benchmark::kMillisecond);

void ours_crc32(benchmark::State& state) {
  str in = text_str();
  for (auto _ : state) benchmark::DoNotOptimize(crc32(in));
  set_bytes(state);
}
BENCHMARK(ours_crc32)->Unit(benchmark::kMicrosecond);

void zlib_crc32(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(::crc32(0, reinterpret_cast<const Bytef*>(text().data()),
                                     static_cast<uInt>(text().size())));
  set_bytes(state);
}
BENCHMARK(zlib_crc32)->Unit(benchmark::kMicrosecond);

// The size of the zlib stream of the text at the level.
size_t zlib_size(int level) {
  uLongf z = compressBound(text().size());
  std::string out(z, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &z, reinterpret_cast<const Bytef*>(text().data()),
            text().size(), level);
  return static_cast<size_t>(z);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = text().size();
  ours_size = static_cast<size_t>(zlib_compress(text_str()).length());
  size_t sizes[10] = {};
  int matched = 1;
  for (int level = 1; level <= 9; ++level) {
    sizes[level] = zlib_size(level);
    const auto distance = [&](int l) {
      return sizes[l] > ours_size ? sizes[l] - ours_size : ours_size - sizes[l];
    };
    if (distance(level) < distance(matched)) matched = level;
  }
  std::vector<int> levels = {1, 6};
  if (matched != 1 && matched != 6) levels.push_back(matched);
  for (int level : levels)
    benchmark::RegisterBenchmark("zlib_deflate_level", zlib_deflate_level)
        ->Arg(level)
        ->Unit(benchmark::kMillisecond);

  const std::string matched_name = "zlib_deflate_level/" + std::to_string(matched);
  const std::string matched_label = "deflate of the same text; ours " + std::to_string(ours_size) +
                                    " bytes, zlib level " + std::to_string(matched) + " " +
                                    std::to_string(sizes[matched]) + " bytes (nearest size)";
  const int rc = run_with_ratios(
      argc, argv,
      {{"ours_deflate", matched_name, matched_label},
       {"ours_inflate", "zlib_inflate", "inflate of zlib's level-6 stream into one buffer"},
       {"ours_inflate_pieces", "zlib_inflate",
        "inflate of the same stream, ours in 300-byte pieces, zlib into one buffer"},
       {"ours_crc32", "zlib_crc32", "CRC-32 of the same 1 MB"}});

  for (int level = 1; level <= 9; ++level)
    std::printf("size: ours %zu bytes (%.1f%%), zlib level %d %zu bytes (%.1f%%), ours / zlib = %.2f%s\n",
                ours_size, 100.0 * static_cast<double>(ours_size) / static_cast<double>(n), level,
                sizes[level], 100.0 * static_cast<double>(sizes[level]) / static_cast<double>(n),
                static_cast<double>(ours_size) / static_cast<double>(sizes[level]),
                level == matched ? "  <- paired" : "");
  return rc;
}
