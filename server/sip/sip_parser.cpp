// The SIP message parser: packet text into the members of a sip_message.
//
// Lenient by design: it never rejects a packet and reports nothing; what it
// cannot recognise lands in the generic header list or stays empty, and
// reception judges the result. One pass over the text; lines, words and
// values are substrings sharing the packet's buffer, and a header name is
// matched against a table of known names bucketed by length, so filing a
// header costs a few byte compares and no allocation beyond its list entry.
#include <cstring>
#include <utility>

#include "foundation/quoted.h"
#include "server/sip/sip_message.h"

namespace {

enum class header_kind : uint8_t {
  other, from, to, call_id, cseq, content_type, content_length, contact, expires, route,
  record_route, path, history_info, via, max_forwards
};

struct known_header {
  const char* name;
  header_kind kind;
};

// Every spelling the parser files into a member, compact forms included.
constexpr known_header known_headers[] = {
    {"From", header_kind::from},
    {"f", header_kind::from},
    {"To", header_kind::to},
    {"t", header_kind::to},
    {"Call-ID", header_kind::call_id},
    {"i", header_kind::call_id},
    {"CSeq", header_kind::cseq},
    {"Content-Type", header_kind::content_type},
    {"c", header_kind::content_type},
    {"Content-Length", header_kind::content_length},
    {"l", header_kind::content_length},
    {"Contact", header_kind::contact},
    {"m", header_kind::contact},
    {"Expires", header_kind::expires},
    {"Route", header_kind::route},
    {"Record-Route", header_kind::record_route},
    {"Path", header_kind::path},
    {"History-Info", header_kind::history_info},
    {"Via", header_kind::via},
    {"v", header_kind::via},
    {"Max-Forwards", header_kind::max_forwards},
};

constexpr int max_known_length = 16;

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Rows of the table by name length, so a name is compared only with the
// few known names of its own length.
struct header_index {
  uint8_t rows[max_known_length + 1][8];  // seven one-letter compact names
  uint8_t count[max_known_length + 1] = {};
  header_index() {
    for (uint8_t i = 0; i < sizeof(known_headers) / sizeof(known_headers[0]); i++) {
      size_t n = strlen(known_headers[i].name);
      rows[n][count[n]++] = i;
    }
  }
};
const header_index index_by_length;

header_kind lookup_header(const char* p, int32_t n) {
  if (n <= 0 || n > max_known_length) return header_kind::other;
  for (int r = 0; r < index_by_length.count[n]; r++) {
    const known_header& k = known_headers[index_by_length.rows[n][r]];
    int32_t i = 0;
    while (i < n && lower(p[i]) == lower(k.name[i])) i++;
    if (i == n) return k.kind;
  }
  return header_kind::other;
}

inline bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

str trimmed(const str& s, int32_t from, int32_t to) {
  const char* p = s.data();
  while (from < to && is_white(p[from])) from++;
  while (to > from && is_white(p[to - 1])) to--;
  return s.substr(from, to - from);
}

// Name-addr lists: cut at commas outside quoted strings and angle brackets;
// empty pieces are skipped.
void split_name_addrs(const str& value, std::vector<name_addr>& out) {
  const char* p = value.data();
  int32_t n = value.length(), start = 0;
  bool quoted = false, angle = false;
  for (int32_t i = 0; i <= n; i++) {
    if (i < n) {
      char c = p[i];
      if (quoted) {
        if (c == '\\') i++;
        else if (c == '"') quoted = false;
        continue;
      }
      if (c == '"') quoted = true;
      else if (c == '<') angle = true;
      else if (c == '>') angle = false;
      if (c != ',' || angle) continue;
    }
    str piece = trimmed(value, start, i < n ? i : n);
    if (!piece.empty()) out.emplace_back(std::move(piece));
    start = i + 1;
  }
}

// Via items: cut at commas outside quoted strings; the first empty item
// ends the list.
void split_via(const str& value, std::vector<str>& out) {
  const char* p = value.data();
  int32_t n = value.length(), start = 0;
  bool quoted = false;
  for (int32_t i = 0; i <= n; i++) {
    if (i < n) {
      char c = p[i];
      if (quoted) {
        if (c == '\\') i++;
        else if (c == '"') quoted = false;
        continue;
      }
      if (c == '"') quoted = true;
      if (c != ',') continue;
    }
    str piece = trimmed(value, start, i < n ? i : n);
    if (piece.empty()) return;
    out.push_back(std::move(piece));
    start = i + 1;
  }
}

// One line from `pos`: returns its end and moves `pos` past the terminator
// (CR LF, LF CR, LF or CR). Returns -1 at the end of the text.
int32_t next_line(const char* p, int32_t n, int32_t& pos) {
  if (pos >= n) return -1;
  int32_t i = pos;
  while (i < n && p[i] != '\r' && p[i] != '\n') i++;
  int32_t end = i;
  if (i < n) {
    char first = p[i++];
    if (i < n && (p[i] == '\r' || p[i] == '\n') && p[i] != first) i++;
  }
  pos = i;
  return end;
}

struct parse_state {
  int32_t content_length = 0;
  bool has_length = false;
};

void file_known(sip_message& m, header_kind kind, str name, str value,
                parse_state* state) {
  switch (kind) {
    case header_kind::from: m.from.set(value); break;
    case header_kind::to: m.to.set(value); break;
    case header_kind::call_id: m.call_id = std::move(value); break;
    case header_kind::cseq:
      m.cseq = value.field(0, ' ').to_unsigned();
      m.cseq_method = value.field(1, ' ');
      break;
    case header_kind::content_type: m.content_type = std::move(value); break;
    case header_kind::content_length:
      if (state) {
        state->content_length = value.to_int();
        state->has_length = true;
      }
      break;
    case header_kind::contact: split_name_addrs(value, m.contact); break;
    case header_kind::expires: m.expires = std::move(value); break;
    case header_kind::route: split_name_addrs(value, m.route); break;
    case header_kind::record_route: split_name_addrs(value, m.record_route); break;
    case header_kind::path: split_name_addrs(value, m.path); break;
    case header_kind::history_info: split_name_addrs(value, m.history_info); break;
    case header_kind::via: split_via(value, m.via); break;
    case header_kind::max_forwards: m.max_forwards = value.to_int(); break;
    case header_kind::other:
      if (!name.empty()) m.headers.push_back({std::move(name), std::move(value)});
      break;
  }
}

// Cuts the header line src[from, to) at its first run of colons (leading
// colons skipped). Works on positions so a header costs only the substrings
// it keeps.
void file_line(sip_message& m, const str& src, int32_t from, int32_t to, parse_state* state) {
  const char* p = src.data();
  int32_t i = from;
  while (i < to && p[i] == ':') i++;
  int32_t name_start = i;
  while (i < to && p[i] != ':') i++;
  int32_t name_end = i;
  while (i < to && p[i] == ':') i++;
  while (name_start < name_end && is_white(p[name_start])) name_start++;
  while (name_end > name_start && is_white(p[name_end - 1])) name_end--;
  if (name_end == name_start) return;
  header_kind kind = lookup_header(p + name_start, name_end - name_start);
  str name = kind == header_kind::other ? src.substr(name_start, name_end - name_start) : str();
  file_known(m, kind, name, trimmed(src, i, to), state);
}

void parse_start_line(sip_message& m, const str& line, int32_t n) {
  const char* p = line.data();
  int32_t i = 0;
  while (i < n && p[i] == ' ') i++;
  int32_t w1 = i;
  while (i < n && p[i] != ' ') i++;
  m.method = line.substr(w1, i - w1);
  int32_t after_first = i;
  while (i < n && p[i] == ' ') i++;
  int32_t w2 = i;
  while (i < n && p[i] != ' ') i++;
  str second = line.substr(w2, i - w2);
  if (m.method != sip_version) {
    m.is_request = true;
    m.status = 0;
    m.request_uri.set(second);
    return;
  }
  m.is_request = false;
  m.status = second.to_int();
  // The reason follows the code; here tabs separate words as blanks do.
  i = after_first;
  while (i < n && is_white(p[i])) i++;
  while (i < n && !is_white(p[i])) i++;
  m.reason = trimmed(line, i, n);
}

// Splits a multipart body at "--" and the boundary; a part keeps the CR LF
// before the next delimiter, and text after the last delimiter is no part.
std::vector<str> split_mime_parts(const str& body, const str& boundary) {
  std::vector<str> parts;
  str delimiter = str("--") + boundary;
  str rest = body;
  while (!rest.empty()) {
    int32_t at = rest.find(delimiter);
    if (at < 0) break;
    if (at > 0) parts.push_back(rest.left(at));
    rest = rest.substr_from(at + delimiter.length());
    if (rest.left(2).equals_cstring("--")) break;
    if (rest.left(2).equals_cstring("\r\n")) rest = rest.substr_from(2);
  }
  return parts;
}

// Part headers are matched ignoring case; a part without a header block is
// taken whole as its body with no content type.
void add_mime_part(sip_message& m, const str& part) {
  int32_t blank = part.find(str("\r\n\r\n"));
  str head = blank < 0 ? str() : part.left(blank);
  str text = blank < 0 ? part : part.substr_from(blank + 4);
  str type;
  const char* p = head.data();
  int32_t n = head.length(), pos = 0;
  while (true) {
    int32_t start = pos;
    int32_t end = next_line(p, n, pos);
    if (end < 0) break;
    str line = head.substr(start, end - start);
    int32_t colon = line.find_char(':');
    if (colon < 0) continue;
    if (trimmed(line, 0, colon).equals_nocase_cstring("Content-Type"))
      type = trimmed(line, colon + 1, line.length());
  }
  if (content_type_base(type).equals_cstring("application/sdp"))
    m.bodies.emplace_back(sdp(text));
  else
    m.bodies.emplace_back(text, type);
}

void parse_body(sip_message& m) {
  str base = content_type_base(m.content_type);
  int32_t slash = base.find_char('/');
  str top = slash < 0 ? base : base.left(slash).trim_set(white_space);
  if (top.equals_cstring("multipart")) {
    int32_t semi = m.content_type.find_char(';');
    str params = semi < 0 ? str() : m.content_type.substr_from(semi + 1).trim_set(white_space);
    str boundary = get_list_parameter(params, str("boundary"), ';');
    if (boundary.empty()) return;
    for (const str& part : split_mime_parts(m.body, boundary)) add_mime_part(m, part);
  } else if (base.equals_cstring("application/sdp")) {
    m.bodies.emplace_back(sdp(m.body));
  } else {
    m.bodies.emplace_back(m.body, m.content_type);
  }
}

}  // namespace

