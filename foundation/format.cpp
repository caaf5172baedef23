// The formatter behind str::format, str::vformat and str::format_vector.
//
// Arguments are boxed into a per-thread stack of typed slots; a format call
// receives slot indexes only and gives its slots back when it ends. The text
// is built in a text_buffer on the stack and copied into the result once.

#include <cstdarg>
#include <cstring>

#include "foundation/escape.h"
#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "foundation/text_buffer.h"
#include "foundation/url_encode.h"

namespace {

thread_local format_slot format_slots[format_slot_total];
thread_local unsigned format_slot_count;

// Widths beyond this are cut to it: a script's "%99999999999d" must not ask
// for gigabytes of padding.
constexpr unsigned max_width = 65535;

const char hex_upper[] = "0123456789ABCDEF";

void release_slot(format_slot& slot) {
  switch (slot.kind) {
    case kind_str:
    case kind_list:
      delete slot.value.text;
      break;
    case kind_endpoint:
      delete slot.value.endpoint;
      break;
    default:
      break;
  }
  slot.kind = kind_int;
  slot.value.u64 = 0;
}

format_slot& box(uint32_t kind) {
  format_slot& slot = format_slots[alloc_format_slot()];
  // Only a slot handed out again after the stack overflowed still owns a copy.
  if (slot.kind != kind_int) release_slot(slot);
  slot.kind = kind;
  slot.value.u64 = 0;
  return slot;
}

int index_of(const format_slot& slot) { return static_cast<int>(&slot - format_slots); }

void put_signed(text_buffer& out, int64_t v) {
  out.append_decimal(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), v < 0);
}

// Whole bytes of a 32-bit value from the most significant non-zero byte; the
// lowest byte always.
void put_hex32(text_buffer& out, uint32_t v) {
  int bytes = 4;
  while (bytes > 1 && (v >> (8 * (bytes - 1))) == 0) --bytes;
  char* w = out.reserve_more(static_cast<size_t>(bytes) * 2);
  size_t k = 0;
  for (int b = bytes - 1; b >= 0; --b) {
    unsigned byte = (v >> (8 * b)) & 255;
    w[k++] = hex_upper[byte >> 4];
    w[k++] = hex_upper[byte & 15];
  }
  out.commit(k);
}

void put_hex_bytes(text_buffer& out, const str& bytes) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  int32_t n = bytes.length();
  char* w = out.reserve_more(static_cast<size_t>(n) * 2);
  for (int32_t i = 0; i < n; ++i) {
    w[2 * i] = hex_upper[p[i] >> 4];
    w[2 * i + 1] = hex_upper[p[i] & 15];
  }
  out.commit(static_cast<size_t>(n) * 2);
}

void put_bool(text_buffer& out, bool b) {
  if (b)
    out.append("true", 4);
  else
    out.append("false", 5);
}

// The text of d, x and X before padding.
void convert_numeric(char conversion, const format_slot& slot, text_buffer& out) {
  const auto& v = slot.value;
  if (conversion == 'd') {
    switch (slot.kind) {
      case kind_int:
      case kind_char:
        put_signed(out, v.i);
        break;
      case kind_unsigned:
        out.append_decimal(v.u);
        break;
      case kind_str:
        out.append(*v.text);
        break;
      case kind_int64:
        put_signed(out, v.i64);
        break;
      case kind_uint64:
        out.append_decimal(v.u64);
        break;
      default:
        break;
    }
    return;
  }
  switch (slot.kind) {
    case kind_int:
      put_hex32(out, static_cast<uint32_t>(v.i));
      break;
    case kind_unsigned:
      put_hex32(out, v.u);
      break;
    case kind_char: {
      unsigned byte = static_cast<unsigned>(v.i) & 255;
      out.push(hex_upper[byte >> 4]);
      out.push(hex_upper[byte & 15]);
      break;
    }
    case kind_str:
      put_hex_bytes(out, *v.text);
      break;
    default:
      break;
  }
}

void convert_padded(char conversion, unsigned width, bool zero_pad, const format_slot& slot,
                    text_buffer& out) {
  if (width == 0) {
    convert_numeric(conversion, slot, out);
    return;
  }
  text_buffer text;
  convert_numeric(conversion, slot, text);
  if (text.size() < width) out.fill(zero_pad ? '0' : ' ', width - text.size());
  out.append(text.data(), text.size());
}

// s, m, j and r: the same for numbers and bools, different for texts.
void convert_text(char conversion, const format_slot& slot, text_buffer& out) {
  const auto& v = slot.value;
  switch (slot.kind) {
    case kind_int:
      put_signed(out, v.i);
      return;
    case kind_unsigned:
      out.append_decimal(v.u);
      return;
    case kind_bool:
      put_bool(out, v.b);
      return;
    default:
      break;
  }
  switch (conversion) {
    case 's':
      switch (slot.kind) {
        case kind_char:
          out.push(static_cast<char>(v.i));
          break;
        case kind_str:
          out.append(*v.text);
          break;
        case kind_cstring:
          if (v.cstring) out.append_cstring(v.cstring);
          break;
        case kind_endpoint:
          out.append(v.endpoint->to_string());
          break;
        default:
          break;
      }
      break;
    case 'm':
      if (slot.kind == kind_str) xml_escape_append(*v.text, out);
      break;
    case 'j':
      if (slot.kind == kind_str) {
        out.push('"');
        json_escape_append(*v.text, out);
        out.push('"');
      } else if (slot.kind == kind_list) {
        out.push('[');
        out.append(*v.text);
        out.push(']');
      }
      break;
    case 'r':
      if (slot.kind == kind_str) url_encode_append(*v.text, out);
      break;
    default:
      break;
  }
}

