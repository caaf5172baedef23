#include "server/transport/destination_resolution.h"

#include <cctype>

#include "foundation/clock.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "foundation/net_info.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "foundation/uri.h"
#include "server/dns/dns_resolver.h"
#include "server/transport/pending_packet.h"
#include "server/transport/naptr_srv.h"
#include "server/transport/pending_packet.h"
#include "server/transport/transport_send.h"
#include "server/transport/response_routing.h"
#include "server/trunks/trunk_addresses.h"

namespace {

constexpr int first_retransmit_ms = 500;

void log_sip(int level, const str& text) {
  if (should_log(log_cat_sip, level)) log_add_message_global(log_cat_sip, level, 0, text, empty_str);
}

str word(const str& step, int n) { return step.field(n, ' '); }

void take_step(pending_packet& p) {
  if (!p.resolve_queue.empty()) p.resolve_queue.pop_front();
}

bool known_transport(const str& t) { return t == str("udp") || t == str("tcp") || t == str("tls"); }

bool is_bracketed(const str& host) {
  return host.length() >= 3 && host.at(0) == '[' && host.at(host.length() - 1) == ']';
}

callback_argument walk_on(const pending_packet_ref& ref) {
  return callback_argument(&route_pending_packet, ref);
}

bool send_step(const pending_packet_ref& ref, const str& step, uint32_t transport) {
  pending_packet& p = *ref.get();
  take_step(p);
  str text = word(step, 1);
  str address = is_host_name(text) ? str() : parse_ip_adr(text);
  int32_t port = word(step, 2).to_int();
  if ((address.length() != 4 && address.length() != 16) || port <= 0 || port > 65535) {
    log_sip(1, str::format("Resolve %d: no usable address in %s", fmt_int(p.packet_number), fmt_str(step)));
    return false;
  }
  p.transport.value = transport;
  p.address = ip_endpoint(address, port);
  bool udp = transport == 1;
  if (udp && p.message.secure_transport) return false;  // never in the clear
  if (p.message.method == method_discover) {
    add_to_trusted(p.message.trunk_key, p.transport, p.address);
    return false;
  }
  send_a_packet(ref);
  if (udp && p.retransmit) {
    p.backoff = 1;
    p.retransmit_timer.callback(sip_timer_queue, ms_to_ns(first_retransmit_ms * p.backoff),
                                callback_argument(&resend_packet, ref));
  } else {
    p.retransmit_timer.clear();
  }
  return true;
}

bool address_step(const pending_packet_ref& ref, const str& step, bool ipv6) {
  pending_packet& p = *ref.get();
  str transport = word(step, 1);
  if (!known_transport(transport)) {
    log_sip(0, str::format("Unknown transport layer %s", fmt_str(transport)));
    take_step(p);
    return false;
  }
  str host = word(step, 2);
  if (ipv6 ? is_ipv4_text(host) : is_ipv6_text(host)) {
    take_step(p);
    return false;
  }
  str port = word(step, 3);
  if (port.empty()) port = str("5060");
  dns_type type = ipv6 ? dns_type_aaaa : dns_type_a;
  str answer;
  if (is_bracketed(host) || !is_host_name(host)) {
    answer = host;
  } else {
    host = global_resolver.canonical_name(host);
    if (!global_resolver.cache_lookup(host, type, answer, false)) {
      global_resolver.request_dns(host, type, walk_on(ref));
      return true;
    }
  }
  take_step(p);
  if (answer.empty()) return false;
  // AAAA answers come in brackets and are taken whole.
  str first = answer.at(0) == '[' ? answer : answer.field(0, ' ');
  if (!is_host_name(first))
    p.resolve_queue.push_front(str::format("%s %s %s", fmt_str(transport), fmt_str(first), fmt_str(port)));
  else
    p.resolve_queue.push_front(
        str::format(ipv6 ? "aaaa %s %s %s" : "a %s %s %s", fmt_str(transport), fmt_str(first), fmt_str(port)));
  return false;
}

bool is_network(const str& text) {
  std::vector<str> parts = split_str(text, '/');
  return parts.size() == 2 && (is_ipv4_text(parts[0]) || is_ipv6_text(parts[0])) && parts[1].is_decimal();
}

// A cached address answer, or false after starting the request for it.
bool discover_lookup(const pending_packet_ref& ref, const str& host, dns_type type, str& answer) {
  if (global_resolver.cache_lookup(host, type, answer, true)) return true;
  global_resolver.request_dns(host, type, walk_on(ref));
  return false;
}

void end_of_queue(const pending_packet_ref& ref) {
  pending_packet& p = *ref.get();
  if (p.message.method == method_discover) {
    log_sip(8, str::format("Trunk %s: Received reply for discover method", fmt_str(p.message.trunk_key)));
    finish_trusted_address(p.message.trunk_key);
    erase_pending_packet(ref, p.message.call_id);
    return;
  }
  log_sip(6, str::format("Could not determine destination address on %d", fmt_int(p.packet_number)));
  // Only a request has somebody waiting for an answer; an ACK never has.
  if (!p.message.is_request || p.message.method == method_ack) return;
  sip_message response(404, str("Not Found"), p.message);
  response.no_rx_log = true;
  travel_backward(response);
}

using step_handler = bool (*)(const pending_packet_ref&, const str&);

struct step_kind {
  const char* kind;
  step_handler handler;
};

const step_kind step_kinds[] = {
    {"udp", resolve_udp},   {"tcp", resolve_tcp},       {"tls", resolve_tls},
    {"url", resolve_url},   {"a", resolve_a},           {"aaaa", resolve_aaaa},
    {"discover", resolve_discover}, {"naptr", resolve_naptr}, {"enum", resolve_naptr},
    {"srv", resolve_srv},
};

step_handler handler_of(const str& kind) {
  for (const step_kind& k : step_kinds)
    if (kind.equals_cstring(k.kind)) return k.handler;
  return nullptr;
}

}  // namespace

