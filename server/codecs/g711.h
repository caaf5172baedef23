// G.711 by table lookup: u-law compression of 14-bit values, the matching
// expansion, and the A-law <-> u-law byte translations (A-law is never
// expanded or compressed directly). Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/str.h"

extern const std::array<uint8_t, 16384> ulaw_compress_table;  // index: 14-bit value + 8192
extern const std::array<int16_t, 256> ulaw_expand_table;
extern const std::array<uint8_t, 256> alaw_to_ulaw_table;
extern const std::array<uint8_t, 256> ulaw_to_alaw_table;

inline uint8_t ulaw_of_sample(int16_t sample) { return ulaw_compress_table[static_cast<size_t>(sample / 4 + 8192)]; }

// Linear samples (2 bytes each, host order) <-> u-law bytes; an odd
// trailing byte of the samples is ignored.
str ulaw_decode(const str& bytes);
str ulaw_encode(const str& samples);
str alaw_to_ulaw(const str& bytes);
str ulaw_to_alaw(const str& bytes);
inline uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// A str of n bytes whose bytes the caller then writes.
char* str_fill(str& out, int32_t n);