void convert(char conversion, unsigned width, bool zero_pad, const format_slot& slot,
             text_buffer& out) {
  switch (conversion) {
    case 'd':
    case 'x':
    case 'X':
      convert_padded(conversion, width, zero_pad, slot, out);
      break;
    case 's':
    case 'm':
    case 'j':
    case 'r':
      convert_text(conversion, slot, out);
      break;
    default:  // u and anything else print nothing
      break;
  }
}

bool is_conversion_letter(char c) {
  switch (c) {
    case 'd':
    case 'u':
    case 's':
    case 'x':
    case 'X':
    case 'm':
    case 'j':
    case 'r':
      return true;
    default:
      return false;
  }
}

// The scan shared by both entry points. next_arg(int&) yields the next slot
// index, false when none is left. A "%" as the last byte is kept only when
// keep_last_percent is set.
template <typename next_arg_fn>
void scan(const char* p, const char* end, bool keep_last_percent, next_arg_fn next_arg,
          text_buffer& out) {
  while (p < end) {
    const char* percent = static_cast<const char*>(memchr(p, '%', static_cast<size_t>(end - p)));
    if (!percent) {
      out.append(p, static_cast<size_t>(end - p));
      return;
    }
    out.append(p, static_cast<size_t>(percent - p));
    p = percent + 1;
    if (p == end) {
      if (keep_last_percent) out.push('%');
      return;
    }
    char c = *p;
    bool zero_pad = c == '0';
    unsigned width = 0;
    while (c >= '0' && c <= '9') {
      width = width * 10 + static_cast<unsigned>(c - '0');
      if (width > max_width) width = max_width;
      if (++p == end) return;
      c = *p;
    }
    ++p;
    if (is_conversion_letter(c)) {
      int index;
      if (next_arg(index) && index >= 0 && index < static_cast<int>(format_slot_total))
        convert(c, width, zero_pad, format_slots[index], out);
    } else if (c == '%') {
      out.push('%');
    }
  }
}

}  // namespace

unsigned alloc_format_slot() {
  unsigned n = format_slot_count;
  format_slot_count = n + 1;
  if (n < format_slot_total) return n;
  // Every slot is taken (arguments were boxed and never formatted): reuse
  // the last one; boxing drops what it held.
  format_slot_count = format_slot_total - 1;
  return format_slot_total - 1;
}

unsigned format_slots_in_use() { return format_slot_count; }

const format_slot& get_format_slot(unsigned index) {
  return format_slots[index < format_slot_total ? index : format_slot_total - 1];
}

int fmt_int(int v) {
  format_slot& s = box(kind_int);
  s.value.i = v;
  return index_of(s);
}

int format_arg(unsigned v) {
  format_slot& s = box(kind_unsigned);
  s.value.u = v;
  return index_of(s);
}

int format_arg(unsigned char v) {
  format_slot& s = box(kind_char);
  s.value.i = v;
  return index_of(s);
}

int fmt_signed_char(signed char v) {
  format_slot& s = box(kind_char);
  s.value.i = v;
  return index_of(s);
}

int fmt_str(const str& v) {
  format_slot& s = box(kind_str);
  s.value.text = new str(v);
  return index_of(s);
}

int fmt_cstring(const char* v) {
  format_slot& s = box(kind_cstring);
  s.value.cstring = v;
  return index_of(s);
}

int fmt_bool(bool v) {
  format_slot& s = box(kind_bool);
  s.value.b = v;
  return index_of(s);
}

int fmt_int64(int64_t v) {
  format_slot& s = box(kind_int64);
  s.value.i64 = v;
  return index_of(s);
}

int fmt_uint64(uint64_t v) {
  format_slot& s = box(kind_uint64);
  s.value.u64 = v;
  return index_of(s);
}

int fmt_endpoint(const ip_endpoint& v) {
  format_slot& s = box(kind_endpoint);
  s.value.endpoint = new ip_endpoint(v);
  return index_of(s);
}

int fmt_list_text(const str& joined) {
  format_slot& s = box(kind_list);
  s.value.text = new str(joined);
  return index_of(s);
}

int fmt_list(const std::vector<str>& items) {
  if (items.size() == 1) return fmt_list_text(items[0]);
  text_buffer joined;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) joined.push(',');
    joined.append(items[i]);
  }
  return fmt_list_text(joined.to_str());
}

void format_conversion(char conversion, unsigned width, bool zero_pad, const format_slot& slot,
                       str& out) {
  text_buffer text;
  convert(conversion, width, zero_pad, slot, text);
  text.append_to(out);
}

str& str::vformat(str& out, const char* fmt, unsigned count, ...) {
  text_buffer text;
  if (fmt) {
    va_list args;
    va_start(args, count);
    unsigned taken = 0;
    auto next_arg = [&](int& index) {
      if (taken == count) return false;
      ++taken;
      index = va_arg(args, int);
      return true;
    };
    scan(fmt, fmt + strlen(fmt), false, next_arg, text);
    va_end(args);
  }
  for (unsigned i = 0; i < count && format_slot_count > 0; ++i)
    release_slot(format_slots[--format_slot_count]);
  out.clear();
  text.append_to(out);
  return out;
}

str str::format_vector(const str& fmt, const std::vector<int>& slots) {
  text_buffer text;
  size_t taken = 0;
  auto next_arg = [&](int& index) {
    if (taken == slots.size()) return false;
    index = slots[taken++];
    return true;
  };
  scan(fmt.data(), fmt.data() + fmt.length(), true, next_arg, text);
  for (int index : slots) {
    if (format_slot_count > 0) --format_slot_count;
    if (index >= 0 && index < static_cast<int>(format_slot_total)) release_slot(format_slots[index]);
  }
  return text.to_str();
}