void sip_message::add_header_line(const str& line) {
  file_line(*this, line, 0, line.length(), nullptr);
}

void sip_message::parse(const str& packet_text) {
  text = packet_text;
  if (text.empty()) return;
  const char* p = text.data();
  int32_t n = text.length(), pos = 0;
  int32_t end = next_line(p, n, pos);
  parse_start_line(*this, text, end);
  parse_state state;
  // The pending header is a range of the text until a continuation line
  // forces a copy.
  int32_t pending_start = 0, pending_end = 0;
  str folded;
  bool is_folded = false;
  auto file_pending = [&]() {
    if (is_folded && !folded.empty())
      file_line(*this, folded, 0, folded.length(), &state);
    else if (pending_end > pending_start)
      file_line(*this, text, pending_start, pending_end, &state);
  };
  while (true) {
    int32_t start = pos;
    end = next_line(p, n, pos);
    if (end <= start) break;  // end of text or the empty line
    if (p[start] == ' ' || p[start] == '\t') {
      int32_t i = start;
      while (i < end && (p[i] == ' ' || p[i] == '\t')) i++;
      if (i == end) continue;
      if (!is_folded) folded = text.substr(pending_start, pending_end - pending_start);
      is_folded = true;
      folded.append_char(' ');
      folded.append_bytes(p + i, end - i);
      continue;
    }
    file_pending();
    pending_start = start;
    pending_end = end;
    is_folded = false;
  }
  file_pending();
  // A datagram carries exactly one message, so over UDP a body without
  // Content-Length is everything after the header block.
  int32_t rest = n - pos;
  int32_t length = state.content_length;
  if (!state.has_length && transport.value == 1) length = rest;
  if (length < 1) {
    bodies.clear();
    return;
  }
  body = text.substr(pos, length < rest ? length : rest);
  parse_body(*this);
}
