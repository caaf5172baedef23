// TCP listener groups reconciled with their port settings, one table row
// per group; the port-setting syntax shared with the UDP service sockets.
#include "server/listeners.h"

#include "bus/setting_numbers.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/net_info.h"
#include "foundation/profiler.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "foundation/timer.h"

namespace {

struct listener_group {
  int setting;
  bool tls;
  int32_t kind;
  int32_t default_port;  // replaces a bad port of this group
};

// In the order of reconciling.
const listener_group groups[] = {
    {reg_ip_http_port, false, listener_http, 80},   {reg_ip_https_port, true, listener_http, 443},
    {reg_ip_ldap_port, false, listener_ldap, 2345}, {reg_ip_ldaps_port, true, listener_ldap, 2346},
    {reg_ip_sip_tcp_port, false, listener_sip, 5060}, {reg_ip_sip_tls_port, true, listener_sip, 5061},
    {reg_ip_ftp_port, false, listener_ftp, 21},
};

timer& reconcile_timer() {
  static timer* t = new timer;  // outlives every other global that may arm it
  return *t;
}

void log_general(int level, const str& text) {
  if (should_log(log_cat_general, level)) log_add_message_global(log_cat_general, level, 0, text, empty_str);
}

bool matches(const bound_port& listener, const ip_endpoint& endpoint) {
  return listener_port(listener.socket) == endpoint.port && listener.socket.address() == endpoint.address;
}

// The first port of a web setting, or the scheme's default.
int32_t configured_port(int setting, int32_t default_port) {
  const std::vector<str> pieces = split_to_vector(read_listener_setting(setting), ' ');
  for (const str& piece : pieces) {
    if (piece.empty()) continue;
    const int32_t port = piece.is_number() ? piece.to_int() : hostport_port(piece).to_int();
    if (piece.is_number() || port != 0) return port >= 1 && port <= 65535 ? port : default_port;
  }
  return default_port;
}

}  // namespace

void parse_bind_list(const str& setting, std::vector<str>& binds) {
  for (int32_t n = 0;; n++) {
    const str entry = setting.field(n, ' ');
    if (entry.empty()) return;
    const str port = hostport_port(entry);
    if (port.empty()) {
      if (ipv4_enabled) binds.push_back(str::format("0.0.0.0/%s", fmt_str(entry)));
      if (ipv6_enabled) binds.push_back(str::format("[::]/%s", fmt_str(entry)));
    } else {
      binds.push_back(str::format("%s/%s", fmt_str(hostport_host(entry)), fmt_str(port)));
    }
  }
}

ip_endpoint bind_endpoint(const str& bind_text, int32_t default_port, const char* prefix) {
  const int32_t slash = bind_text.find(str("/"));
  const str host = slash < 0 ? bind_text : bind_text.left(slash);
  const str port_text = slash < 0 ? str() : bind_text.substr(slash + 1, bind_text.length());
  ip_endpoint endpoint(parse_ip_adr(host), port_text.to_int());
  if (endpoint.port < 1 || endpoint.port > 65535) {
    log_general(0, str::format("%s: Port number %d is invalid, taking %d instead", fmt_cstring(prefix),
                               fmt_int(endpoint.port), fmt_int(default_port)));
    endpoint.port = default_port;
  }
  return endpoint;
}

void http_set_port2(const str& setting, bool tls, int32_t kind, int32_t default_port) {
  std::vector<str> binds;
  parse_bind_list(setting, binds);
  std::vector<ip_endpoint> wanted;
  for (const str& bind_text : binds) wanted.push_back(bind_endpoint(bind_text, default_port, "HTTP"));
  for (auto it = bound_ports.begin(); it != bound_ports.end();) {
    const bool in_group = it->kind == kind && it->tls == tls;
    bool keep = !in_group;
    for (size_t i = 0; !keep && i < wanted.size(); i++) keep = matches(*it, wanted[i]);
    if (keep) {
      ++it;
      continue;
    }
    log_general(0, str::format("Removing TCP port %d", fmt_int(listener_port(it->socket))));
    it = bound_ports.erase(it);
  }
  for (const ip_endpoint& endpoint : wanted) {
    bool open = false;
    for (const bound_port& listener : bound_ports)
      open |= listener.kind == kind && listener.tls == tls && matches(listener, endpoint);
    if (open) continue;
    ctrl_run_mutex.must_own("http_set_port2", 1);
    bound_ports.emplace_back();
    bound_port& added = bound_ports.back();
    added.tls = tls;
    added.kind = kind;
    added.address = endpoint.address;
    if (!added.socket.listen(endpoint.port, endpoint.address))
      log_general(0, str::format("Could not open TCP port %d", fmt_int(endpoint.port)));
    if (!is_valid_fd(added.socket.fd())) bound_ports.pop_back();
  }
}

void http_set_port() {
  ctrl_run_mutex.must_own("http_set_port", 1);
  profiling_scope scope(str("Set HTTP port"));
  str values[sizeof groups / sizeof groups[0]];
  for (size_t i = 0; i < sizeof groups / sizeof groups[0]; i++) values[i] = read_listener_setting(groups[i].setting);
  if (values[0].empty() && values[1].empty())
    log_general(0, str("Web access(HTTP/HTTPS) to the PBX is not available"));
  if (values[2].empty()) log_general(1, str("LDAP to the PBX is not available"));
  for (size_t i = 0; i < sizeof groups / sizeof groups[0]; i++)
    http_set_port2(values[i], groups[i].tls, groups[i].kind, groups[i].default_port);
  retry_udp_sockets();
  static const bool named = (set_callback_name(http_set_port, "http_set_port"), true);
  (void)named;
  reconcile_timer().callback(ctrl_timer_queue, seconds_to_ns(120), callback_argument(http_set_port));
}

int32_t http_port_number() {
  ctrl_run_mutex.must_own("http_port_number", 1);
  return configured_port(reg_ip_http_port, 80);
}

int32_t https_port_number() {
  ctrl_run_mutex.must_own("https_port_number", 1);
  return configured_port(reg_ip_https_port, 443);
}

str http_identity(const str& destination, bool https) {
  ctrl_run_mutex.must_own("http_identity", 1);
  const int32_t default_port = https ? 443 : 80;
  const int32_t port = https ? https_port_number() : http_port_number();
  const str address = get_ip_adr(destination);
  const bool v6 = address.length() == 16;
  if (address.empty())
    return port == default_port ? str("localhost") : str::format("localhost:%d", fmt_int(port));
  if (port == default_port) return ip_adr_to_string(address, true);
  return str::format(v6 ? "[%s]:%d" : "%s:%d", fmt_str(ip_adr_to_string(address)), fmt_int(port));
}

bool has_digest_response(const str& text) { return text.find(str("response=")) >= 0; }
