// Fax pages in one-dimensional T.4 coding: the code words of rows that show
// the rules, the end of the page, refused sizes, and pages that libtiff's
// fax2tiff decodes back to the same bitmap.
#include "pbx/fax_page_coder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pbx/t4_code_tables.h"
#include "tests/support/python_peer.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string eol = "000000000001";

std::string bits_of(const str& bytes) {
  std::string out;
  for (int32_t i = 0; i < bytes.length(); i++)
    for (int b = 7; b >= 0; b--) out.push_back((bytes.at(i) >> b) & 1 ? '1' : '0');
  return out;
}

std::string rtc_and_padding(size_t coded_bits) {
  std::string tail;
  for (int i = 0; i < 6; i++) tail += eol;
  while ((coded_bits + tail.size()) % 8 != 0) tail.push_back('0');
  return tail;
}

// A page of `height` rows of the given width with pixels set by f(x, y).
template <class F>
str page_of(int32_t width, int32_t height, F black) {
  const int32_t stride = (width + 7) / 8;
  std::string bytes(static_cast<size_t>(stride * height), '\0');
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++)
      if (black(x, y)) bytes[static_cast<size_t>(y * stride + x / 8)] |= static_cast<char>(0x80 >> (x % 8));
  return str(bytes.data(), static_cast<int32_t>(bytes.size()));
}

struct row_case {
  const char* name;
  int32_t width;
  str bitmap;
  std::string row_bits;  // the coded row after its EOL
};

TEST(fax_page_coder, RowsCodeAsT4Says) {
  const std::string w = t4_white_terminating_codes[0];
  const row_case cases[] = {
      {"all white 1728", 1728, str(), std::string(t4_white_makeup_codes[26]) + w},
      {"black first pixel", 8, page_of(8, 1, [](int x, int) { return x < 3; }),
       w + t4_black_terminating_codes[3] + t4_white_terminating_codes[5]},
      {"all black 64", 64, page_of(64, 1, [](int, int) { return true; }),
       w + t4_black_makeup_codes[0] + t4_black_terminating_codes[0]},
      {"white 130 then black 2", 132, page_of(132, 1, [](int x, int) { return x >= 130; }),
       std::string(t4_white_makeup_codes[1]) + t4_white_terminating_codes[2] + t4_black_terminating_codes[2]},
      {"widest white row", 2623, str(), std::string(t4_white_makeup_codes[39]) + t4_white_terminating_codes[63]},
      {"extended make-up for black", 1900, page_of(1900, 1, [](int x, int) { return x >= 10; }),
       std::string(t4_white_terminating_codes[10]) + t4_black_makeup_codes[28] + t4_black_terminating_codes[34]},
  };
  for (const row_case& c : cases) {
    fax_page_coder coder(c.bitmap, c.width, 1);
    const std::string got = bits_of(coder.encode());
    const std::string row = eol + c.row_bits;
    EXPECT_EQ(got, row + rtc_and_padding(row.size())) << c.name;
    EXPECT_EQ(coder.bit_count, 0) << c.name;
  }
}

TEST(fax_page_coder, ShortBitmapIsWhiteAndPageEndsWithSixEols) {
  // Three rows asked for, one given (black): the others code as white.
  fax_page_coder coder(page_of(16, 1, [](int, int) { return true; }), 16, 3);
  EXPECT_EQ(coder.bitmap.length(), 6);
  const std::string got = bits_of(coder.encode());
  const std::string white_row = eol + t4_white_terminating_codes[16] + "";
  const std::string black_row = eol + t4_white_terminating_codes[0] + t4_black_terminating_codes[16];
  const std::string rows = black_row + white_row + white_row;
  EXPECT_EQ(got, rows + rtc_and_padding(rows.size()));
  EXPECT_EQ(got.size() % 8, 0u);
  // An empty page is the return-to-control sequence alone: 72 bits, 9 bytes.
  EXPECT_EQ(bits_of(fax_page_coder(str(), 1728, 0).encode()), rtc_and_padding(0));
}

