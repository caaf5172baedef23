// First match in bound_ports: kind, address length, TLS flag.
#include "app/ports.h"

#include "app/threads.h"
#include "server/bound_ports.h"

namespace {

// Web listeners are kinds 0 and 1.
bool is_web_kind(int32_t kind) { return kind == 0 || kind == 1; }
bool is_ldap_kind(int32_t kind) { return kind == listener_ldap; }

// -1 when no listener matches.
int32_t find_port(bool (*kind_matches)(int32_t), bool secure, const str& address) {
  for (const bound_port& p : bound_ports) {
    if (!kind_matches(p.kind) || p.tls != secure) continue;
    if (p.address.length() != address.length()) continue;
    return listener_port(p.socket);
  }
  return -1;
}

str port_text(int32_t port) { return port < 0 ? str() : str::str_int(port); }

}  // namespace

int32_t get_http_port(bool secure, const str& address) {
  ctrl_run_mutex.must_own("get_http_port", 1);
  int32_t port = find_port(is_web_kind, secure, address);
  return port < 0 ? 0 : port;
}

str get_http_port_text(bool secure, const str& address) {
  return port_text(find_port(is_web_kind, secure, address));
}

str get_ldap_port(bool secure, const str& address) {
  ctrl_run_mutex.must_own("get_ldap_port", 1);
  return port_text(find_port(is_ldap_kind, secure, address));
}