bool is_ipv4_text(const str& text) {
  int dots = 0;
  for (int32_t i = 0; i < text.length(); i++) {
    unsigned char c = text.at(i);
    if (c == '.') dots++;
    else if (c < '0' || c > '9') return false;
  }
  return dots == 3;
}

bool is_ipv6_text(const str& text) {
  int colons = 0;
  for (int32_t i = 0; i < text.length(); i++) {
    unsigned char c = text.at(i);
    if (c == ':') colons++;
    else if (!isxdigit(c)) return false;
  }
  return colons >= 1;
}

void (*route_pending_packet_observer)(const pending_packet_ref& packet) = nullptr;

void route_pending_packet(pending_packet_ref ref) {
  if (route_pending_packet_observer) return route_pending_packet_observer(ref);
  srv_run_mutex.must_own("route_pending_packet", 1);
  if (!ref) return;
  pending_packet& p = *ref.get();
  for (;;) {
    if (p.resolve_queue.empty()) {
      end_of_queue(ref);
      return;
    }
    str step = p.resolve_queue.front();
    str kind = word(step, 0);
    log_sip(9, str::format("Resolve %d: %s", fmt_int(p.packet_number), fmt_str(step)));
    if (p.resolve_steps > p.resolve_limit) {
      log_sip(1, str::format("Cannot route packet %d (too many iterations): %s", fmt_int(p.packet_number),
                             fmt_str(step)));
      p.resolve_queue.clear();
      return;
    }
    p.resolve_steps++;
    step_handler handler = handler_of(kind);
    if (!handler) {
      log_sip(0, str::format("Internal error: Unknown DNS resolve type %s", fmt_str(kind)));
      take_step(p);
      continue;
    }
    if (handler(ref, step)) return;
  }
}

bool resolve_udp(const pending_packet_ref& ref, const str& step) { return send_step(ref, step, 1); }
bool resolve_tcp(const pending_packet_ref& ref, const str& step) { return send_step(ref, step, 2); }
bool resolve_tls(const pending_packet_ref& ref, const str& step) { return send_step(ref, step, 3); }
bool resolve_a(const pending_packet_ref& ref, const str& step) { return address_step(ref, step, false); }
bool resolve_aaaa(const pending_packet_ref& ref, const str& step) { return address_step(ref, step, true); }

bool resolve_url(const pending_packet_ref& ref, const str& step) {
  pending_packet& p = *ref.get();
  take_step(p);
  uri target(word(step, 1));
  str host = target.get_host();
  str port_text = target.get_port();
  str param = target.get_parameter(str("transport")).to_lower();
  bool tls = param == str("tls") || target.get_scheme().equals_nocase(str("sips"));
  bool tcp = !tls && param == str("tcp");
  if (!is_host_name(host)) {
    int32_t port = port_text.to_int();
    if (port == 0) port = tls ? 5061 : 5060;
    p.resolve_queue.push_front(
        str::format("%s %s %d", fmt_cstring(tls ? "tls" : tcp ? "tcp" : "udp"), fmt_str(host), fmt_int(port)));
  } else if (!port_text.empty()) {
    const char* t = tls ? "tls" : tcp ? "tcp" : "udp";
    if (ipv6_enabled)
      p.resolve_queue.push_front(str::format("aaaa %s %s %s", fmt_cstring(t), fmt_str(host), fmt_str(port_text)));
    if (ipv4_enabled)
      p.resolve_queue.push_front(str::format("a %s %s %s", fmt_cstring(t), fmt_str(host), fmt_str(port_text)));
  } else {
    const char* suffix = tls ? " tls" : tcp ? " tcp" : param == str("udp") ? " udp" : "";
    p.resolve_queue.push_front(str::format("naptr %s%s", fmt_str(host), fmt_cstring(suffix)));
  }
  return false;
}

bool resolve_discover(const pending_packet_ref& ref, const str& step) {
  pending_packet& p = *ref.get();
  str target = word(step, 1);
  str host = hostport_host(target);
  int32_t port = hostport_port(target).to_int();
  if (is_ipv4_text(host) || is_ipv6_text(host) || is_network(target)) {
    add_to_inbound(p.message.trunk_key, target);
    take_step(p);
    return false;
  }
  host = global_resolver.canonical_name(host);
  str a, aaaa;
  if (!discover_lookup(ref, host, dns_type_a, a)) return true;
  if (!discover_lookup(ref, host, dns_type_aaaa, aaaa)) return true;
  take_step(p);
  for (const str& answer : {a, aaaa}) {
    for (const str& line : split_str(answer, '\n')) {
      if (line.empty()) continue;
      str entry = port > 0 ? str::format("%s:%d", fmt_str(line), fmt_int(port)) : line;
      if (!is_host_name(line))
        add_to_inbound(p.message.trunk_key, entry);
      else
        p.resolve_queue.push_front(str("discover ") + entry);
    }
  }
  return false;
}