TEST(fax_page_coder, SizesBeyondTheCodesAreRefused) {
  for (int32_t width : {0, -8, 2624, 100000}) {
    fax_page_coder coder(str("\xff\xff"), width, 2);
    EXPECT_TRUE(coder.encode().empty()) << width;
  }
  EXPECT_TRUE(fax_page_coder(str(), 1728, -1).encode().empty());
  EXPECT_TRUE(fax_page_coder(str(), 2623, 2000000000).encode().empty());  // more than a page can hold
  EXPECT_FALSE(fax_page_coder(str(), 2623, 1).encode().empty());
}

// ---- fax2tiff ----

uint32_t le(const std::string& d, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; i--) v = (v << 8) | static_cast<unsigned char>(d[at + static_cast<size_t>(i)]);
  return v;
}

// The rows of an uncompressed single-strip little-endian TIFF, or "" when
// it is not one.
std::string tiff_rows(const std::string& d, uint32_t& rows) {
  if (d.size() < 8 || d.compare(0, 2, "II") != 0) return "";
  const size_t ifd = le(d, 4, 4);
  if (ifd + 2 > d.size()) return "";
  const uint32_t count = le(d, ifd, 2);
  uint32_t offset = 0, bytes = 0, compression = 0;
  for (uint32_t i = 0; i < count && ifd + 14 + 12 * i <= d.size(); i++) {
    const size_t e = ifd + 2 + 12 * i;
    const uint32_t tag = le(d, e, 2), type = le(d, e + 2, 2), n = le(d, e + 4, 4);
    const uint32_t value = type == 3 ? le(d, e + 8, 2) : le(d, e + 8, 4);
    if (n != 1) continue;
    if (tag == 257) rows = value;
    if (tag == 259) compression = value;
    if (tag == 273) offset = value;
    if (tag == 279) bytes = value;
  }
  if (compression != 1 || offset + bytes > d.size()) return "";
  return d.substr(offset, bytes);
}

TEST(fax_page_coder, Fax2tiffDecodesTheSameBitmap) {
  if (!python_peer::on_path("fax2tiff") || !python_peer::on_path("tiffcp")) GTEST_SKIP() << "libtiff-tools missing";
  temp_dir dir("fax_page_");
  struct page_case {
    int32_t width, height;
  };
  for (const page_case& c : {page_case{1728, 120}, page_case{2623, 30}, page_case{13, 20}}) {
    // Runs of every length from 2 up, black and white, random pixels and
    // some plain rows. (libtiff's decoder has room for at most `width` runs
    // a row, so a row of single black and white pixels from a black first
    // pixel, width + 1 runs, is left out.)
    uint32_t lcg = 7;
    const str page = page_of(c.width, c.height, [&](int x, int y) {
      if (y % 10 == 3) return false;
      if (y % 10 == 7) return true;
      const int period = 2 * (y * 37 % 2622 + 2);
      lcg = lcg * 1103515245u + 12345u;
      return (y % 4 == 1) ? ((lcg >> 16) & 1) != 0 : ((x + y) % period) < period / 2;
    });
    const str coded = fax_page_coder(page, c.width, c.height).encode();
    ASSERT_FALSE(coded.empty());
    const std::string g3 = dir.write("page.g3", std::string(coded.data(), static_cast<size_t>(coded.length())));
    const std::string fax = dir.file("fax.tif"), plain = dir.file("plain.tif");
    const std::string command = "timeout 30 fax2tiff -M -1 -m -X " + std::to_string(c.width) + " -o " + fax + " " +
                                g3 + " 2>/dev/null && timeout 30 tiffcp -c none " + fax + " " + plain;
    ASSERT_EQ(std::system(command.c_str()), 0) << c.width;
    std::ifstream in(plain, std::ios::binary);
    const std::string tiff((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint32_t rows = 0;
    const std::string decoded = tiff_rows(tiff, rows);
    const size_t size = static_cast<size_t>(page.length());
    ASSERT_GE(decoded.size(), size) << c.width;
    EXPECT_EQ(decoded.substr(0, size), std::string(page.data(), size)) << c.width;
    // fax2tiff reads the return-to-control EOLs as empty rows: white, at most five.
    EXPECT_LE(rows, static_cast<uint32_t>(c.height) + 5) << c.width;
    EXPECT_EQ(decoded.find_first_not_of('\0', size), std::string::npos) << c.width;
  }
}

}  // namespace
