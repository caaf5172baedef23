#include "foundation/str_util.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/encoding.h"
#include "foundation/file_util.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/text_constants.h"

namespace {

const char id_alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char upper_hex[] = "0123456789ABCDEF";

// Fills `to` from the kernel's secure random source. There is no safe
// fallback for key material, so a host without one stops the process.
void fill_random(void* to, size_t n) {
  char* p = static_cast<char*>(to);
  while (n > 0) {
    ssize_t r = getrandom(p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno == ENOSYS) break;
    if (r <= 0) {
      fprintf(stderr, "getrandom failed (errno %d)\n", errno);
      abort();
    }
    p += r;
    n -= static_cast<size_t>(r);
  }
  if (n == 0) return;
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  while (fd >= 0 && n > 0) {
    ssize_t r = read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    p += r;
    n -= static_cast<size_t>(r);
  }
  if (fd >= 0) close(fd);
  if (n > 0) {
    fprintf(stderr, "No secure random source available\n");
    abort();
  }
}

int32_t random_31_bits() {
  uint32_t v;
  random_fill(&v, sizeof v);
  return static_cast<int32_t>(v & 0x7FFFFFFF);
}

// Calls f(piece) for each non-empty piece of text between runs of `sep`.
template <typename F>
void for_each_piece(const str& text, char sep, F f) {
  const int32_t n = text.length();
  int32_t i = 0;
  while (i < n) {
    while (i < n && text.at(i) == static_cast<unsigned char>(sep)) ++i;
    if (i >= n) break;
    int32_t j = i;
    while (j < n && text.at(j) != static_cast<unsigned char>(sep)) ++j;
    if (!f(i, j - i)) return;
    i = j;
  }
}

bool piece_equals(const str& text, int32_t from, int32_t len, const str& word) {
  if (len != word.length()) return false;
  for (int32_t k = 0; k < len; ++k)
    if (text.at(from + k) != word.at(k)) return false;
  return true;
}

template <typename Container>
str join_skipping_leading_empty(const Container& items, char sep) {
  int32_t total = 0;
  for (const str& s : items) total += s.length() + 1;
  str out;
  out.reserve(total);
  for (const str& s : items) {
    if (!out.empty()) out.append_char(sep);
    out += s;
  }
  return out;
}

// Start positions of the non-overlapping occurrences of a non-empty `delim`.
std::vector<int32_t> occurrences(const str& text, const str& delim) {
  std::vector<int32_t> at;
  const int32_t n = text.length();
  const int32_t m = delim.length();
  const char* t = text.data();
  const char* d = delim.data();
  for (int32_t i = 0; i <= n - m;) {
    if (t[i] == d[0] && memcmp(t + i, d, m) == 0) {
      at.push_back(i);
      i += m;
    } else {
      ++i;
    }
  }
  return at;
}

str blanks(int n) { return n > 0 ? str::str_repeat(' ', n) : str(); }

// Index of the first blank of the text, or its length.
int32_t first_blank(const str& line) {
  int32_t k = line.find_char(' ');
  return k < 0 ? line.length() : k;
}

void warn_unbreakable(const str& line) {
  if (should_log(log_cat_general, 9))
    log_add_message_global(log_cat_general, 9, 0,
                           str::format("Warning: Line break for %s was not possible", fmt_str(line)),
                           empty_str);
}

// The prefix length of a network entry: -1 for text that is not a number;
// negative and huge values come out large (out of range) instead of
// wrapping around into a short prefix.
int32_t network_prefix(const str& text) {
  if (!text.is_number()) return -1;
  int32_t i = 0;
  while (text.at(i) == ' ' || text.at(i) == '\t') ++i;
  if (text.at(i) == '-') return 1000;
  int32_t v = 0;
  for (; text.at(i) >= '0' && text.at(i) <= '9'; ++i) {
    v = v * 10 + (text.at(i) - '0');
    if (v > 1000) v = 1000;
  }
  return v;
}

str network_mask(int32_t bits, int32_t bytes) {
  str mask;
  mask.writable(bytes);
  char* m = mask.writable_data();
  for (int32_t i = 0; i < bytes; ++i, bits -= 8)
    m[i] = static_cast<char>(bits >= 8 ? 255 : bits > 0 ? (0xFF00 >> bits) & 255 : 0);
  return mask;
}

bool entry_matches(const str& address, const str& entry) {
  str network_text = entry.field(0, '/');
  str prefix_text = entry.field(1, '/');
  str network = parse_ip_adr(network_text);
  int32_t prefix = 0;
  if (!prefix_text.empty()) {
    prefix = network_prefix(prefix_text);
    if (prefix < 0) {
      // Reading it as 0 would admit every address of the family.
      if (should_log(log_cat_general, 1))
        log_add_message_global(
            log_cat_general, 1, 0,
            str::format("Network %s has a prefix that is not a number; entry ignored", fmt_str(entry)),
            empty_str);
      return false;
    }
  }
  if (network.length() == address.length() && !prefix_text.empty() && prefix >= 0 &&
      prefix <= 8 * address.length()) {
    str mask = network_mask(prefix, address.length());
    return (address & mask) == (network & mask);
  }
  if (entry == host_localhost) return address == ipv4_loopback;
  return network == address;
}

}  // namespace

