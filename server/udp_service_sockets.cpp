// The UDP sockets of SNMP, syslog intake, TFTP and SIP: one opener for all
// four services, driven by a table row per service. Sockets that failed to
// open are remembered with their place and tried again by every run of
// http_set_port, like the TCP listeners.
#include <vector>

#include "bus/setting_numbers.h"
#include "foundation/log.h"
#include "server/listeners.h"

std::list<udp_socket> snmp_sockets;
std::list<udp_socket> syslog_sockets;
std::list<udp_socket> tftp_sockets;
std::map<int, udp_socket> sip_udp_sockets;

namespace {

struct udp_service {
  const char* name;  // in the log lines
  int setting;
  int32_t default_port;
  std::list<udp_socket>* sockets;  // null for SIP, which is numbered
};

const udp_service snmp = {"SNMP", reg_ip_snmp_port, 161, &snmp_sockets};
const udp_service syslog_service = {"SYSLOG", reg_ip_syslog_port, 514, &syslog_sockets};
const udp_service tftp = {"TFTP", reg_ip_tftp_port, 69, &tftp_sockets};
const udp_service sip = {"SIP", reg_ip_sip_udp_port, 5060, nullptr};
const udp_service* const services[] = {&snmp, &syslog_service, &tftp, &sip};

// A socket still to be opened: its bind endpoint and (SIP) its number.
struct missing_socket {
  ip_endpoint endpoint;
  int number;
};

struct service_state {
  str opened_text;  // the setting text the sockets were last opened from
  std::vector<missing_socket> missing;
};

service_state& state_of(const udp_service& service) {
  static service_state states[4];
  for (int i = 0; i < 4; i++)
    if (services[i] == &service) return states[i];
  return states[0];
}

void log_general(const str& text) {
  if (should_log(log_cat_general, 0)) log_add_message_global(log_cat_general, 0, 0, text, empty_str);
}

bool is_multicast_port(const ip_endpoint& endpoint) {
  return endpoint.port == 5060 && endpoint.address.length() != 16 &&
         read_listener_setting(reg_ip_dhcp_monitor).equals_cstring("67");
}

// Opens one socket into its place; false when it failed (the place stays empty).
bool open_one(const udp_service& service, const missing_socket& wanted, const str& tos) {
  udp_socket scratch;
  udp_socket& socket = service.sockets ? scratch : sip_udp_sockets[wanted.number];
  if (!socket.open(wanted.endpoint.port, wanted.endpoint.address, true))
    log_general(str::format("Could not open UDP port %d for %s", fmt_int(wanted.endpoint.port),
                            fmt_cstring(service.name)));
  if (!socket.is_open()) {
    if (!service.sockets) sip_udp_sockets.erase(wanted.number);
    return false;
  }
  if (!service.sockets) {
    socket.set_tos(tos);
    if (is_multicast_port(wanted.endpoint)) {
      const uint8_t group[4] = {224, 0, 1, 75};
      socket.join_multicast(str(group, 4), wanted.endpoint.address);
    }
    return true;
  }
  service.sockets->emplace_back();
  service.sockets->back().take(scratch);
  return true;
}

void open_service(const udp_service& service) {
  service_state& state = state_of(service);
  const str text = read_listener_setting(service.setting);
  if (text == state.opened_text) return;
  state.opened_text = text;
  state.missing.clear();
  if (service.sockets)
    service.sockets->clear();
  else
    sip_udp_sockets.clear();
  std::vector<str> binds;
  parse_bind_list(text, binds);
  const str tos = service.sockets ? str() : read_listener_setting(reg_tos_sip);
  int number = 0;
  for (const str& bind_text : binds) {
    const missing_socket wanted{bind_endpoint(bind_text, service.default_port, service.name), number++};
    if (!open_one(service, wanted, tos)) state.missing.push_back(wanted);
  }
}

}  // namespace

void open_snmp_sockets() { open_service(snmp); }
void open_syslog_sockets() { open_service(syslog_service); }
void open_tftp_sockets() { open_service(tftp); }
void open_sip_udp_sockets() { open_service(sip); }

void retry_udp_sockets() {
  for (const udp_service* service : services) {
    service_state& state = state_of(*service);
    if (state.missing.empty()) continue;
    const str tos = service->sockets ? str() : read_listener_setting(reg_tos_sip);
    std::vector<missing_socket> still;
    for (const missing_socket& wanted : state.missing)
      if (!open_one(*service, wanted, tos)) still.push_back(wanted);
    state.missing.swap(still);
  }
}

void close_udp_sockets() {
  for (const udp_service* service : services) {
    state_of(*service) = service_state();
    if (service->sockets) service->sockets->clear();
  }
  sip_udp_sockets.clear();
}
