// The modified Huffman code words of ITU-T Recommendation T.4 (one-
// dimensional fax coding), each a text of "0" and "1" characters: the
// terminating codes for run lengths 0 to 63 of either colour, and the
// make-up codes for 64 to 1728 of either colour followed by the extended
// make-up codes 1792 to 2560 that both colours share (40 entries each).
//
// Constant data, readable from any thread.
#pragma once

constexpr int t4_terminating_count = 64;
constexpr int t4_makeup_count = 40;

extern const char* const t4_white_terminating_codes[t4_terminating_count];
extern const char* const t4_black_terminating_codes[t4_terminating_count];
extern const char* const t4_white_makeup_codes[t4_makeup_count];
extern const char* const t4_black_makeup_codes[t4_makeup_count];
