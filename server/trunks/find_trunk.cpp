#include "server/trunks/find_trunk.h"

#include <cstring>

#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "server/trunks/trunk.h"
#include "server/trunks/trunk_lookup.h"

str (*trunk_global_number_hook)(const str& number, const str& plan, const str& country_code,
                                const str& area_code) = nullptr;

namespace {

const str line_ends(" \t\r\n");

template <class Make>
void find_log(int level, Make make_text) {
  if (should_log(log_cat_trunk, level)) log_add_message_global(log_cat_trunk, level, 0, make_text(), empty_str);
}

// What the scoring compares, worked out once per request.
struct request_view {
  str ruri_user, ruri_host, from_user, from_host, to_user;
  str address;        // source, 4 or 16 bytes
  int32_t port = 0;   // source port
  transport_type transport;
  str trusted_prefix;  // "udp:192.0.2.1:" as trusted entries begin for this source
  str address_text;    // 192.0.2.1 or [2001:db8::1]
  str endpoint_text;   // address_text:port
};

request_view view_of(const sip_message& request) {
  request_view v;
  uri ruri = request.request_uri;
  name_addr from = request.from;
  name_addr to = request.to;
  v.ruri_user = ruri.user_or_number();
  v.ruri_host = ruri.get_host();
  v.from_user = from.get_uri().user_or_number();
  v.from_host = from.get_uri().get_host();
  v.to_user = to.get_uri().user_or_number();
  v.address = request.source.address;
  v.port = request.source.port;
  v.transport = request.transport;
  const bool v6 = v.address.length() == 16;
  v.address_text = ip_adr_to_string(v.address, v6);
  v.endpoint_text = str::format("%s:%d", fmt_str(v.address_text), fmt_int(v.port));
  v.trusted_prefix = transport_type::name(v.transport) + str(":") + v.address_text + str(":");
  return v;
}

struct address_match {
  bool ip = false;
  bool ip_port = false;
};

address_match match_address(const trunk& t, const request_view& v) {
  address_match m;
  if (v.address.empty()) return m;
  if (t.aadr.empty()) {
    if (!transport_type::is_set(v.transport)) return m;
    const int32_t n = v.trusted_prefix.length();
    for (const str& entry : t.trusted) {
      if (entry.length() < n || std::memcmp(entry.data(), v.trusted_prefix.data(), static_cast<size_t>(n)) != 0)
        continue;
      // The host must end where the prefix does: "1.2.3.4:" is not "1.2.3.45:".
      int32_t port = 0;
      bool digits = true;
      for (int32_t i = n; i < entry.length() && digits; ++i) {
        const char c = entry.data()[i];
        digits = c >= '0' && c <= '9' && port < 100000;
        port = port * 10 + (c - '0');
      }
      if (!digits) continue;
      m.ip = true;
      if (port == v.port || port == 0) {
        m.ip_port = true;
        break;
      }
    }
    return m;
  }
  m.ip_port = t.inbound.count(v.endpoint_text) > 0;
  m.ip = m.ip_port || t.inbound.count(v.address_text) > 0 || address_in_network_set(t.inbound, v.address);
  return m;
}

// The request came from the trunk's learned flow or one of its addresses.
bool from_trunk_source(const trunk& t, const request_view& v) {
  if (transport_type::is_set(t.flow_transport) && !v.address.empty() && t.flow_address.address == v.address)
    return true;
  return match_address(t, v).ip;
}

str global_number(const trunk& t, const str& number) {
  if (!trunk_global_number_hook || (number.length() > 0 && number.data()[0] == '+')) return number;
  return trunk_global_number_hook(number, t.glob, t.country_code, t.area_code);
}

std::vector<str> split_keeping_empty(const str& text, char sep) {
  std::vector<str> parts;
  str rest = text;
  for (int32_t at = rest.find_char(sep); at >= 0; at = rest.find_char(sep)) {
    parts.push_back(rest.left(at));
    rest = rest.substr_from(at + 1);
  }
  parts.push_back(rest);
  return parts;
}

// The DID flag: the number is one of the trunk's, or any of the
// dial_extension pieces finds its prefix in its subject.
bool match_did(const trunk& t, const request_view& v, bool detail, str& global) {
  global = global_number(t, v.ruri_user);
  bool did = !t.alias_names.empty() && t.alias_names.count(global) > 0;
  if (detail)
    find_log(9, [&] {
      return str::format("Find trunk: Try expression %s for trunk %s", fmt_str(t.dial_extension), fmt_str(t.id));
    });
  if (t.dial_extension.length() == 0 || t.dial_extension.data()[0] != '!') return did;
  static const str tail("([0-9]+)$");
  for (const str& piece : split_to_vector(t.dial_extension, ' ')) {
    const std::vector<str> parts = split_keeping_empty(piece, '!');
    if (parts.size() < 4) continue;
    const str& pattern = parts[1];
    find_log(9, [&] { return str::format("Find trunk: Try %s for %s", fmt_str(pattern), fmt_str(t.id)); });
    const int32_t len = pattern.length();
    if (len <= 9 || pattern.right(tail.length()) != tail) continue;
    const str prefix = pattern.left(len - tail.length());
    const str flags = parts[3].to_lower();
    const str& subject = flags.contains_char('t') ? v.to_user : flags.contains_char('f') ? v.from_user : v.ruri_user;
    find_log(9, [&] { return str::format("Find trunk: Try %s for %s", fmt_str(prefix), fmt_str(t.id)); });
    if (subject.find(prefix) >= 0) did = true;
  }
  return did;
}

enum candidate_index { c_ip_did, c_ip_from, c_ip_user, c_ip_port_domain, c_ip_domain, c_ip_port, c_ip, c_domain, c_count };

const char* const candidate_messages[c_count] = {
    nullptr,
    "Identify trunk (IP address and from match) %s",
    "Identify trunk (IP address and user match) %s",
    "Identify trunk (IP address/port and domain match) %s",
    "Identify trunk (IP address and domain match) %s",
    "Identify trunk (IP address/port match) %s",
    "Identify trunk (IP address match) %s",
    "Identify trunk (domain name match) %s",
};

str by_connection(const sip_message& request) {
  if (request.trunk_key.empty()) return str();
  const trunk* t = find_trunk_by_id(request.trunk_key);
  if (!t) return str();
  trunk_log(log_cat_trunk, 9, t->domain,
            [&] { return str::format("Identify trunk by connection %s", fmt_str(t->id)); });
  return t->id;
}

str by_line(const trunk& t, const request_view& v) {
  if (t.dis) {
    trunk_log(log_cat_trunk, 8, t.domain, [&] { return str::format("Trunk %s is disabled.", fmt_str(t.id)); });
    return str();
  }
  // The line value travels in clear in every Contact the trunk registers,
  // so by itself it proves nothing: the request must also come from where
  // the trunk's carrier is.
  if (!from_trunk_source(t, v)) {
    trunk_log(log_cat_trunk, 8, t.domain, [&] {
      return str::format("Trunk %s: line match from foreign source %s ignored", fmt_str(t.id),
                         fmt_str(v.endpoint_text));
    });
    return str();
  }
  trunk_log(log_cat_trunk, 9, t.domain, [&] { return str::format("Identify trunk (line match) %s", fmt_str(t.id)); });
  return t.id;
}

}  // namespace

