#include "server/trunks/trunk_addresses.h"

#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "server/core/trunks.h"
#include "server/trunks/trunk.h"

namespace {

const str line_ends(" \t\r\n");

// 4 or 16 bytes for an address literal, else empty.
str literal_address(const str& text) {
  if (text.empty()) return str();
  if (is_host_name(text)) return str();
  const str address = parse_ip_adr(text);
  return address.length() == 4 || address.length() == 16 ? address : str();
}

void enter_inbound(const trunk& t, const str& entry, const str& comment) {
  const str first = entry.field(0, '/').trim_set(line_ends);
  if (first.empty()) return;
  const str address = literal_address(first);
  if (address.empty()) return;
  const bool has_prefix = entry.find_char('/') >= 0;
  const int32_t bits = has_prefix ? entry.field(1, '/').trim_set(line_ends).to_int()
                                  : static_cast<int32_t>(address.length()) * 8;
  for (int32_t list = 1; list <= 2; ++list) out_trusted_address(ip_endpoint(address, 0), bits, list, 0, comment);
  (void)t;
}

void enter_trusted(const str& entry, const str& comment) {
  const int32_t colon = entry.find_char(':');
  if (colon < 0) return;
  const str word = entry.left(colon);
  const str rest = entry.substr_from(colon + 1);
  const str address = literal_address(address_host(rest));
  if (address.empty()) return;
  const int32_t port = address_port(rest).to_int();
  const int32_t bits = static_cast<int32_t>(address.length()) * 8 + 16;
  const int32_t list = word.equals_cstring("udp") ? 1 : 2;
  out_trusted_address(ip_endpoint(address, port), bits, list, 0, comment);
}

}  // namespace

void add_to_trusted(const str& trunk_id, const transport_type& transport, const ip_endpoint& address) {
  srv_run_mutex.must_own("add_to_trusted", 1);
  trunk* t = find_trunk_by_id(trunk_id);
  if (t) t->trusted_found.insert(transport_endpoint_to_string(transport, address));
}

void add_to_inbound(const str& trunk_id, const str& text) {
  srv_run_mutex.must_own("add_to_inbound", 1);
  trunk* t = find_trunk_by_id(trunk_id);
  if (t) t->inbound_found.insert(text);
}

void finish_trusted_address(const str& trunk_id) {
  srv_run_mutex.must_own("finish_trusted_address", 1);
  trunk* t = find_trunk_by_id(trunk_id);
  if (!t) return;
  t->trusted = t->trusted_found;
  t->inbound = t->inbound_found;
  const bool registers = !t->reg_account.empty();
  const str comment = str::format("Trunk %s", fmt_str(t->name));
  for (const str& entry : t->inbound) enter_inbound(*t, entry, comment);
  for (const str& entry : t->trusted) enter_trusted(entry, comment);
  if (transport_type::is_set(t->flow_transport)) {
    t->flow_transport = transport_type();
    t->flow_address.clear();
    t->flow_connection = str();
  }
  const std::set<str>& reported = t->aadr.empty() ? t->trusted : t->inbound;
  out_trunk_status(t->id, str(), str(), str(), reported);
  str joined;
  for (const str& a : reported) {
    if (!joined.empty()) joined += str(" ");
    joined += a;
  }
  if (!joined.empty())
    trunk_log(log_cat_trunk, 8, t->domain, [&] {
      return str::format("Trunk %s (%s) is associated with the following addresses: %s", fmt_str(t->id),
                         fmt_str(t->name), fmt_str(joined));
    });
  if (registers) t->send_register_request();
}
