// Syslog client and the host's own system log.
#include "foundation/syslog_client.h"

#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/str_util.h"
#include "foundation/text_constants.h"
#include "foundation/udp_socket.h"

namespace {

const char* const syslog_months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The one client. The control side reopens the socket while the logging
// thread may be sending, so socket and host name are only touched under
// syslog_mutex; enabled is read by the logger without it.
struct syslog_client {
  std::atomic<bool> enabled{false};
  udp_socket socket;
  str host_name;
};

syslog_client& client() {
  static syslog_client c;
  return c;
}

mutex syslog_mutex;

}  // namespace

bool syslog_enabled() { return client().enabled.load(std::memory_order_relaxed); }

int syslog_priority(int level) {
  int severity = level < 0 ? level : level <= 4 ? level : level <= 6 ? 5 : level == 7 ? 6 : 7;
  if (severity < 0) severity = 0;
  return 16 * 8 + severity;
}

str syslog_line(int level, const str& text, const str& extra, const struct tm& t,
                const str& host_name) {
  int month = t.tm_mon >= 0 && t.tm_mon < 12 ? t.tm_mon : 0;
  char head[48];
  int n = std::snprintf(head, sizeof head, "<%03d>%s %02d %02d:%02d:%02d ", syslog_priority(level),
                        syslog_months[month], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  if (n < 0 || n >= static_cast<int>(sizeof head)) n = 0;
  str out;
  out.reserve(n + host_name.length() + text.length() + extra.length() + 2);
  out.append_bytes(head, n);
  out += host_name;
  out.append_char(' ');
  out += text;
  out.append_char(' ');
  out += extra;
  return out;
}

void syslog_set_hostname() {
  char name[128];
  str host;
  if (gethostname(name, sizeof name) == 0) {
    name[sizeof name - 1] = 0;
    host = name;
  }
  if (host.empty()) host = "unknown-pbx";
  syslog_mutex.lock("syslog_set_hostname", 1);
  client().host_name = host;
  syslog_mutex.unlock("syslog_set_hostname", 2);
}

str syslog_host_name() {
  syslog_mutex.lock("syslog_host_name", 1);
  str host = client().host_name;
  syslog_mutex.unlock("syslog_host_name", 2);
  return host;
}

ip_endpoint syslog_destination() {
  syslog_mutex.lock("syslog_destination", 1);
  ip_endpoint to = client().socket.destination;
  syslog_mutex.unlock("syslog_destination", 2);
  return to;
}

void syslog_set_server(const str& text) {
  syslog_client& c = client();
  if (text.empty()) {
    c.enabled.store(false);
    if (should_log(log_cat_app, 7))
      log_add_message_global(log_cat_app, 7, 0, str("syslog is disabled on the PBX"), empty_str);
    return;
  }
  syslog_set_hostname();
  int port = hostport_port(text).to_int();
  ip_endpoint destination(parse_ip_adr(hostport_host(text)), port == 0 ? 514 : port);

  // Opened aside and swapped in under the lock: a send on the logging thread
  // uses either the old socket or the new one, never one half set up.
  udp_socket fresh;
  fresh.open(0, destination.address.length() == 16 ? ipv6_any : ipv4_any, true);
  fresh.set_destination(destination);
  syslog_mutex.lock("syslog_set_server", 1);
  c.socket.take(fresh);
  syslog_mutex.unlock("syslog_set_server", 2);
  fresh.close();

  if (should_log(log_cat_app, 1))
    log_add_message_global(log_cat_app, 1, 0,
                           str::format("syslog messages will be sent to %s", fmt_str(text)), empty_str);
  c.enabled.store(true);
}

void syslog_send(int level, const str& text, const str& extra, const struct tm& t) {
  syslog_client& c = client();
  if (!c.enabled.load()) return;
  syslog_mutex.lock("syslog_send", 1);
  str line = syslog_line(level, text, extra, t, c.host_name);
  c.socket.send(line, line.length() > 1024 ? 1024 : line.length());
  syslog_mutex.unlock("syslog_send", 2);
}

void open_system_log() { openlog("PBX", LOG_PID, LOG_DAEMON); }

void syslog_message(const str& text) {
  str z = text + byte_00;
  syslog(LOG_NOTICE, "PBX: %s", z.c_str());
}
