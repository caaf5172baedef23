// GSM WAV streaming: our stream of a ten-minute GSM file as the PCM pieces
// an HTTP client receives, beside sox decoding the same file to raw PCM.
// Both sides are timed in CPU seconds (sox's as the child's CPU time, its
// start-up included, which a ten-minute file makes small) and the ratio
// ours / sox is printed.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "server/audio/wav_stream.h"

namespace {

std::string dir;
std::string gsm_file;
double ours_seconds = 0, sox_seconds = 0;
int64_t ours_runs = 0, sox_runs = 0;

double cpu_of(const timespec& t) { return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9; }

double children_cpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void BM_ours_gsm_stream(benchmark::State& state) {
  const str name(gsm_file.c_str());
  int64_t bytes = 0;
  for (auto _ : state) {
    timespec a{}, b{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
    wav_file f;
    wav_stream_open(f, name);
    for (;;) {
      const str piece = wav_stream_next_chunk(f);
      if (piece.empty()) break;
      bytes += piece.length();
      benchmark::DoNotOptimize(piece.data());
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
    ours_seconds += cpu_of(b) - cpu_of(a);
    ++ours_runs;
  }
  state.SetBytesProcessed(bytes);
}

void BM_sox_gsm_decode(benchmark::State& state) {
  const std::string command = "sox " + gsm_file + " -t raw -e signed -b 16 -L /dev/null";
  for (auto _ : state) {
    const double before = children_cpu();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sox failed");
      return;
    }
    const double used = children_cpu() - before;
    state.SetIterationTime(used);
    sox_seconds += used;
    ++sox_runs;
  }
}

}  // namespace

BENCHMARK(BM_ours_gsm_stream)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_sox_gsm_decode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

int main(int argc, char** argv) {
  char pattern[] = "/tmp/wav_stream_bench_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  dir = pattern;
  gsm_file = dir + "/ten_minutes.wav";
  const std::string make = "sox -n -r 8000 -c 1 -e gsm-full-rate " + gsm_file +
                           " synth 600 sine 300-3000 sine 440 remix - gain -3 >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "sox is needed to make the file\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (ours_runs > 0 && sox_runs > 0) {
    const double ours = ours_seconds / ours_runs, sox = sox_seconds / sox_runs;
    std::printf("GSM WAV, 600 s: ours %.2f ms, sox %.2f ms CPU per file; ours / sox = %.2f\n", ours * 1e3,
                sox * 1e3, ours / sox);
  }
  std::system(("rm -rf " + dir).c_str());
  return 0;
}
