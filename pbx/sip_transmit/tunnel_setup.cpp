#include "pbx/sip_transmit/tunnel_setup.h"

#include "bus/setting_numbers.h"
#include "db/settings/registry.h"
#include "foundation/str_util.h"
#include "foundation/transport_type.h"
#include "integrations/tunnel_client_standin.h"

namespace {

const str separators(" \t\r\n");

// The tunnel started last; empty host while none runs.
tunnel_target& running() {
  static tunnel_target* current = new tunnel_target();
  return *current;
}

}  // namespace

tunnel_target parse_tunnel_server(const str& value) {
  tunnel_target target;
  const str text = value.trim_set(separators);
  target.host = address_host(text).trim_set(separators);
  const str port_text = address_port(text).trim_set(separators);
  // Digits only and at most five of them, so an overlong number cannot
  // wrap into the valid range.
  const bool digits = !port_text.empty() && port_text.length() <= 5 && port_text.is_number();
  const int32_t port = digits ? port_text.to_int() : 0;
  target.port = port >= 1 && port <= 65535 ? port : 80;
  return target;
}

void setup_tunnel() {
  const tunnel_target wanted = parse_tunnel_server(ctrl_read_registry(reg_tunnel_server));
  tunnel_target& current = running();
  if (!current.host.empty() && (current.host != wanted.host || current.port != wanted.port)) {
    stop_tunnel_client(current.host, current.port);
    current = tunnel_target();
  }
  if (wanted.host.empty()) return;
  start_tunnel_client(wanted.host, wanted.port);
  current = wanted;
}
