#include "server/sip/sip_log_filter.h"

#include "server/sip/sip_packet_log.h"

#include "foundation/ip_address.h"
#include "foundation/str_util.h"

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form data: "+" a blank, "%xx" its byte, "&" a line feed, "=" a colon.
str form_decode(const str& text) {
  str out;
  const char* p = text.data();
  int32_t n = text.length();
  for (int32_t i = 0; i < n; i++) {
    char c = p[i];
    if (c == '%' && i + 2 < n && hex_value(p[i + 1]) >= 0 && hex_value(p[i + 2]) >= 0) {
      c = static_cast<char>(hex_value(p[i + 1]) * 16 + hex_value(p[i + 2]));
      i += 2;
    } else if (c == '+') {
      c = ' ';
    } else if (c == '&') {
      c = '\n';
    } else if (c == '=') {
      c = ':';
    }
    out.append_bytes(&c, 1);
  }
  return out;
}

void add_addresses(std::set<str>& watch, const str& list) {
  for (const str& piece : split_to_vector(list.replace_all(str("\n"), str(" ")), ' ')) {
    if (piece.empty()) continue;
    str address = parse_ip_adr(piece);
    bool v4 = address.length() == 4 && is_dotted_quad(piece);
    if (v4 || address.length() == 16) watch.insert(address);
  }
}

}  // namespace

sip_log_filter parse_sip_log_filter(const str& text) {
  sip_log_filter filter;
  for (const str& word : split_to_vector(text, ' ')) {
    int32_t equals = word.find_char('=');
    if (word.empty() || equals < 0) continue;
    str name = word.left(equals);
    str value = word.substr_from(equals + 1);
    bool on = value.equals_cstring("true");
    if (name.equals_cstring("regs")) filter.regs = on;
    if (name.equals_cstring("subnot")) filter.subnot = on;
    if (name.equals_cstring("dialog")) filter.dialog = on;
    if (name.equals_cstring("other")) filter.other = on;
    if (name.equals_cstring("watchlist")) add_addresses(filter.watch, form_decode(value));
  }
  return filter;
}

bool sip_log_filter::matches(const str& cseq_method, const ip_endpoint& source, int32_t port) const {
  bool on = false;
  switch (sip_traffic_kind_of(cseq_method, port)) {
    case sip_traffic_register: on = regs; break;
    case sip_traffic_dialog: on = dialog; break;
    case sip_traffic_subscribe: on = subnot; break;
    case sip_traffic_other: on = other; break;
  }
  if (on) return true;
  return watch.count(source.address) != 0;
}
