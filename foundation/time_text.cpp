#include "foundation/time_text.h"

#include "foundation/encoding.h"
#include "foundation/log.h"

int scheduler_precision_us = 0;

namespace {

const char lower_hex[] = "0123456789abcdef";

}  // namespace

// Written by hand rather than through the formatter: call records and
// statistics print durations in bulk.
str format_time_ms(uint64_t ms) {
  uint32_t seconds = static_cast<uint32_t>(ms / 1000);
  uint32_t rest = static_cast<uint32_t>(ms % 1000);
  char buf[16];
  char* end = buf + sizeof buf;
  char* p = end;
  *--p = static_cast<char>('0' + rest % 10);
  *--p = static_cast<char>('0' + rest / 10 % 10);
  *--p = static_cast<char>('0' + rest / 100);
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + seconds % 10);
    seconds /= 10;
  } while (seconds);
  return str(p, static_cast<int32_t>(end - p));
}

uint64_t parse_time_ms(const str& text) {
  uint64_t seconds = text.field(0, '.').to_unsigned();
  uint64_t ms = text.field(1, '.').to_unsigned();
  return seconds * 1000 + ms;
}

str time_to_hex(uint64_t t) {
  char buf[16];
  for (int i = 0; i < 8; ++i, t >>= 8) {
    buf[2 * i] = lower_hex[(t >> 4) & 15];
    buf[2 * i + 1] = lower_hex[t & 15];
  }
  return str(buf, 16);
}

uint64_t time_from_hex(const str& text) {
  // Pairs of digits as the hex decoder reads them: a last odd digit is
  // ignored, and any bad pair spoils the whole value.
  if (text.length() / 2 != 8) return 0;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) {
    int high = hex_digit_value(text.at(2 * i));
    int low = hex_digit_value(text.at(2 * i + 1));
    if (high < 0 || low < 0) return 0;
    v = (v << 8) | static_cast<uint64_t>(high * 16 + low);
  }
  return v;
}

void log_scheduler_precision() {
  if (should_log(log_cat_general, 8))
    log_add_message_global(log_cat_general, 8, 0,
                           str::format("Scheduler precision is %d us", fmt_int(scheduler_precision_us)),
                           empty_str);
}

void log_tick(uint64_t time) {
  if (should_log(log_cat_general, 5))
    log_add_message_global(log_cat_general, 5, 0, str::format("tick: %s", fmt_str(time_to_hex(time))),
                           empty_str);
}