bool address_in_network_set(const std::set<str>& entries, const str& address) {
  const int32_t bytes = address.length();
  for (const str& entry : entries) {
    const int32_t slash = entry.find_char('/');
    if (slash < 0 || entry.substr_from(slash + 1).contains_char('/')) continue;
    const str host = entry.left(slash).trim_set(line_ends);
    const str prefix_text = entry.substr_from(slash + 1).trim_set(line_ends);
    if (host.empty() || !prefix_text.is_number()) continue;
    if (is_host_name(host)) continue;
    const str net = parse_ip_adr(host);
    if (net.length() != bytes) continue;
    const int64_t prefix = prefix_text.to_int64();
    if (prefix < 0 || prefix > 8 * static_cast<int64_t>(bytes)) continue;
    int64_t remaining = prefix;
    bool same = true;
    for (int32_t i = 0; i < bytes && same; ++i) {
      const uint8_t mask = remaining >= 8 ? 0xFF : static_cast<uint8_t>((0xFF00 >> remaining) & 0xFF);
      remaining = remaining >= 8 ? remaining - 8 : 0;
      same = ((static_cast<uint8_t>(address.at(i)) ^ static_cast<uint8_t>(net.at(i))) & mask) == 0;
    }
    if (same) return true;
  }
  return false;
}

