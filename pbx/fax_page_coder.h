// One black-and-white fax page coded in the one-dimensional modified
// Huffman coding of ITU-T T.4: each row an EOL and its alternating white
// and black runs (make-up and terminating codes), the page closed by six
// EOLs (return to control), bits filled from the most significant bit.
//
// A value used by one caller on its own thread; no shared state beyond the
// constant code tables.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct fax_page_coder {
  static constexpr int32_t max_width = 2623;  // the longest run the codes can say (2560 + 63)

  str bitmap;           // rows top to bottom, (width + 7) / 8 bytes each, MSB leftmost, a set bit black
  int32_t width = 0;    // pixels per row
  int32_t height = 0;   // rows
  uint8_t bit_buffer = 0;  // bits for the next byte, filled from the most significant bit
  int32_t bit_count = 0;   // bits in bit_buffer, 0 to 7
  str output;           // coded bytes

  // A bitmap shorter than the page is made up with white rows.
  fax_page_coder(const str& page, int32_t page_width, int32_t page_height);

  // The coded page; empty when the width is not 1 to 2623 pixels or the
  // height is negative or larger than a page can be held.
  str encode();
};
