#include "server/transport/naptr_srv.h"

#include <algorithm>

#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/net_info.h"
#include "foundation/regex.h"
#include "foundation/str_util.h"
#include "foundation/uri.h"
#include "server/dns/dns_resolver.h"
#include "server/transport/destination_resolution.h"
#include "server/transport/pending_packet.h"

uint32_t (*srv_share_random)() = nullptr;

namespace {

void log_sip(int level, const str& text) {
  if (should_log(log_cat_sip, level)) log_add_message_global(log_cat_sip, level, 0, text, empty_str);
}

void take_step(pending_packet& p) {
  if (!p.resolve_queue.empty()) p.resolve_queue.pop_front();
}

callback_argument walk_on(const pending_packet_ref& ref) {
  return callback_argument(&route_pending_packet, ref);
}

// The shares need spread, not strength: a per-thread xorshift started once
// from the secure source, so ranking never waits on the operating system.
uint32_t draw_share_random() {
  if (srv_share_random) return srv_share_random() & 0x7FFF;
  thread_local uint32_t state = 0;
  if (state == 0) state = static_cast<uint32_t>(random_int()) | 1u;
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return (state >> 8) & 0x7FFF;
}

struct ranked_line {
  uint64_t key;  // first number above, second (or inverted share) below
  int32_t start;
  int32_t length;
};

// The decimal number at the front of p (up to end), saturated at 32 bits;
// 0 when no digit comes first. Moves p past it and the blanks after it.
uint32_t read_number(const char*& p, const char* end) {
  while (p < end && *p == ' ') ++p;
  uint64_t value = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    if (value < 0xFFFFFFFFull) value = value * 10 + static_cast<uint32_t>(*p - '0');
    ++p;
  }
  while (p < end && *p != ' ') ++p;  // the rest of a word that held more than digits
  return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// A stable insertion sort: answers hold a handful of records, where it
// beats the general sort and keeps answer order among equal ranks.
void rank(ranked_line* lines, size_t n) {
  if (n > 64) {
    std::stable_sort(lines, lines + n, [](const ranked_line& a, const ranked_line& b) { return a.key < b.key; });
    return;
  }
  for (size_t i = 1; i < n; i++) {
    ranked_line current = lines[i];
    size_t j = i;
    while (j > 0 && lines[j - 1].key > current.key) {
      lines[j] = lines[j - 1];
      --j;
    }
    lines[j] = current;
  }
}

// Up to max words of a line, separated by runs of blanks.
size_t split_words(const str& line, str* words, size_t max) {
  size_t count = 0;
  int32_t n = line.length();
  int32_t i = 0;
  while (count < max) {
    while (i < n && line.at(i) == ' ') ++i;
    if (i >= n) break;
    int32_t start = i;
    while (i < n && line.at(i) != ' ') ++i;
    words[count++] = line.substr(start, i - start);
  }
  return count;
}

struct naptr_services {
  bool sip = false;
  bool sips = false;
  bool d2u = false;
  bool d2t = false;
  bool e2u = false;  // E2U or E2T
};

// Tokens cut at runs of ":" and "+", upper-cased; the first empty token
// ends the reading.
naptr_services parse_services(const str& text) {
  naptr_services out;
  int32_t n = text.length();
  int32_t i = 0;
  while (i <= n) {
    int32_t start = i;
    while (i < n && text.at(i) != ':' && text.at(i) != '+') ++i;
    str token = text.substr(start, i - start).to_upper();
    if (token.empty()) break;
    if (token.equals_cstring("SIP")) out.sip = true;
    else if (token.equals_cstring("SIPS")) out.sips = true;
    else if (token.equals_cstring("D2U")) out.d2u = true;
    else if (token.equals_cstring("D2T")) out.d2t = true;
    else if (token.equals_cstring("E2U") || token.equals_cstring("E2T")) out.e2u = true;
    while (i < n && (text.at(i) == ':' || text.at(i) == '+')) ++i;
    if (i >= n) break;
  }
  return out;
}

bool printable_word(const str& text) {
  for (int32_t i = 0; i < text.length(); i++) {
    unsigned char c = static_cast<unsigned char>(text.at(i));
    if (c <= ' ' || c >= 0x7F) return false;
  }
  return true;
}

// What a regexp from the DNS makes of the number: the target, or empty for
// no match. False when the record must be skipped: the regexp passed its
// step budget or a length bound, or made a text that cannot stand as one
// word of a step.
bool apply_regexp(const str& regexp, const str& subject, str& target) {
  target.clear();
  if (subject.length() > naptr_subject_max_length) return false;
  bool too_costly = false;
  str out = regex_replace_within(subject, regexp, naptr_regexp_step_limit, too_costly);
  if (too_costly || out.length() > naptr_result_max_length || !printable_word(out)) return false;
  target = out;
  return true;
}

enum class naptr_row { none, udp, tcp, tls, enum_service };

naptr_row choose_row(bool enum_step, const naptr_services& s, const str& wanted) {
  bool any = wanted.empty();
  if (!enum_step) {
    if (s.sip && s.d2u && (any || wanted.equals_cstring("udp"))) return naptr_row::udp;
    if (s.sip && s.d2t && (any || wanted.equals_cstring("tcp"))) return naptr_row::tcp;
    if (s.sips && s.d2t && (any || wanted.equals_cstring("tls"))) return naptr_row::tls;
    return naptr_row::none;
  }
  return s.e2u ? naptr_row::enum_service : naptr_row::none;
}

void add_address_steps(std::vector<str>& list, const char* transport, const str& target, int port) {
  if (ipv6_enabled)
    list.push_back(str::format("aaaa %s %s %d", fmt_cstring(transport), fmt_str(target), fmt_int(port)));
  if (ipv4_enabled)
    list.push_back(str::format("a %s %s %d", fmt_cstring(transport), fmt_str(target), fmt_int(port)));
}

// The steps one NAPTR record adds to list.
// subject is what the regexps read: the number of the request URI as it
// was before any record rewrote it.
void naptr_record_steps(pending_packet& p, bool enum_step, const str& wanted, const str& subject,
                        const str& line, std::vector<str>& list, bool& rewritten) {
  str w[6];
  size_t count = split_words(line, w, 6);
  if (count < 5) return;  // not a NAPTR line
  str flags = w[2].equals_cstring("-") ? str() : w[2];
  str services = w[3].equals_cstring("-") ? str() : w[3];
  str regexp = w[4].equals_cstring("-") ? str() : w[4];
  str replacement = count > 5 ? w[5] : str();

  str target;
  if (!regexp.empty() && !apply_regexp(regexp, subject, target)) {
    log_sip(1, str::format("NAPTR: Regexp %s over its bounds, record skipped", fmt_str(regexp.left(80))));
    return;
  }
  if (target.empty()) target = replacement;
  if (target.empty()) return;

  naptr_row row = choose_row(enum_step, parse_services(services), wanted);
  if (row == naptr_row::none) return;
  naptr_flags f = parse_naptr_flags(flags);
  // Routing goes on with the URI that the best ENUM record makes of the
  // number. The request carries one URI, and a worse record's steps would
  // send it where that URI does not lead: later rewriting records are left.
  if (row == naptr_row::enum_service && f.u && rewritten) return;
  static const char* const transports[] = {"", "udp", "tcp", "tls", "udp"};
  const char* transport = transports[static_cast<int>(row)];
  int port = row == naptr_row::tls ? 5061 : 5060;
  if (f.s) {
    if (row == naptr_row::enum_service)
      list.push_back(str::format("srv ? %s", fmt_str(target)));  // leads nowhere: SRV takes no "?"
    else
      list.push_back(str::format("srv %s %s", fmt_cstring(transport), fmt_str(target)));
  }
  if (f.a) add_address_steps(list, transport, target, port);
  if (f.u) {
    if (row == naptr_row::enum_service) {
      rewritten = true;
      p.message.request_uri = uri(target);
      p.resolve_queue.clear();
    }
    list.push_back(str("url ") + target);
  }
  if (f.p) {
    if (row != naptr_row::enum_service) list.push_back(str("url ") + target);
    log_sip(1, str("P Flag on NAPTR record ignored"));
  }
  if (!f.s && !f.a && !f.u && !f.p) log_sip(1, str("NAPTR: No flag set"));
}

}  // namespace

