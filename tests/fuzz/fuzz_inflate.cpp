// The inflater on arbitrary bytes, three ways: as a whole zlib stream
// through zlib_deflate; as a raw stream cut into pieces of a size taken from
// the input, which must give what one call gives; and as data to compress
// and inflate again, which must come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "crypto/deflate.h"
#include "crypto/inflate.h"
#include "foundation/str.h"

namespace {

constexpr uint64_t limit = 1 << 20;

str join(const std::vector<str>& pieces) {
  str all;
  for (const str& p : pieces) all += p;
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const str input(data, static_cast<int32_t>(size));

  std::vector<str> pieces;
  const inflate_status framed = zlib_deflate(input, pieces, limit);
  if (framed == inflate_running || static_cast<uint64_t>(join(pieces).length()) > limit) abort();

  inflate_stream whole(limit);
  whole.reset_raw();
  const str once = whole.inflate(input);
  inflate_stream cut(limit);
  cut.reset_raw();
  const size_t step = size ? data[0] % 61 + 1 : 1;
  str in_pieces;
  for (size_t at = 0; at < size; at += step)
    in_pieces +=
        cut.inflate(str(data + at, static_cast<int32_t>(size - at < step ? size - at : step)));
  if (!whole.failed() && !cut.failed() && (whole.status() != cut.status() || !(once == in_pieces)))
    abort();

  pieces.clear();
  if (zlib_deflate(zlib_compress(input), pieces, size) != inflate_finished && size > 0) abort();
  if (!(join(pieces) == input)) abort();
  return 0;
}
