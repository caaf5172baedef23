// Text forms of times: a millisecond duration as seconds, a point and three
// digits (how durations are shown and stored, e.g. in call records), the
// table-cell form of a 64-bit time (16 hex digits, least significant byte
// first), and two log lines about the clock.
//
// Pure functions of their arguments; any thread may call them.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Subtracted by the media thread from its computed sleeps; nothing changes it.
extern int scheduler_precision_us;

str format_time_ms(uint64_t ms);       // 12034 -> "12.034"
uint64_t parse_time_ms(const str& text);  // "12.034" -> 12034; the part after the point counts ms
str time_to_hex(uint64_t t);           // 1 -> "0100000000000000"
uint64_t time_from_hex(const str& text);  // 0 unless the text decodes to exactly 8 bytes

void log_scheduler_precision();
void log_tick(uint64_t time);
