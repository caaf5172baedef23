// Lines and header fields of a str. A line ends with CR, LF, CR LF or LF CR;
// header lines may be folded (a blank or tab after CR LF continues the
// line). The scans work on raw bytes and build one str for the result.
#include <cstring>

#include "foundation/str.h"

namespace {

constexpr char cr = '\r';
constexpr char lf_byte = '\n';

// The line state machine from index i of d (buffer-relative indices, text
// ending at end). Returns the index of the byte that completed the count-th
// line, or end.
int32_t skip(const char* d, int32_t i, int32_t end, int32_t count, bool folding) {
  if (count <= 0) return i;
  enum : int { in_line, after_cr, after_lf, after_crlf, after_lfcr };
  int state = in_line;
  int32_t done = 0;
  for (; i < end; i++) {
    if (state == in_line) {
      // Inside a line only CR and LF matter: jump to the first of them with
      // the library's block search instead of a byte at a time.
      const void* at_cr = memchr(d + i, cr, static_cast<size_t>(end - i));
      const int32_t limit = at_cr ? static_cast<int32_t>(static_cast<const char*>(at_cr) - d) : end;
      const void* at_lf = memchr(d + i, lf_byte, static_cast<size_t>(limit - i));
      i = at_lf ? static_cast<int32_t>(static_cast<const char*>(at_lf) - d) : limit;
      if (i >= end) break;
    }
    const char c = d[i];
    switch (state) {
      case in_line:
        if (c == cr)
          state = after_cr;
        else if (c == lf_byte)
          state = after_lf;
        continue;
      case after_cr:
        if (c == cr) {
          done++;
        } else if (c == lf_byte) {
          state = after_crlf;
          continue;
        } else {
          done++;
          state = in_line;
        }
        break;
      case after_lf:
        if (c == cr) {
          state = after_lfcr;
          continue;
        }
        done++;
        if (c != lf_byte) state = in_line;
        break;
      case after_crlf:
        if (c == cr) {
          state = after_cr;
        } else if (c == lf_byte) {
          state = after_lf;
        } else if (folding && (c == ' ' || c == '\t')) {
          state = in_line;  // continuation of the same line
          continue;
        } else {
          state = in_line;
        }
        done++;
        break;
      default:  // after_lfcr
        if (c == cr)
          state = after_cr;
        else if (c == lf_byte)
          state = after_lf;
        else
          state = in_line;
        done++;
        break;
    }
    if (done == count) return i;
  }
  return end;
}

// Moves back over CR and LF bytes before i, not before from.
inline int32_t back_over_line_end(const char* d, int32_t from, int32_t i) {
  while (i > from && (d[i - 1] == cr || d[i - 1] == lf_byte)) i--;
  return i;
}

// Field 0 of d[from, to) by sep (a field also ends at CR or LF): sets
// [fs, fe) and returns false when the line holds only separators.
bool first_field(const char* d, int32_t from, int32_t to, char sep, int32_t& fs, int32_t& fe) {
  int32_t i = from;
  while (i < to && d[i] == sep) i++;
  if (i == to) return false;
  int32_t j = i;
  while (j < to && d[j] != sep && d[j] != cr && d[j] != lf_byte) j++;
  fs = i;
  fe = j;
  return true;
}

bool in_set(char c, const str& set) {
  return set.length() > 0 && memchr(set.data(), c, static_cast<size_t>(set.length())) != nullptr;
}

void trim(const char* d, int32_t& from, int32_t& to, const str& set) {
  if (set.empty()) return;
  while (from < to && in_set(d[from], set)) from++;
  while (to > from && in_set(d[to - 1], set)) to--;
}

bool same_nocase(const char* a, int32_t n, const str& b) {
  // Matches str::equals_nocase: an empty name matches only an empty text.
  return b.equals_nocase_bytes(a, n);
}

// Finds the header line of name or altname in d[begin, end): its range
// without line end, [ls, le). False when there is none.
bool find_header(const char* d, int32_t begin, int32_t end, const str& name, const str& altname,
                 char sep, const str& trimset, int32_t& ls, int32_t& le) {
  int32_t rest = begin;
  for (;;) {
    const int32_t next = skip(d, rest, end, 1, true);
    const int32_t line_stop = back_over_line_end(d, rest, next);
    int32_t fs = rest, fe = rest;
    if (!first_field(d, rest, line_stop, sep, fs, fe)) fs = fe = rest;
    trim(d, fs, fe, trimset);
    const int32_t n = fe - fs;
    if (same_nocase(d + fs, n, name) || (!altname.empty() && same_nocase(d + fs, n, altname))) {
      ls = rest;
      le = line_stop;
      return true;
    }
    if (next >= end) return false;
    rest = next;
  }
}

}  // namespace