std::vector<str> sort_dns_records(const str& answer, bool randomise) {
  ranked_line stack_lines[64];
  std::vector<ranked_line> heap_lines;
  ranked_line* lines = stack_lines;
  size_t n = 0;
  const char* base = answer.data();
  const char* end = base + answer.length();
  const char* p = base;
  while (p < end) {
    const char* start = p;
    while (p < end && *p != '\r' && *p != '\n') ++p;
    const char* line_end = p;
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
    if (line_end == start) break;
    const char* q = start;
    uint32_t first = read_number(q, line_end);
    uint32_t second = read_number(q, line_end);
    uint32_t low = second;
    if (randomise) {
      uint64_t share = (static_cast<uint64_t>(second) * draw_share_random() + 16384) / 32768;
      low = 0xFFFFFFFFu - static_cast<uint32_t>(share);  // larger share first
    }
    ranked_line r{(static_cast<uint64_t>(first) << 32) | low, static_cast<int32_t>(start - base),
                  static_cast<int32_t>(line_end - start)};
    if (n == 64 && heap_lines.empty()) heap_lines.assign(stack_lines, stack_lines + 64);
    if (n >= 64) {
      heap_lines.push_back(r);
      lines = heap_lines.data();
    } else {
      stack_lines[n] = r;
    }
    n++;
  }
  rank(lines, n);
  std::vector<str> out;
  out.reserve(n);
  for (size_t i = 0; i < n; i++) out.push_back(answer.substr(lines[i].start, lines[i].length));
  return out;
}