void (*random_fill)(void* to, size_t n) = fill_random;

str join_vector(const std::vector<str>& items, char sep) {
  if (items.empty()) return str();
  if (items.size() == 1) return items[0];
  int32_t total = 0;
  for (const str& s : items) total += s.length() + 1;
  str out;
  out.reserve(total);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out.append_char(sep);
    out += items[i];
  }
  return out;
}

str join_vector_str(const std::vector<str>& items, const str& sep) {
  if (items.empty()) return str();
  if (items.size() == 1) return items[0];
  int32_t total = 0;
  for (const str& s : items) total += s.length() + sep.length();
  str out;
  out.reserve(total);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

std::vector<str> split_to_vector(const str& text, char sep) {
  std::vector<str> out;
  for_each_piece(text, sep, [&](int32_t from, int32_t len) {
    out.push_back(text.substr(from, len));
    return true;
  });
  return out;
}

std::set<str> split_to_set(const str& text, char sep) {
  std::set<str> out;
  for_each_piece(text, sep, [&](int32_t from, int32_t len) {
    out.insert(text.substr(from, len));
    return true;
  });
  return out;
}

std::vector<str> split_to_vector_str(const str& text, const str& delim) {
  std::vector<str> out;
  if (delim.empty()) {
    out.reserve(text.length());
    for (int32_t i = 0; i < text.length(); ++i) out.push_back(text.substr(i, 1));
    return out;
  }
  std::vector<int32_t> at = occurrences(text, delim);
  out.reserve(at.size() + 1);
  int32_t from = 0;
  for (int32_t k : at) {
    out.push_back(text.substr(from, k - from));
    from = k + delim.length();
  }
  out.push_back(text.substr_from(from));
  return out;
}

str join_set(const std::set<str>& items, char sep) { return join_skipping_leading_empty(items, sep); }

str join_set_space(const std::set<str>& items) { return join_set(items, ' '); }

str join_list(const std::list<str>& items, char sep) { return join_skipping_leading_empty(items, sep); }

str join_list_space(const std::list<str>& items) { return join_list(items, ' '); }

bool list_contains_word(const str& list, const str& word, char sep) {
  bool found = false;
  for_each_piece(list, sep, [&](int32_t from, int32_t len) {
    found = piece_equals(list, from, len, word);
    return !found;
  });
  return found;
}

bool word_in_list(const str& word, const str& list) {
  return list.empty() || list_contains_word(list, word, ' ');
}

str hostport_host(const str& text) {
  int32_t start = 0;
  bool bracket = false;
  for (int32_t i = 0; i < text.length(); ++i) {
    unsigned char c = text.at(i);
    if (c == '[') {
      start = i + 1;
      bracket = true;
    } else if (c == ']') {
      return text.substr(start, i - start).trim_set(white_space);
    } else if (c == ':' && !bracket) {
      return text.left(i).trim_set(white_space);
    }
  }
  return text;
}

str hostport_port(const str& text) {
  bool inside = false;
  for (int32_t i = 0; i < text.length(); ++i) {
    unsigned char c = text.at(i);
    if (c == '[') inside = true;
    else if (c == ']') inside = false;
    else if (c == ':' && !inside) return text.substr_from(i + 1).trim_set(white_space);
  }
  return str();
}

uint32_t hex_to_uint(const str& text) {
  uint32_t v = 0;
  for (int32_t i = 0; i < text.length(); ++i) {
    int d = hex_digit_value(text.at(i));
    if (d < 0) return 0;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return v;
}

str uint_to_hex_text(uint32_t value, int width) {
  char buf[16 + 8];
  int n = 16;
  for (int i = 0; i < n; ++i) buf[i] = '0';
  char digits[8];
  int d = 0;
  do {
    digits[d++] = upper_hex[value & 15];
    value >>= 4;
  } while (value);
  for (int i = d - 1; i >= 0; --i) buf[n++] = digits[i];
  if (width <= 0) return str(buf + 16, d);
  if (width > n) width = n;
  return str(buf + n - width, width);
}

str uint64_to_bytes_be(uint64_t value, int digits) {
  int n = digits / 2;
  if (n <= 0) return str();
  str out;
  out.writable(n);
  char* p = out.writable_data();
  for (int i = n - 1; i >= 0; --i) *p++ = i < 8 ? static_cast<char>((value >> (8 * i)) & 255) : 0;
  return out;
}

int32_t ms_text_to_seconds(const str& text) {
  // Wrapping addition, as 32-bit arithmetic does on the platform.
  int32_t v = static_cast<int32_t>(static_cast<uint32_t>(text.to_int()) + 500u);
  return v / 1000;
}

str increment_decimal_text(const str& text) {
  str out = text;
  for (int32_t i = out.length() - 1; i >= 0; --i) {
    unsigned char c = out.at(i);
    if (c < '0' || c > '9') return text;
    if (c != '9') {
      out.set_at(i, static_cast<char>(c + 1));
      return out;
    }
    out.set_at(i, '0');
  }
  return str("1") + out;
}

int32_t random_int() { return random_31_bits(); }

str random_id(int n) {
  if (n <= 0) return str();
  str out;
  out.writable(n);
  char* p = out.writable_data();
  // Draws at or above the largest multiple of 36 are thrown away, so every
  // character is equally likely (these ids serve as passwords too).
  constexpr uint16_t limit = 65536 / 36 * 36;
  uint16_t pool[64];
  while (n > 0) {
    int k = n < 64 ? n : 64;
    random_fill(pool, sizeof pool[0] * k);
    for (int i = 0; i < k; ++i) {
      if (pool[i] >= limit) continue;
      *p++ = id_alphabet[pool[i] % 36];
      --n;
    }
  }
  return out;
}

str random_bytes(int n) {
  if (n <= 0) return str();
  str out;
  out.writable(n);
  random_fill(out.writable_data(), static_cast<size_t>(n));
  return out;
}

uint32_t random_range(uint32_t low, uint32_t high) {
  if (high <= low) return low;
  uint32_t v[3];
  random_fill(v, sizeof v);
  uint32_t r = (v[0] << 30) + ((v[1] & 0x7FFF) << 15) + (v[2] & 0x7FFF);
  return low + r % (high - low);
}

str generate_call_id() {
  static const char digits[] = "0123456789abcdef";
  unsigned char bytes[8];
  random_fill(bytes, sizeof bytes);
  char text[16];
  for (int i = 0; i < 8; ++i) {
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 15];
  }
  str id(text, 16);
  id.append_cstring("@pbx");
  return id;
}

str wrap_lines(const str& text, int width) {
  str out;
  out.reserve(text.length() + text.length() / 16 + 2);
  str rest = text;
  while (!rest.empty()) {
    str line = rest.pop_line();
    int32_t indent = 0;
    while (line.at(indent) == ' ') ++indent;
    int32_t hanging = indent;
    unsigned char mark = line.at(indent);
    if ((mark == '-' || mark == 'o') && line.at(indent + 1) == ' ') hanging += 2;
    line = line.substr_from(indent);
    if (line.empty()) {
      out += crlf;
      continue;
    }
    bool first = true;
    while (!line.empty()) {
      int32_t shift = first ? indent : hanging;
      first = false;
      out += blanks(shift);
      int32_t room = width - shift;
      int32_t pos = room;
      if (room <= 0) {
        pos = 0;
      } else if (line.length() <= room) {
        pos = line.length();
      } else if (line.at(room) != ' ') {
        while (pos > 0 && line.at(pos) != ' ') --pos;
      }
      if (pos <= 0) {
        warn_unbreakable(line);
        pos = first_blank(line);
      }
      out += line.left(pos).trim_set(white_space);
      out += crlf;
      line = line.substr_from(pos).trim_set(white_space);
    }
  }
  return out;
}

str fold_lines(const str& text, int width) {
  if (width < 3) width = 3;
  str out;
  out.reserve(text.length() + (text.length() / (width - 2) + 1) * 4);
  str rest = text;
  while (!rest.empty()) {
    if (rest.length() < width) {
      out += rest;
      break;
    }
    int32_t k = width - 1;
    while (k >= 2 && rest.at(k) != ' ') --k;
    if (k >= 2) {
      out += rest.left(k);
      out += crlf;
      rest = blank + rest.substr_from(k);
    } else {
      out += rest.left(width);
      out += crlf;
      rest = str("  ") + rest.substr_from(width);
    }
  }
  return out;
}

str html_element_content(const str& text, const str& name) {
  str lower = text.to_lower();
  int32_t open = lower.find(str("<") + name);
  int32_t close = lower.find(str("</") + name + str(">"));
  if (open < 0 || close < 0) return str();
  int32_t gt = lower.substr_from(open).find_char('>');
  if (gt < 0) return str();
  int32_t from = open + gt + 1;
  if (close <= from) return str();
  return lower.substr(from, close - from);
}

bool address_in_networks(const str& address, const str& list) {
  bool found = false;
  for_each_piece(list, ' ', [&](int32_t from, int32_t len) {
    found = entry_matches(address, list.substr(from, len).to_lower());
    return !found;
  });
  return found;
}

str arp_mac_of_address(const str& address) {
  if (address.length() != 4) return str();
  // Linux keeps the table as text: "IP address  HW type  Flags  HW address  Mask  Device".
  str table = read_file(str("/proc/net/arp"), true);
  str wanted = ip_adr_to_string(address);
  str rest = table;
  rest.pop_line();  // column titles
  while (!rest.empty()) {
    str line = rest.pop_line();
    if (line.field(0, ' ') != wanted) continue;
    str mac = line.field(3, ' ');
    if (hex_to_uint(line.field(2, ' ').substr_from(2)) == 0) continue;  // incomplete entry
    str digits = mac.replace_all(str(":"), str()).to_upper();
    if (digits.length() != 12 || digits.equals_cstring("000000000000")) continue;
    return digits;
  }
  return str();
}
