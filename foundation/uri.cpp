// uri: lazy parsing, escaping writer and comparison of SIP, TEL and HTTP URIs.
#include "foundation/uri.h"

#include <cstring>
#include <string>

const char_class alphanum_chars("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
const char_class alpha_chars("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
const char_class digit_chars("0123456789");
const char_class hex_chars("0123456789abcdefABCDEF");
const char_class unreserved_chars(
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_.!~*'()");
const char_class user_chars(
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_.!~*'()&=+$,;?/");
const char_class password_chars(
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_.!~*'()&=+$,;?/");
const char_class param_chars(
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_.!~*'()[]/:&+$");
const char_class header_name_chars(
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_.!~*'()[]/?:+$");
const char_class header_chars(
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_.!~*'()[]/?:+$");
const char_class hostname_chars(
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-");
const char_class quoted_text_chars(
    "\t !#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~");

const str uri_placeholder_prefix("{x-pre-");

namespace {

constexpr char placeholder_prefix[] = "{x-pre-";
constexpr int32_t placeholder_prefix_length = 7;

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Length of the placeholder that starts at p[0] ("{x-pre-" up to and with
// the next "}"), or 0 when there is none there; its "{" is then escaped like
// any other. A placeholder holding a control byte is no placeholder: it
// would carry CR or LF into the header.
int32_t placeholder_length(const char* p, int32_t n) {
  if (n < placeholder_prefix_length || memcmp(p, placeholder_prefix, placeholder_prefix_length) != 0)
    return 0;
  for (int32_t i = placeholder_prefix_length; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '}') return i + 1;
    if (c < 32 || c == 127) return 0;
  }
  return 0;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Scans for the first ":" as the user part does: a "%" skips the two bytes
// after it. Returns the colon's index or -1; percent tells whether a "%" was met.
int32_t find_user_colon(const char* p, int32_t n, bool& percent) {
  percent = false;
  for (int32_t i = 0; i < n; ++i) {
    if (p[i] == '%') {
      percent = true;
      i += 2;
    } else if (p[i] == ':') {
      return i;
    }
  }
  return -1;
}

// is_number of the first ";"-field of p: the rules of str::field (leading
// separators skipped, the field ends at the separator, CR or LF) and of
// str::is_number, on raw bytes.
bool first_field_is_number(const char* p, int32_t n) {
  int32_t i = 0;
  while (i < n && p[i] == ';') ++i;
  int32_t e = i;
  while (e < n && p[e] != ';' && p[e] != '\r' && p[e] != '\n') ++e;
  int32_t j = i;
  while (j < e && (p[j] == ' ' || p[j] == '\t')) ++j;
  bool digits = false;
  bool first = true;
  for (; j < e && p[j] != ' ' && p[j] != '\t'; ++j, first = false) {
    if (is_digit(static_cast<unsigned char>(p[j]))) {
      digits = true;
    } else if (!(first && p[j] == '-')) {
      return false;
    }
  }
  if (!digits) return false;
  for (; j < e; ++j)
    if (p[j] != ' ' && p[j] != '\t') return false;
  return true;
}

bool has_percent(const str& s) { return s.find_char('%') >= 0; }

bool all_letters(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!is_letter(static_cast<unsigned char>(p[i]))) return false;
  return true;
}

void escape_byte_at(std::string& out, size_t at) {
  static const char hex_digits[] = "0123456789ABCDEF";
  unsigned char b = static_cast<unsigned char>(out[at]);
  const char escaped[3] = {'%', hex_digits[b >> 4], hex_digits[b & 15]};
  out.replace(at, 1, escaped, 3);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Without a user part the reader takes the host from after the first "@"
// only when an "@" leads, and trims the blanks the text begins with.
bool needs_empty_user(const str& host) {
  return host.find_char('@') >= 0 || is_blank(static_cast<char>(host.at(0)));
}

// Whether "host" written with no port and no user part would read back
// otherwise: after a scheme, a host that is a number (up to its first ";")
// reads as the port of a host named like the scheme; trailing blanks with
// nothing after them are trimmed away.
bool host_reads_as_port(const str& host, bool after_scheme, bool more_follows) {
  if (!more_follows && is_blank(static_cast<char>(host.at(host.length() - 1)))) return true;
  return after_scheme && first_field_is_number(host.data(), host.length());
}

// Appends the escaped bytes of text to out.
void escape_into(const str& text, const char_class& members, std::string& out) {
  static const char hex_digits[] = "0123456789ABCDEF";
  const char* p = text.data();
  int32_t n = text.length();
  for (int32_t i = 0; i < n;) {
    char c = p[i];
    if (c == '{') {
      int32_t k = placeholder_length(p + i, n - i);
      if (k > 0) {
        out.append(p + i, k);
        i += k;
        continue;
      }
    }
    if (members.contains(c)) {
      out.push_back(c);
    } else {
      unsigned char b = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(hex_digits[b >> 4]);
      out.push_back(hex_digits[b & 15]);
    }
    ++i;
  }
}

void append_str(std::string& out, const str& s) { out.append(s.data(), s.length()); }

bool name_is_one_of(const str& name, const char* const* names) {
  for (; *names; ++names)
    if (name.equals_nocase_cstring(*names)) return true;
  return false;
}

// Rule of comparison for the parameters of a, looked up in b.
bool parameters_agree(const uri_param_list& a, const uri_param_list& b) {
  static const char* const significant[] = {"user", "ttl", "method", "maddr", nullptr};
  for (const uri_param& p : a) {
    const uri_param* q = b.find_nocase(p.name);
    if (q) {
      if (q->value != p.value) return false;
    } else if (name_is_one_of(p.name, significant)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- lists

uri_param_list::uri_param_list(const uri_param_list& other) {
  for (const uri_param& p : other) append(p.name, p.value);
}

uri_param_list& uri_param_list::operator=(const uri_param_list& other) {
  if (this == &other) return *this;
  clear();
  for (const uri_param& p : other) append(p.name, p.value);
  return *this;
}

uri_param& uri_param_list::append(const str& name, const str& value) {
  node* n = new node{uri_param{name, value}, nullptr, tail_};
  if (tail_)
    tail_->next = n;
  else
    head_ = n;
  tail_ = n;
  ++count_;
  return n->param;
}

void uri_param_list::remove(node* n) {
  if (!n) return;
  if (n->prev)
    n->prev->next = n->next;
  else
    head_ = n->next;
  if (n->next)
    n->next->prev = n->prev;
  else
    tail_ = n->prev;
  --count_;
  delete n;
}

void uri_param_list::clear() {
  node* n = head_;
  while (n) {
    node* next = n->next;
    delete n;
    n = next;
  }
  head_ = tail_ = nullptr;
  count_ = 0;
}

uri_param* uri_param_list::find_nocase(const str& name) const {
  for (node* n = head_; n; n = n->next)
    if (n->param.name.equals_nocase(name)) return &n->param;
  return nullptr;
}

// ---------------------------------------------------------------- helpers

unsigned char hex_pair_value(char a, char b) {
  return static_cast<unsigned char>(hex_value(a) * 16 + hex_value(b));
}

void uri_unescape(str& text) {
  int32_t first = text.find_char('%');
  if (first < 0) return;
  int32_t n = text.length();
  std::string out;
  out.reserve(n);
  const char* p = text.data();
  out.append(p, first);
  for (int32_t i = first; i < n; ++i) {
    if (p[i] == '%' && i + 2 < n) {
      out.push_back(static_cast<char>(hex_pair_value(p[i + 1], p[i + 2])));
      i += 2;
    } else {
      out.push_back(p[i]);
    }
  }
  text = str(out.data(), static_cast<int32_t>(out.size()));
}

str uri_escape(const str& text, const char_class& members) {
  const char* p = text.data();
  int32_t n = text.length();
  int32_t i = 0;
  for (; i < n; ++i) {
    char c = p[i];
    if (c == '{') {
      int32_t k = placeholder_length(p + i, n - i);
      if (k > 0) {
        i += k - 1;
        continue;
      }
    }
    if (!members.contains(c)) break;
  }
  if (i == n) return text;
  std::string out;
  out.reserve(n + 16);
  escape_into(text, members, out);
  return str(out.data(), static_cast<int32_t>(out.size()));
}

str strip_line_breaks(const str& text) {
  const char* p = text.data();
  int32_t n = text.length();
  if (!memchr(p, '\r', n) && !memchr(p, '\n', n)) return text;
  std::string out;
  out.reserve(n);
  for (int32_t i = 0; i < n; ++i)
    if (p[i] != '\r' && p[i] != '\n') out.push_back(p[i]);
  return str(out.data(), static_cast<int32_t>(out.size()));
}

// ---------------------------------------------------------------- uri

uri::uri() : needs_parse(false), changed(true) {}

uri::uri(const str& t) : text(t), needs_parse(true), changed(false) {}

uri uri::uri_from_fields(const str& scheme_value, const str& user_value, const str& host_value,
                         const str& port_value) {
  uri u;
  u.needs_parse = false;
  u.set_scheme(scheme_value);
  u.set_user(user_value);
  u.set_host(host_value);
  u.set_port(port_value);
  return u;
}

uri& uri::set(const str& t) {
  text = t;
  needs_parse = true;
  changed = false;
  return *this;
}

void uri::clear() {
  text.clear();
  scheme.clear();
  user.clear();
  password.clear();
  host.clear();
  port.clear();
  parameters.clear();
  headers.clear();
  needs_parse = false;
  changed = false;
}

void uri::parse() {
  needs_parse = false;
  str t = text.trim_set(white_space);
  clear();
  text = t;

  const char* p = t.data();
  int32_t n = t.length();

  // User info up to the first "@" anywhere.
  int32_t at = -1;
  if (const void* a = memchr(p, '@', n)) at = static_cast<int32_t>(static_cast<const char*>(a) - p);
  int32_t r = 0;  // start of the rest R in t
  if (at > 0) {
    r = at + 1;
    int32_t u = 0;
    int32_t letters = 0;
    while (letters < at && is_letter(static_cast<unsigned char>(p[letters]))) ++letters;
    if (letters < at && p[letters] == ':') {
      scheme = t.substr(0, letters);
      u = letters + 1;
    }
    if (u < at) {
      bool user_percent = false;
      int32_t colon = find_user_colon(p + u, at - u, user_percent);
      if (colon >= 0) {
        user = t.substr(u, colon);
        password = t.substr(u + colon + 1, at - u - colon - 1);
        if (has_percent(password)) uri_unescape(password);
      } else {
        user = t.substr(u, at - u);
      }
      if (user_percent) uri_unescape(user);
    }
  } else {
    // No user part: the scheme is sought in R, unless what follows the
    // colon is a port number (host:5060).
    if (at == 0) r = 1;
    int32_t letters = r;
    while (letters < n && is_letter(static_cast<unsigned char>(p[letters]))) ++letters;
    if (letters < n && p[letters] == ':' &&
        !first_field_is_number(p + letters + 1, n - letters - 1)) {
      scheme = t.substr(r, letters - r);
      r = letters + 1;
    }
  }

  // Host: outside brackets the first ";", "?" or ":" ends it.
  int32_t i = r;
  bool in_brackets = false;
  for (; i < n; ++i) {
    char c = p[i];
    if (c == '[') {
      in_brackets = true;
    } else if (c == ']') {
      in_brackets = false;
    } else if (!in_brackets && (c == ';' || c == '?' || c == ':')) {
      break;
    }
  }
  host = t.substr(r, i - r);

  if (i < n && p[i] == ':') {
    int32_t d = ++i;
    while (i < n && is_digit(static_cast<unsigned char>(p[i]))) ++i;
    port = t.substr(d, i - d);
  }

  while (i < n && p[i] == ';') {
    ++i;
    int32_t name_start = i;
    while (i < n && p[i] != '=' && p[i] != ';' && p[i] != '?') ++i;
    str name = t.substr(name_start, i - name_start);
    str value;
    if (i < n && p[i] == '=') {
      int32_t value_start = ++i;
      while (i < n && p[i] != ';' && p[i] != '?') ++i;
      value = t.substr(value_start, i - value_start);
    }
    if (name.empty()) continue;
    if (has_percent(name)) uri_unescape(name);
    if (has_percent(value)) uri_unescape(value);
    parameters.append(name, value);
  }

  if (i < n && p[i] == '?') {
    ++i;
    while (i < n) {
      int32_t name_start = i;
      while (i < n && p[i] != '=' && p[i] != '&') ++i;
      str name = t.substr(name_start, i - name_start);
      str value;
      if (i < n && p[i] == '=') {
        int32_t value_start = ++i;
        while (i < n && p[i] != '&') ++i;
        value = t.substr(value_start, i - value_start);
        if (i < n) ++i;  // the "&"
      } else if (i < n) {
        ++i;  // the "&": empty value
      }
      if (name.empty()) continue;
      if (has_percent(name)) uri_unescape(name);
      if (has_percent(value)) uri_unescape(value);
      headers.append(name, value);
    }
  }
  // Whatever is left is dropped.
}

str uri::get_scheme() {
  parse_if_needed();
  return scheme;
}

str uri::user_or_number() {
  parse_if_needed();
  return scheme.equals_cstring("tel") ? host : user;
}

str uri::get_password() {
  parse_if_needed();
  return password;
}

str uri::get_host() {
  parse_if_needed();
  return host.to_lower();
}

str uri::get_port() {
  parse_if_needed();
  return port;
}

str uri::host_port() {
  parse_if_needed();
  if (port.empty()) return host.to_lower();
  return str::format("%s:%s", fmt_str(host.to_lower()), fmt_str(port));
}

bool uri::has_parameter(const str& name) {
  parse_if_needed();
  return parameters.find_nocase(name) != nullptr;
}

str uri::get_parameter(const str& name) {
  parse_if_needed();
  const uri_param* p = parameters.find_nocase(name);
  return p ? p->value : str();
}

str uri::get_header(const str& name) {
  parse_if_needed();
  const uri_param* p = headers.find_nocase(name);
  return p ? p->value : str();
}

int32_t uri::parameter_count() {
  parse_if_needed();
  return parameters.count();
}

str uri::to_string() {
  if (!changed) {
    // Text from outside may carry line breaks; they must not reach a header.
    str safe = strip_line_breaks(text);
    if (safe.length() != text.length()) text = safe;
    return text;
  }
  changed = false;
  std::string out;
  out.reserve(64);
  if (!scheme.empty()) {
    append_str(out, scheme);
    out.push_back(':');
  }
  // Line breaks never leave here, so the host is judged as it will be written.
  str written_host = strip_line_breaks(host);
  if (!user.empty()) {
    size_t user_at = out.size();
    escape_into(user, user_chars, out);
    if (!password.empty()) {
      // Letters and a colon at the front of the user part read as a scheme:
      // an escaped first letter keeps them a user.
      if (scheme.empty() && all_letters(out.data() + user_at, out.size() - user_at))
        escape_byte_at(out, user_at);
      out.push_back(':');
      escape_into(password, user_chars, out);
    }
    out.push_back('@');
  }
  // Only without a user part does the reader look for a scheme after the host.
  bool scheme_sought = user.empty() && !scheme.empty();
  if (user.empty() && !written_host.empty() && needs_empty_user(written_host)) {
    out.push_back('@');
    scheme_sought = false;
  }
  if (!written_host.empty()) {
    append_str(out, written_host);
    if (!port.empty()) {
      out.push_back(':');
      append_str(out, port);
      // Without a user part, letters and a colon read as a scheme unless a
      // number follows up to the first ";": one ends the port before headers.
      if (user.empty() && scheme.empty() && parameters.empty() && !headers.empty() &&
          all_letters(written_host.data(), static_cast<size_t>(written_host.length())))
        out.push_back(';');
    } else if (host_reads_as_port(written_host, scheme_sought,
                                  !parameters.empty() || !headers.empty())) {
      // An empty port keeps the host from reading as the port of a host
      // named like the scheme, or its trailing blanks from being trimmed.
      out.push_back(':');
    }
    for (const uri_param& p : parameters) {
      out.push_back(';');
      escape_into(p.name, param_chars, out);
      if (!p.value.empty()) {
        out.push_back('=');
        escape_into(p.value, param_chars, out);
      }
    }
    bool first = true;
    for (const uri_param& h : headers) {
      out.push_back(first ? '?' : '&');
      first = false;
      escape_into(h.name, header_chars, out);
      if (!h.value.empty()) {
        out.push_back('=');
        escape_into(h.value, header_chars, out);
      }
    }
  }
  // Scheme, host and port are written as they stand: a setter may have put
  // line breaks there.
  std::string::size_type w = 0;
  for (char c : out)
    if (c != '\r' && c != '\n') out[w++] = c;
  out.resize(w);
  text = str(out.data(), static_cast<int32_t>(out.size()));
  return text;
}

bool uri::operator==(uri& other) {
  parse_if_needed();
  other.parse_if_needed();
  if (scheme != other.scheme) return false;
  if (user_or_number() != other.user_or_number()) return false;
  if (password != other.password) return false;
  if (get_host() != other.get_host()) return false;
  if (port != other.port) return false;
  if (!parameters_agree(parameters, other.parameters)) return false;
  if (!parameters_agree(other.parameters, parameters)) return false;
  if (headers.count() != other.headers.count()) return false;
  for (const uri_param& h : headers) {
    const uri_param* o = other.headers.find_nocase(h.name);
    str value = o ? o->value : str();
    if (value != h.value) return false;
  }
  return true;
}

void uri::set_scheme(const str& value) {
  parse_if_needed();
  scheme = value;
  changed = true;
}

void uri::set_user(const str& value) {
  parse_if_needed();
  user = value;
  changed = true;
}

void uri::set_host(const str& value) {
  parse_if_needed();
  host = value;
  changed = true;
}

void uri::set_port(const str& value) {
  parse_if_needed();
  port = value;
  changed = true;
}

void uri::set_parameter(const str& name, const str& value) {
  parse_if_needed();
  if (uri_param* p = parameters.find_nocase(name))
    p->value = value;
  else
    parameters.append(name, value);
  changed = true;
}

void uri::set_header(const str& name, const str& value) {
  parse_if_needed();
  if (uri_param* p = headers.find_nocase(name))
    p->value = value;
  else
    headers.append(name, value);
  changed = true;
}

void uri::clear_headers() {
  parse_if_needed();
  headers.clear();
  changed = true;
}
