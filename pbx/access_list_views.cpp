#include "pbx/access_list_views.h"

#include <vector>

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/ip_address.h"
#include "server/access_list.h"
#include "server/blacklist.h"

namespace {

// The address bytes of a prefix in the family given (not guessed from its
// bit length: a manual /0 entry of either family has 0 bits).
str prefix_address(const ip_prefix& prefix, bool ipv6) {
  unsigned char bytes[16];
  for (int i = 0; i < 8; i++) {
    bytes[i] = static_cast<unsigned char>(prefix.high >> (56 - 8 * i));
    bytes[8 + i] = static_cast<unsigned char>(prefix.low >> (56 - 8 * i));
  }
  return str(bytes, ipv6 ? 16 : 4);
}

str address_text(const ip_prefix& prefix, bool ipv6) { return ip_adr_to_string(prefix_address(prefix, ipv6), true); }

struct manual_item {
  str adr;
  int32_t mask;
  bool enabled;
  int32_t id;
};

void add_item(str& out, const str& item) {
  if (out.length() > 1) out.append_char(',');
  out += item;
}

}  // namespace

str access_list_json() {
  str out("[");
  std::vector<manual_item> manual;
  {
    mutex_guard guard(access_list_mutex, "access_list_json");
    const struct {
      access_map* list;
      const char* format;
    } lists[] = {
        {&auto_sip_udp, "{\"adr\":%j,\"port\":%d,\"mask\":%d,\"type\":\"udp\",\"duration\":%d,\"enabled\":%j,\"comment\":%j}"},
        {&auto_sip_tcp, "{\"adr\":%j,\"port\":%d,\"mask\":%d,\"type\":\"tcp\",\"duration\":%d,\"enabled\":%j,\"comment\":%j}"},
        {&auto_http, "{\"adr\":%j,\"port\":%d,\"mask\":%d,\"type\":\"http\",\"duration\":%d,\"enabled\":%j,\"comment\":%j}"},
    };
    for (const auto& l : lists)
      for (auto& [prefix, entry] : *l.list)
        add_item(out, str::format(l.format, fmt_str(address_text(prefix, prefix.is_ipv6())), fmt_int(prefix.port),
                                  fmt_int(prefix.bits), fmt_int(entry.expiry.seconds_left()), fmt_bool(entry.enabled),
                                  fmt_str(entry.comment)));
    for (int t = 0; t < ipv4_manual_tables; t++)
      for (const auto& [prefix, entry] : ipv4_manual[t])
        manual.push_back({address_text(prefix, false), ipv4_manual_lengths[t], entry.enabled, entry.id});
    for (int t = 0; t < ipv6_manual_tables; t++)
      for (const auto& [prefix, entry] : ipv6_manual[t])
        manual.push_back({address_text(prefix, true), ipv6_manual_lengths[t], entry.enabled, entry.id});
  }
  for (const manual_item& m : manual)
    add_item(out, str::format("{\"adr\":%j,\"mask\":%d,\"type\":\"manual\",\"comment\":%j,\"enabled\":%j,\"id\":%d}",
                              fmt_str(m.adr), fmt_int(m.mask), fmt_str(accesslist.get(m.id, col_accesslist_comment)),
                              fmt_bool(m.enabled), fmt_int(m.id)));
  out.append_char(']');
  return out;
}

str access_counts_json() {
  str out("[");
  {
    mutex_guard guard(access_list_mutex, "access_counts_json");
    const struct {
      const std::map<str, int32_t>* counts;
      const char* format;
    } whites[] = {
        {&white_ports_sip_udp, "{\"type\":\"white\",\"transport\":\"udp\",\"adr\":%j,\"count\":%d}"},
        {&white_ports_sip_tcp, "{\"type\":\"white\",\"transport\":\"tcp\",\"adr\":%j,\"count\":%d}"},
        {&white_ports_http, "{\"type\":\"white\",\"transport\":\"http\",\"adr\":%j,\"count\":%d}"},
    };
    for (const auto& w : whites)
      for (const auto& [address, count] : *w.counts)
        add_item(out, str::format(w.format, fmt_str(ip_adr_to_string(address, true)), fmt_int(count)));
  }
  const struct {
    const std::map<str, connection_counter>* counters;
    const char* format;
  } accepts[] = {
      {&accept_sip_tcp, "{\"type\":\"accept\",\"transport\":\"tcp\",\"adr\":%j,\"count\":%d}"},
      {&accept_http, "{\"type\":\"accept\",\"transport\":\"http\",\"adr\":%j,\"count\":%d}"},
  };
  for (const auto& a : accepts)
    for (const auto& [address, counter] : *a.counters)
      add_item(out, str::format(a.format, fmt_str(ip_adr_to_string(address, true)),
                                fmt_int(static_cast<int32_t>(counter.count))));
  out.append_char(']');
  return out;
}

str access_statistics_json() {
  str out("{");
  auto member = [&](const str& text) {
    if (out.length() > 1) out.append_char(',');
    out += text;
  };
  auto count = [&](const char* name, size_t n) {
    if (n > 0) member(str::format("\"%s\":%d", fmt_cstring(name), fmt_int(static_cast<int32_t>(n))));
  };
  {
    mutex_guard guard(access_list_mutex, "access_statistics_json");
    count("auto_sip_udp", auto_sip_udp.size());
    count("auto_sip_tcp", auto_sip_tcp.size());
    count("auto_http", auto_http.size());
    count("white_ports_sip_udp", white_ports_sip_udp.size());
    count("white_ports_sip_tcp", white_ports_sip_tcp.size());
    count("white_ports_http", white_ports_http.size());
    count("accept_sip_tcp", accept_sip_tcp.size());
    count("accept_http", accept_http.size());
    for (int t = 0; t < ipv4_manual_tables; t++)
      if (!ipv4_manual[t].empty())
        member(str::format("\"ipv4_manual[%d]\":%d", fmt_int(t), fmt_int(static_cast<int32_t>(ipv4_manual[t].size()))));
    for (int t = 0; t < ipv6_manual_tables; t++)
      if (!ipv6_manual[t].empty())
        member(str::format("\"ipv6_manual[%d]\":%d", fmt_int(t), fmt_int(static_cast<int32_t>(ipv6_manual[t].size()))));
  }
  count("authentication_failures", authentication_failures.size());
  count("authentication_list", authentication_list.size());
  out.append_char('}');
  return out;
}

int32_t authentication_failures_count() { return static_cast<int32_t>(authentication_failures.size()); }
int32_t authentication_list_count() { return static_cast<int32_t>(authentication_list.size()); }
