// One fax page (1728 x 1143 pixels, a typed letter's mix of white rows,
// text-like short runs and a few black bars) coded in one-dimensional T.4:
// our page coder beside libtiff's CCITT Group 3 1D encoder on the same
// bitmap, each page a whole coding (libtiff: open, tags, strip, close into a
// sink in memory). The ratio printed at the end is our time over libtiff's.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "pbx/fax_page_coder.h"

namespace {

constexpr int width = 1728, height = 1143, stride = width / 8;

std::string letter_page() {
  std::string page(static_cast<size_t>(stride * height), '\0');
  uint32_t lcg = 12345;
  for (int y = 0; y < height; y++) {
    unsigned char* row = reinterpret_cast<unsigned char*>(&page[static_cast<size_t>(y * stride)]);
    if (y % 40 < 24) continue;  // margins and line spacing
    if (y > 1000 && y < 1010) {
      std::memset(row + 20, 0xFF, 150);  // a bar
      continue;
    }
    for (int x = 100; x < width - 100; x++) {
      lcg = lcg * 1103515245u + 12345u;
      if ((lcg >> 16) % 5 == 0) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
  }
  return page;
}

// A TIFF file that goes nowhere: writes are counted, reads give nothing.
struct sink {
  toff_t offset = 0, size = 0;
};
tmsize_t sink_read(thandle_t, void*, tmsize_t) { return 0; }
tmsize_t sink_write(thandle_t h, void*, tmsize_t n) {
  sink* s = static_cast<sink*>(h);
  s->offset += static_cast<toff_t>(n);
  if (s->offset > s->size) s->size = s->offset;
  return n;
}
toff_t sink_seek(thandle_t h, toff_t off, int whence) {
  sink* s = static_cast<sink*>(h);
  if (whence == SEEK_SET) s->offset = off;
  if (whence == SEEK_CUR) s->offset += off;
  if (whence == SEEK_END) s->offset = s->size + off;
  return s->offset;
}
int sink_close(thandle_t) { return 0; }
toff_t sink_size(thandle_t h) { return static_cast<sink*>(h)->size; }
int sink_map(thandle_t, void**, toff_t*) { return 0; }
void sink_unmap(thandle_t, void*, toff_t) {}

void page_ours(benchmark::State& state) {
  const std::string page = letter_page();
  const str bitmap(page.data(), static_cast<int32_t>(page.size()));
  size_t bytes = 0;
  for (auto _ : state) {
    fax_page_coder coder(bitmap, width, height);
    const str coded = coder.encode();
    bytes = static_cast<size_t>(coded.length());
    benchmark::DoNotOptimize(coded.data());
  }
  state.counters["coded_bytes"] = static_cast<double>(bytes);
}

void page_libtiff(benchmark::State& state) {
  std::string page = letter_page();
  TIFFSetWarningHandler(nullptr);
  size_t bytes = 0;
  for (auto _ : state) {
    sink s;
    TIFF* tif = TIFFClientOpen("page", "w", &s, sink_read, sink_write, sink_seek, sink_close, sink_size, sink_map,
                               sink_unmap);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, 0);  // one-dimensional
    if (TIFFWriteEncodedStrip(tif, 0, page.data(), static_cast<tmsize_t>(page.size())) < 0)
      state.SkipWithError("libtiff encode failed");
    TIFFClose(tif);
    bytes = static_cast<size_t>(s.size);
    benchmark::DoNotOptimize(s.size);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(page_ours)->Name("t4_page_1d/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(page_libtiff)->Name("t4_page_1d/libtiff")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return run_with_ratios(argc, argv, {{"t4_page_1d/ours", "t4_page_1d/libtiff"}}); }
