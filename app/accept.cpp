// Acceptance of TCP connections: limit, access check, hold of refused peers,
// blacklisting feed, FTP greeting and idle time-out.
#include "app/accept.h"

#include "app/threads.h"
#include "db/settings/registry.h"
#include "foundation/clock.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "server/access_list.h"
#include "server/blacklist.h"
#include "server/bound_ports.h"
#include "server/sip/sip_packet_log.h"
#include "web/http_connection_standin.h"

uint32_t connection_id_counter = 1;

namespace {

// A setting read as a number; a setting never written reads as its default.
int32_t setting_number(int index, int32_t fallback) {
  str text = ctrl_read_registry(index);
  return text.empty() ? fallback : text.to_int();
}

void log_web(int level, const str& text) {
  log_add_message_global(log_cat_webserver, level, 0, text, empty_str);
}

void log_accepted(const http_request& connection, const ip_endpoint& peer, int32_t listener_kind) {
  const bool watched = listener_kind == listener_sip && should_log(log_cat_packets, 5) &&
                       sip_watchlist_match(peer.address);
  const int category = watched ? log_cat_packets : log_cat_webserver;
  const int level = watched ? 5 : 9;
  if (!should_log(category, level)) return;
  log_add_message_global(category, level, 0,
                         str::format("Accept connection %d from %s", fmt_uint64(connection.id),
                                     fmt_str(ip_adr_to_string(peer.address, true))),
                         empty_str);
}

}  // namespace

int32_t blacklist_hold_ms(int32_t max_keep, int32_t limit, int32_t count) {
  if (limit == 0) return 0;
  // The quotient never exceeds max_keep, but the product may leave 32 bits.
  return static_cast<int32_t>(static_cast<int64_t>(max_keep) * (static_cast<int64_t>(limit) - count) / limit);
}

void accept_connection(const bound_port& listener) {
  ctrl_run_mutex.must_own("accept_connection", 1);
  const int32_t limit = setting_number(reg_http_threads, 1000);
  const int32_t count = static_cast<int32_t>(connection_table.size());
  if (count >= limit) {
    http_request refused;
    refused.accept_from(listener);
    if (should_log(log_cat_webserver, 3))
      log_web(3, str::format("Current number of requests %d has reached maximum %d, connections not accepted",
                             fmt_int(count), fmt_int(limit)));
    return;  // the record goes and closes the connection
  }

  const uint32_t id = connection_id_counter;
  http_request& connection = connection_table[id];
  connection.id = id;
  connection.tls_on = listener.tls;
  connection.protocol = listener.kind;
  connection.accept_from(listener);

  if (connection.socket.fd() < 0) {
    if (should_log(log_cat_webserver, 3)) log_web(3, str("Could not accept connection"));
    connection_table.erase(id);
  } else {
    const ip_endpoint peer = connection.socket.peer_address();
    const int32_t kind = access_kind_of(listener.kind);
    count_connection(peer, kind, listener.tls ? 3 : 1);
    const int32_t verdict = access_check(peer, kind);
    if (verdict < 0) {
      const int32_t hold = blacklist_hold_ms(setting_number(reg_max_tcp_keep, 1000), limit, count);
      if (should_log(log_cat_webserver, 8))
        log_web(8, str::format("Accept connection from blacklisted address %s for %d ms",
                               fmt_str(peer.to_string()), fmt_int(hold)));
      if (hold < 10) {
        connection_table.erase(id);
      } else {
        // The hold ends at this deadline whatever the peer sends: neither
        // reads nor writes may push it out.
        set_connection_timeout(connection, hold, true);
        connection.held = true;
      }
    } else {
      log_accepted(connection, peer, listener.kind);
      connection.tls.set_session_cache(true);
      if (verdict == 0)
        authentication_failed(now_ns(), peer, 2, kind, str("accept"), str());
      else
        connection_counter_clear(peer, kind);
      if (listener.kind == listener_sip) {
        set_idle_timeout(connection, 8);
      } else if (listener.kind == listener_ftp) {
        connection.send(str("220 Brixa PBX.\r\n"));
        if (should_log(log_cat_webserver, 8)) log_web(8, str("FTP: > 220 Brixa PBX."));
        set_idle_timeout(connection, 3);
      } else {
        set_idle_timeout(connection, setting_number(reg_web_timeout, 60));
      }
    }
  }
  connection_id_counter++;
}
