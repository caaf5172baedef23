#include "server/listeners_standin.h"

#include "bus/setting_numbers.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"
#include "foundation/timer.h"

std::list<udp_socket> snmp_sockets;
std::list<udp_socket> syslog_sockets;
std::list<udp_socket> tftp_sockets;
std::map<int, udp_socket> sip_udp_sockets;

namespace {

str no_setting(int) { return str(); }

timer listener_check_timer;

// A configured port, or 0 when the setting holds none.
int configured_port(int setting) {
  int port = read_listener_setting(setting).to_int();
  return port > 0 && port <= 65535 ? port : 0;
}

bool open_service_socket(udp_socket& socket, int port, const char* service) {
  if (socket.open(port, str(), true)) return true;
  if (should_log(log_cat_general, 1))
    log_add_message_global(log_cat_general, 1, 0,
                           str::format("Could not open UDP port %d for %s", fmt_int(port),
                                       fmt_cstring(service)),
                           empty_str);
  return false;
}

void open_into_list(std::list<udp_socket>& sockets, int setting, const char* service) {
  sockets.clear();
  int port = configured_port(setting);
  if (port == 0) return;
  sockets.emplace_back();
  if (!open_service_socket(sockets.back(), port, service)) sockets.pop_back();
}

}  // namespace

str (*read_listener_setting)(int index) = no_setting;

void http_set_port() {
  ctrl_run_mutex.must_own("http_set_port", 1);
  listener_check_timer.callback(ctrl_timer_queue, seconds_to_ns(120),
                                callback_argument(http_set_port));
}

void open_snmp_sockets() { open_into_list(snmp_sockets, reg_ip_snmp_port, "SNMP"); }

void open_syslog_sockets() { open_into_list(syslog_sockets, reg_ip_syslog_port, "SYSLOG"); }

void open_tftp_sockets() { open_into_list(tftp_sockets, reg_ip_tftp_port, "TFTP"); }

void open_sip_udp_sockets() {
  sip_udp_sockets.clear();
  int port = configured_port(reg_ip_sip_udp_port);
  if (port == 0) return;
  if (!open_service_socket(sip_udp_sockets[0], port, "SIP")) sip_udp_sockets.erase(0);
}

void setup_tunnel() {}