naptr_flags parse_naptr_flags(const str& flags) {
  naptr_flags f;
  for (int32_t i = 0; i < flags.length(); i++) {
    switch (flags.at(i)) {
      case 'S': case 's': f.s = true; break;
      case 'A': case 'a': f.a = true; break;
      case 'U': case 'u': f.u = true; break;
      case 'P': case 'p': f.p = true; break;
      default: break;
    }
  }
  return f;
}

bool resolve_naptr(const pending_packet_ref& ref, const str& step) {
  pending_packet& p = *ref.get();
  str w[3];
  split_words(step, w, 3);
  bool enum_step = w[0].equals_cstring("enum");
  uri name(w[1]);
  str host = global_resolver.canonical_name(name.get_host());
  str port_text = name.get_port();
  str wanted = enum_step ? str() : w[2];
  if (host.empty()) {  // nothing to ask: the resolver would never call back
    take_step(p);
    return false;
  }

  str answer;
  if (!global_resolver.cache_lookup(host, dns_type_naptr, answer, false)) {
    global_resolver.request_dns(host, dns_type_naptr, walk_on(ref));
    return true;
  }
  take_step(p);

  if (!answer.empty()) {
    std::vector<str> list;
    bool rewritten = false;
    str subject = p.message.request_uri.user_or_number();
    for (const str& line : sort_dns_records(answer, false))
      naptr_record_steps(p, enum_step, wanted, subject, line, list, rewritten);
    for (auto it = list.rbegin(); it != list.rend(); ++it) p.resolve_queue.push_front(*it);
    return false;
  }

  // No NAPTR records: the SRV names of RFC 3263, then the addresses.
  int port = port_text.to_int();
  bool tls = wanted.equals_cstring("tls");
  bool tcp = wanted.equals_cstring("tcp");
  if (port == 0) port = tls ? 5061 : 5060;
  str h = host.field(0, ' ');
  const char* transport = tls ? "tls" : tcp ? "tcp" : "udp";
  if (ipv4_enabled)
    p.resolve_queue.push_front(str::format("a %s %s %d", fmt_cstring(transport), fmt_str(h), fmt_int(port)));
  if (ipv6_enabled)
    p.resolve_queue.push_front(str::format("aaaa %s %s %d", fmt_cstring(transport), fmt_str(h), fmt_int(port)));
  if (wanted.empty() || wanted.equals_cstring("udp"))
    p.resolve_queue.push_front(str::format("srv udp _sip._udp.%s", fmt_str(h)));
  if (wanted.empty() || tcp) p.resolve_queue.push_front(str::format("srv tcp _sip._tcp.%s", fmt_str(h)));
  if (wanted.empty() || tls) {
    p.resolve_queue.push_front(str::format("srv tls _sips._tcp.%s", fmt_str(h)));
    p.resolve_queue.push_front(str::format("srv tls _sip._tls.%s", fmt_str(h)));
  }
  return false;
}

bool resolve_srv(const pending_packet_ref& ref, const str& step) {
  pending_packet& p = *ref.get();
  str w[3];
  split_words(step, w, 3);
  const str& transport = w[1];
  if (!transport.equals_cstring("udp") && !transport.equals_cstring("tcp") && !transport.equals_cstring("tls")) {
    log_sip(0, str::format("Unknown transport layer %s", fmt_str(transport)));
    take_step(p);
    return false;
  }
  str name = global_resolver.canonical_name(w[2]);
  if (name.empty()) {
    take_step(p);
    return false;
  }
  str answer;
  if (!global_resolver.cache_lookup(name, dns_type_srv, answer, false)) {
    global_resolver.request_dns(name, dns_type_srv, walk_on(ref));
    return true;
  }
  take_step(p);
  if (answer.empty()) return false;

  std::vector<str> list;
  bool discover = p.message.method == method_discover;
  for (const str& line : sort_dns_records(answer, true)) {
    str r[4];
    if (split_words(line, r, 4) < 4) continue;
    const str& target = r[2];
    const str& port = r[3];
    if (!is_host_name(target)) {
      list.push_back(str::format("%s %s %s", fmt_str(transport), fmt_str(target), fmt_str(port)));
      continue;
    }
    if (ipv4_enabled)
      list.push_back(str::format("a %s %s %s", fmt_str(transport), fmt_str(target), fmt_str(port)));
    if (ipv6_enabled)
      list.push_back(str::format("aaaa %s %s %s", fmt_str(transport), fmt_str(target), fmt_str(port)));
    // A trunk with many servers is discovered in full.
    if (discover && p.resolve_limit < 100) p.resolve_limit += 4;
  }
  for (auto it = list.rbegin(); it != list.rend(); ++it) p.resolve_queue.push_front(*it);
  return false;
}