int32_t str::skip_lines(int32_t count, bool folding) const {
  if (buffer == nullptr) return start;
  return skip(buffer->data(), start, end, count, folding);
}

int32_t str::line_end(int32_t n, bool folding) const {
  if (buffer == nullptr) return start;
  const int64_t count = static_cast<int64_t>(n) + 1;
  const int32_t i = skip(buffer->data(), start, end, count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count), folding);
  return back_over_line_end(buffer->data(), start, i);
}

str str::line(int32_t n) const {
  if (buffer == nullptr || n < 0) return str();
  const int32_t ls = skip_lines(n, false);
  if (ls >= end) return str();
  int32_t le = line_end(n, false);
  if (le < ls) le = ls;  // an empty line
  return part(ls - start, le - start);
}

str str::pop_line() {
  if (empty()) return str();
  const char* d = buffer->data();
  const int32_t next_line = skip(d, start, end, 1, false);
  if (next_line < end) {
    str first = part(0, back_over_line_end(d, start, next_line) - start);
    *this = substr_from(next_line - start);
    return first;
  }
  const int32_t stop = back_over_line_end(d, start, end);
  str whole = stop > start ? part(0, stop - start) : str();
  clear();
  return whole;
}

str str::header_line(const str& name, const str& altname, char sep, const str& trimset) const {
  if (empty()) return str();
  int32_t ls, le;
  if (!find_header(buffer->data(), start, end, name, altname, sep, trimset, ls, le)) return str();
  if (le <= ls) return str();
  return part(ls - start, le - start);
}

str str::header_line(const str& name, char sep, const str& trimset) const {
  return header_line(name, empty_str, sep, trimset);
}

str str::header_value(const str& name, const str& altname, char sep, const str& trimset) const {
  if (empty()) return str();
  const char* d = buffer->data();
  int32_t ls, le;
  if (!find_header(d, start, end, name, altname, sep, trimset, ls, le) || le <= ls) return str();
  int32_t fs, fe;
  if (!first_field(d, ls, le, sep, fs, fe) || fe >= le) return str();
  int32_t vs = fe + 1, ve = le;
  trim(d, vs, ve, trimset);
  if (vs >= ve) return str();
  return part(vs - start, ve - start);
}

str str::header_value(const str& name, char sep, const str& trimset) const {
  return header_value(name, empty_str, sep, trimset);
}

str str::set_header_value(const str& name, const str& altname, const str& value, char sep,
                          const str& spacer) const {
  const char* d = data();
  const int32_t len = length();
  int32_t rest = 0;  // relative to the text; also the bytes done
  const char* key = name.data();
  int32_t key_len = name.length();
  int32_t tail = len;  // where the kept remainder of the block starts
  bool add_line_end = false;
  for (;;) {
    const int32_t next = skip(d, rest, len, 1, true);
    const int32_t stop = back_over_line_end(d, rest, next);
    if (stop <= rest) {
      tail = rest;
      // A last line without a line end must not run into the new one.
      add_line_end = rest == len && len > 0 && d[len - 1] != '\r' && d[len - 1] != '\n';
      break;
    }
    int32_t fs, fe;
    if (first_field(d, rest, stop, sep, fs, fe)) {
      const int32_t n = fe - fs;
      if (name.equals_nocase_bytes(d + fs, n) ||
          (!altname.empty() && altname.equals_nocase_bytes(d + fs, n))) {
        key = d + fs;  // the name as the block writes it
        key_len = n;
        tail = next;
        break;
      }
    } else if (name.empty()) {
      key_len = 0;
      tail = next;
      break;
    }
    rest = next;
  }
  const int32_t head = rest;
  const int64_t total = static_cast<int64_t>(head) + (add_line_end ? 2 : 0) + key_len + 1 +
                        spacer.length() + value.length() + 2 + (len - tail);
  str out;
  out.writable(static_cast<int32_t>(total > INT32_MAX ? INT32_MAX : total));
  char* o = out.buffer->data() + out.start;
  auto put = [&o](const char* p, int32_t n) {
    if (n > 0) memcpy(o, p, static_cast<size_t>(n));
    o += n;
  };
  put(d, head);
  if (add_line_end) put("\r\n", 2);
  put(key, key_len);
  put(&sep, 1);
  put(spacer.data(), spacer.length());
  put(value.data(), value.length());
  put("\r\n", 2);
  put(d + tail, len - tail);
  return out;
}

str str::set_header_value(const str& name, const str& value, char sep, const str& spacer) const {
  return set_header_value(name, empty_str, value, sep, spacer);
}
