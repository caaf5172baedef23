// Helpers shared by the control-side tests: loopback peers, the system log,
// and emptying the control side's tables between tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "foundation/str.h"
#include "foundation/udp_socket.h"
#include "integrations/db_clients_standin.h"
#include "integrations/ntp_standin.h"
#include "integrations/pms_links_standin.h"
#include "integrations/web_client_standin.h"
#include "mail/email_client_standin.h"
#include "pbx/trunks/sip_client.h"
#include "provisioning/dhcp_standin.h"
#include "provisioning/tftp_standin.h"
#include "server/bound_ports.h"
#include "server/dns/dns_intake.h"
#include "server/listeners.h"
#include "web/http_connection_standin.h"

namespace control_test {

inline str loopback4() { return str("\x7f\x00\x00\x01", 4); }

inline std::string text_of(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

// A blocking TCP client connected to 127.0.0.1:port; -1 on failure.
inline int connect_client(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// What the peer can read within ms: the bytes, "" at end of stream, or
// "(none)" when nothing came.
inline std::string read_within(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return "(none)";
  char buffer[4096];
  ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  return n <= 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

// A UDP socket of the test on 127.0.0.1, any port.
inline void open_udp(udp_socket& s) { s.open(0, loopback4(), false); }

// Sends with sendto, so that an empty datagram goes out too.
inline void send_udp(udp_socket& from, const udp_socket& to, const str& data) {
  sockaddr_in sa = ip_endpoint(loopback4(), to.local_port()).to_sockaddr_in();
  sendto(from.fd(), data.data(), static_cast<size_t>(data.length()), 0, reinterpret_cast<sockaddr*>(&sa),
         sizeof sa);
}

// Lines of the system log, logging on at every level.
inline void start_log() {
  for (int c = 0; c < log_category_count; c++) set_log_level(c, str("9"));
  set_log_length(1000);
  clear_log();
  logging_enabled = true;
}

inline bool log_has(const char* text) {
  for (const log_entry& e : system_log.entries)
    if (e.text.equals_cstring(text)) return true;
  return false;
}

inline int log_index(const char* text) {
  int i = 0;
  for (const log_entry& e : system_log.entries) {
    if (e.text.equals_cstring(text)) return i;
    i++;
  }
  return -1;
}

// Empties every table the control loop walks and the call tables.
inline void reset_control_side() {
  close_udp_sockets();
  tftp_transfers.clear();
  dhcp_socket.close();
  ntp_socket_v4.close();
  ntp_socket_v6.close();
  dns_loopback_in.close();
  dns_loopback_out.close();
  mongodb_connections.clear();
  mariadb_connections.clear();
  connection_table.clear();
  bound_ports.clear();
  sip_clients.clear();
  webclient_connections.clear();
  plain_client_connections.clear();
  email_connections.clear();
  pms_links.clear();
  emails.clear();
  cobjs.clear();
  legs.clear();
  domains.clear();
  mohs.clear();
  colines.clear();
}

// Holds ctrl_run_mutex for a test the way the control thread does.
class control_side {
 public:
  control_side() {
    ctrl_run_mutex.lock("control_test", 1);
    reset_control_side();
  }
  ~control_side() {
    reset_control_side();
    logging_enabled = false;
    ctrl_run_mutex.unlock("control_test", 2);
  }
};

}  // namespace control_test