str find_trunk(const sip_message& request, bool no_domain_only) {
  const str connection = by_connection(request);
  if (!connection.empty()) return connection;
  srv_run_mutex.must_own("find_trunk", 1);
  const request_view v = view_of(request);
  uri ruri = request.request_uri;
  const str line = ruri.get_parameter(str("line"));
  if (!line.empty()) {
    auto found = find_from_index(trunk_lines, line);
    if (found == trunk_table.end()) {
      find_log(8, [&] { return str::format("Trunk with line %s was not found on this system.", fmt_str(line)); });
      return str();
    }
    return by_line(found->second, v);
  }
  find_log(8, [&] {
    return str::format("Find trunk: Message RURI user %s, host %s", fmt_str(v.ruri_user), fmt_str(v.ruri_host));
  });
  const trunk* candidates[c_count] = {};
  str candidate_number;
  const bool detail = should_log(log_cat_trunk, 9);
  for (const auto& [id, t] : trunk_table) {
    if (t.dis || t.dir.equals_cstring("o")) continue;
    const bool user = !t.reg_account.empty() && t.reg_account == v.ruri_user;
    const bool from = !t.reg_account.empty() && !t.reg_registrar.empty() && v.from_user == t.reg_account &&
                      v.from_host == t.reg_registrar;
    // A trunk of the "localhost" domain matches any host, so that match
    // counts only together with an address match.
    bool domain = false, any_domain = false;
    for (const str& name : t.domain_names) {
      if (!v.ruri_host.empty() && name == v.ruri_host) {
        domain = true;
        break;
      }
      if (name.equals_cstring("localhost")) {
        any_domain = true;
        break;
      }
    }
    const address_match a = match_address(t, v);
    str global;
    const bool did = match_did(t, v, detail, global);
    if (detail) {
      if (user) find_log(9, [&] { return str::format("Find trunk: Trunk %s matches user", fmt_str(id)); });
      if (from) find_log(9, [&] { return str::format("Find trunk: Trunk %s matches from", fmt_str(id)); });
      if (domain || any_domain) find_log(9, [&] { return str::format("Find trunk: Trunk %s matches domain", fmt_str(id)); });
      if (a.ip) find_log(9, [&] { return str::format("Find trunk: Trunk %s matches IP", fmt_str(id)); });
      if (a.ip_port) find_log(9, [&] { return str::format("Find trunk: Trunk %s matches IP and port", fmt_str(id)); });
      if (did)
        find_log(9, [&] { return str::format("Find trunk: Trunk %s matches DID %s", fmt_str(id), fmt_str(global)); });
    }
    const bool some_domain = domain || any_domain;
    if (a.ip && from) candidates[c_ip_from] = &t;
    if (a.ip && user) candidates[c_ip_user] = &t;
    if (a.ip && did) {
      candidates[c_ip_did] = &t;
      candidate_number = global;
    }
    if (a.ip_port && some_domain) candidates[c_ip_port_domain] = &t;
    if (a.ip && some_domain) candidates[c_ip_domain] = &t;
    if (a.ip_port) candidates[c_ip_port] = &t;
    if (a.ip) candidates[c_ip] = &t;
    if (domain && t.outbound_proxy.empty() && t.aadr.empty()) candidates[c_domain] = &t;
  }
  for (int i = 0; i < c_count; ++i) {
    const trunk* t = candidates[i];
    if (!t || (i == c_domain && no_domain_only)) continue;
    find_log(8, [&] {
      const str shown = str::format("%s (%s)", fmt_str(t->name), fmt_str(t->id));
      if (i == c_ip_did)
        return str::format("Identify trunk (IP address and DID %s match) %s", fmt_str(candidate_number), fmt_str(shown));
      return str::format(candidate_messages[i], fmt_str(shown));
    });
    return t->id;
  }
  find_log(8, [&] {
    return str::format("Could not find a trunk (%d trunks)", fmt_int(static_cast<int32_t>(trunk_table.size())));
  });
  return str();
}
