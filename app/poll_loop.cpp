// One pass: flush the down queue, build the poll set in the fixed order of
// the eighteen descriptor kinds, wait, serve the kinds in the same order.
//
// Handlers may remove the entry they serve (or others of the same table):
// list walks take the next element before the call, map walks step by key
// from the current key, and TCP server connections and outgoing SIP
// connections are removed only after their walk.
#include "app/poll_loop.h"

#include <errno.h>
#include <sys/socket.h>

#include <set>
#include <utility>
#include <vector>

#include "app/accept.h"
#include "app/threads.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/poll_set.h"
#include "foundation/profiler.h"
#include "bus/soap_queues.h"
#include "integrations/db_clients_standin.h"
#include "integrations/ntp_server_standin.h"
#include "integrations/ntp_standin.h"
#include "integrations/pms_links_standin.h"
#include "integrations/snmp_standin.h"
#include "integrations/web_client_standin.h"
#include "db/schema/tables.h"
#include "mail/email_client_standin.h"
#include "pbx/trunks/sip_client.h"
#include "pbx/sip_transmit/sip_sending.h"
#include "provisioning/dhcp_standin.h"
#include "provisioning/tftp_standin.h"
#include "server/access_list.h"
#include "server/bound_ports.h"
#include "server/dns/dns_intake.h"
#include "server/listeners.h"
#include "server/media_files.h"
#include "pbx/sip_transmit/sip_intake.h"
#include "system/resource_usage_standin.h"
#include "system/syslog_intake_standin.h"
#include "web/http_connection_standin.h"

uint64_t idle_pass_count = 0;

namespace {

// The statistics counters the loop raises, looked up once.
struct loop_counters {
  resource_usage& snmp;
  resource_usage& ntp;
  resource_usage& tftp;
  resource_usage& sip_all;
  resource_usage& sip_udp;
  resource_usage& sip_tcp;
  resource_usage& sip_tls;
  resource_usage& tcp_syn;
};

loop_counters& counters() {
  static loop_counters* c = new loop_counters{
      global_counter(str("snmp")),    global_counter(str("ntp")),     global_counter(str("tftp")),
      global_counter(str("sip_all")), global_counter(str("sip_udp")), global_counter(str("sip_tcp")),
      global_counter(str("sip_tls")), global_counter(str("tcp_syn"))};
  return *c;
}

struct scope_names {
  str tcp_loop{"TCP loop"};
  str http_remove{"HTTP remove"};
  str http_fork{"HTTP fork"};
  str sip_client{"SIP client"};
  str web_client{"Web client"};
  str plain_client{"Plain client"};
  str email_client{"Email client"};
  str adr{"adr"};
};

const scope_names& names() {
  static const scope_names* n = new scope_names();
  return *n;
}

// The temporaries of one pass, kept between passes so that a pass does not
// allocate once they have grown.
struct pass_state {
  std::vector<str> webclient_close;
  std::vector<str> plain_close;
  std::vector<str> email_close;
  std::set<uint32_t> removal_set;
  std::vector<std::pair<ip_endpoint, str>> closed_sip_clients;
  std::vector<int32_t> pms_keys;

  void clear() {
    webclient_close.clear();
    plain_close.clear();
    email_close.clear();
    removal_set.clear();
    closed_sip_clients.clear();
    pms_keys.clear();
  }
};

pass_state& temporaries() {
  static pass_state* p = new pass_state();
  return *p;
}

void log_closing(int category, const str& key) {
  if (should_log(category, 7))
    log_add_message_global(category, 7, 0, str::format("Closing connection %s", fmt_str(key)), empty_str);
}

// Kinds 15 to 17 are tidied while they are added: a finished client is not
// polled but closed (its entry erased) after the walk; the others are
// polled for reading, and for writing while connecting or with output.
// Returns whether any client was closed.
template <typename map_type, typename finished_function>
bool add_clients(poll_set& set, map_type& map, std::vector<str>& close_list, int log_category,
                 finished_function finished) {
  for (auto& [key, client] : map) {
    if (finished(client)) {
      close_list.push_back(key);
      continue;
    }
    set.add(client.socket.fd(), true, client.state == 2 || client.socket.has_output());
  }
  for (const str& key : close_list) {
    log_closing(log_category, key);
    map.erase(key);
  }
  return !close_list.empty();
}

void add_client_kinds(poll_set& set, pass_state& pass) {
  add_clients(set, webclient_connections, pass.webclient_close, log_cat_webclient, [](webclient& c) {
    return c.state == 0 && !c.connection_timer.is_armed() && c.requests.empty();
  });
  add_clients(set, plain_client_connections, pass.plain_close, log_cat_webclient,
              [](const plain_client& c) { return c.state == 4; });
  if (!add_clients(set, email_connections, pass.email_close, log_cat_email,
                   [](const email_client& c) { return c.can_close(); }))
    return;
  // Mail still queued for a destination whose client just went gets a new
  // client at once.
  resultset queued;
  emails.all_rows(queued);
  int32_t first = queued.first_id();
  if (first <= 0) return;
  str adr = emails.get(first, names().adr);
  if (email_connections.find(adr) != email_connections.end()) return;
  email_client& client = email_connections[adr];
  client.adr = adr;
  if (client.state == 0) client.start();
}

void build_poll_set(poll_set& set, pass_state& pass) {
  set.clear();
  for (const udp_socket& s : snmp_sockets) set.add(s.fd(), true, false);
  for (const udp_socket& s : syslog_sockets) set.add(s.fd(), true, false);
  set.add(ntp_socket_v4.fd(), true, false);
  set.add(ntp_socket_v6.fd(), true, false);
  set.add(dns_loopback_in.fd(), true, false);
  for (const udp_socket& s : tftp_sockets) set.add(s.fd(), true, false);
  for (const tftp_transfer& t : tftp_transfers) set.add(t.socket.fd(), true, false);
  for (const auto& entry : sip_udp_sockets) set.add(entry.second.fd(), true, false);
  set.add(dhcp_socket.fd(), true, false);
  for (const mongodb& c : mongodb_connections) set.add(c.socket.fd(), true, c.socket.has_output());
  for (const mariadb& c : mariadb_connections) set.add(c.socket.fd(), true, c.socket.has_output());
  for (const auto& entry : connection_table) {
    const http_request& c = entry.second;
    const bool write = !is_slowed_down(c) &&
                       (c.socket.has_output() || c.streamed_file >= 0 || c.streamed_audio);
    set.add(c.socket.fd(), true, write);  // a tunnelled connection has no descriptor
  }
  for (const bound_port& p : bound_ports) set.add(p.socket.fd(), true, false);
  for (const auto& entry : sip_clients) {
    const sip_client& c = entry.second;
    set.add(c.fd(), c.wants_read(), c.wants_write());
  }
  add_client_kinds(set, pass);
  for (const auto& entry : pms_links) set.add(entry.second.socket.fd(), true, entry.second.socket.has_output());
}

// One datagram of a readable socket; false when the socket is not ready.
bool read_datagram(const poll_set& set, udp_socket& socket, str& data, ip_endpoint& from) {
  if (!set.readable(socket.fd())) return false;
  data.clear();
  from.clear();
  socket.receive(data, from);
  return true;
}

void serve_datagrams(const poll_set& set, uint64_t now) {
  loop_counters& count = counters();
  str data;
  ip_endpoint from;
  for (udp_socket& s : snmp_sockets) {
    if (!read_datagram(set, s, data, from)) continue;
    if (data.length() > 4 && access_allowed(from, access_http)) count.snmp.add(1, now);
    snmp_receive(s, data, from);
  }
  for (udp_socket& s : syslog_sockets)
    if (read_datagram(set, s, data, from)) syslog_capture_input(from, data);
  for (udp_socket* s : {&ntp_socket_v4, &ntp_socket_v6}) {
    if (!read_datagram(set, *s, data, from) || data.empty()) continue;
    count.ntp.add(1, now);
    ntp_receive(data, from);
  }
  // The pair is connected, so the kernel already drops other senders; the
  // source test keeps answers safe should the connect have failed.
  if (read_datagram(set, dns_loopback_in, data, from) &&
      (data.empty() || !(from != dns_loopback_out.local_endpoint())))
    dns_response_input(data);
  for (udp_socket& s : tftp_sockets) {
    if (!read_datagram(set, s, data, from) || !access_allowed(from, access_http)) continue;
    count.tftp.add(1, now);
    tftp_request(s, data, from);
  }
  for (auto it = tftp_transfers.begin(); it != tftp_transfers.end();) {
    auto current = it++;  // the handler may remove its own transfer
    if (!read_datagram(set, current->socket, data, from) || !access_allowed(from, access_http)) continue;
    count.tftp.add(1, now);
    tftp_transfer_input(*current, data, from);
  }
  for (auto& [number, s] : sip_udp_sockets) {
    if (!set.readable(s.fd())) continue;
    while (s.receive(data, from)) {
      if (data.empty()) continue;  // a reported error, not a datagram
      count.sip_all.add(1, now);
      count.sip_udp.add(1, now);
      sip_udp_receive(number, data, from, s.local_endpoint_for(from));
    }
  }
  if (read_datagram(set, dhcp_socket, data, from)) dhcp_receive(data);
}

template <typename connection>
void serve_database_clients(const poll_set& set, std::list<connection>& connections, const char* closed_text) {
  for (auto it = connections.begin(); it != connections.end();) {
    connection& c = *it++;
    const int fd = c.socket.fd();
    if (set.writable(fd) && c.socket.has_output()) c.socket.send(str());
    if (!set.readable(fd)) continue;
    str data = c.socket.receive();
    if (!data.empty()) {
      c.on_input(data);
      continue;
    }
    if (should_log(log_cat_webserver, 8))
      log_add_message_global(log_cat_webserver, 8, 0, str(closed_text), empty_str);
    c.on_closed();
  }
}

// One TCP server connection; a handler may remove it.
void serve_connection(const poll_set& set, pass_state& pass, uint32_t id, http_request& c, uint64_t now) {
  if (c.socket.is_tunnelled()) {
    flush_connection(c);
    return;
  }
  const int fd = c.socket.fd();
  if (set.readable(fd)) {
    str data = c.socket.receive();
    if (data.empty()) {
      c.socket.discard_output();
      pass.removal_set.insert(id);
      return;
    }
    // A held connection keeps the deadline it got at acceptance.
    if (!c.held) restart_idle_timer(c);
    on_input(c, data, now);
    if (connection_table.find(id) == connection_table.end()) return;  // map nodes do not move
  }
  if (set.writable(fd)) {
    if (c.socket.has_output()) {
      c.socket.send(str());
      if (!c.held) set_idle_timeout(c, 60);
    } else if (refill_output(c) && !c.held) {
      set_idle_timeout(c, 600);
    }
  }
  if (c.close_after_response && !is_slowed_down(c) && !c.socket.has_output() && c.streamed_file < 0 &&
      !c.streamed_audio)
    pass.removal_set.insert(id);
}

void serve_server_connections(const poll_set& set, pass_state& pass, uint64_t now) {
  for (auto it = connection_table.begin(); it != connection_table.end();) {
    const uint32_t id = it->first;
    {
      profiling_scope scope(names().tcp_loop);
      serve_connection(set, pass, id, it->second, now);
    }
    it = connection_table.upper_bound(id);
  }
  for (uint32_t id : pass.removal_set) {
    profiling_scope scope(names().http_remove);
    remove_tcp_connection(id);
  }
}

void serve_listeners(const poll_set& set, uint64_t now) {
  ctrl_run_mutex.must_own("run_server", 5);
  for (const bound_port& listener : bound_ports) {
    if (!set.readable(listener.socket.fd())) continue;
    profiling_scope scope(names().http_fork);
    accept_connection(listener);
    counters().tcp_syn.add(1, now);
  }
}

void serve_sip_clients(const poll_set& set, pass_state& pass, uint64_t now) {
  loop_counters& count = counters();
  for (auto it = sip_clients.begin(); it != sip_clients.end();) {
    auto current = it++;
    profiling_scope scope(names().sip_client);
    sip_client& c = current->second;
    const int fd = c.fd();
    if (set.writable(fd)) send_sip_tcp(c);
    if (set.readable(fd)) {
      count.sip_all.add(1, now);
      (c.is_tls ? count.sip_tls : count.sip_tcp).add(1, now);
      c.on_input();
    }
    if (c.is_closed()) pass.closed_sip_clients.emplace_back(current->first, c.domain);
  }
  for (const auto& [remote, name] : pass.closed_sip_clients) {
    auto range = sip_clients.equal_range(remote);
    for (auto it = range.first; it != range.second;) {
      if (it->second.domain == name)
        it = sip_clients.erase(it);
      else
        ++it;
    }
  }
}

// Walks a map by key, so that a handler may erase any entry, its own
// included: the walk goes on from the key it has served.
template <typename map_type, typename serve_function>
void walk_by_key(map_type& map, serve_function serve) {
  for (auto it = map.begin(); it != map.end();) {
    const auto key = it->first;
    serve(key, it->second);
    it = map.upper_bound(key);
  }
}

// One outgoing client per entry: the write side first (a kind's own
// rule), then one read: data to its input handler, nothing to its closed
// handler.
template <typename client, typename map_type, typename write_function>
void serve_client_map(const poll_set& set, map_type& map, const str& scope_name, write_function on_writable,
                      void (client::*on_data)(const str&), void (client::*on_closed)()) {
  walk_by_key(map, [&](const str& key, client& c) {
    profiling_scope scope(scope_name);
    const int fd = c.socket.fd();
    if (set.writable(fd)) {
      on_writable(c);
      if (map.find(key) == map.end()) return;
    }
    if (!set.readable(fd)) return;
    str data = c.socket.receive();
    if (data.empty())
      (c.*on_closed)();
    else
      (c.*on_data)(data);
  });
}

void serve_clients(const poll_set& set) {
  serve_client_map<webclient>(
      set, webclient_connections, names().web_client,
      [](webclient& c) {
        if (c.state == 2)
          c.start_request(true);
        else
          c.socket.send(str());
      },
      &webclient::on_input, &webclient::on_disconnect);
  serve_client_map<plain_client>(
      set, plain_client_connections, names().plain_client,
      [](plain_client& c) {
        if (c.state == 2)
          c.connected();
        else
          c.socket.send(str());
      },
      &plain_client::on_input, &plain_client::on_closed);
  serve_client_map<email_client>(
      set, email_connections, names().email_client,
      [](email_client& c) {
        if (c.socket.has_output()) c.socket.send(str());
        if (c.state == 2) c.connected();
      },
      &email_client::on_input, &email_client::on_closed);
}

void serve_pms_links(const poll_set& set, pass_state& pass) {
  for (const auto& entry : pms_links) pass.pms_keys.push_back(entry.first);
  for (int32_t key : pass.pms_keys) {
    auto it = pms_links.find(key);
    if (it == pms_links.end()) continue;
    pms_link& link = it->second;
    const int fd = link.socket.fd();
    if (set.writable(fd) && link.socket.has_output()) {
      link.socket.send(str());
      if (pms_links.find(key) == pms_links.end()) continue;
    }
    if (!set.readable(fd)) continue;
    str data = link.socket.receive();
    if (data.empty())
      pms_on_closed(link);
    else
      pms_on_input(link, data);
  }
}

void log_idle_pass() {
  const uint64_t passes = idle_pass_count++;
  if (passes == 0 || passes % 60 != 0 || !should_log(log_cat_general, 8)) return;
  log_add_message_global(log_cat_general, 8, 0,
                         str::format("HTTP/NTP/SNMP client waited for %d s",
                                     fmt_uint64(passes * (poll_loop_wait_ms / 1000))),
                         empty_str);
}

void connect_to(udp_socket& socket, const ip_endpoint& peer) {
  if (!socket.is_open()) return;
  sockaddr_in address = peer.to_sockaddr_in();
  if (connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
  const int error = errno;
  if (should_log(log_cat_general, 1))
    log_add_message_global(log_cat_general, 1, 0,
                           str::format("Could not connect DNS answer socket to %s (error %d)",
                                       fmt_endpoint(peer), fmt_int(error)),
                           empty_str);
}

}  // namespace

void connect_dns_answer_pair() {
  connect_to(dns_loopback_in, dns_loopback_out.local_endpoint());
  connect_to(dns_loopback_out, dns_loopback_in.local_endpoint());
}

void poll_loop_pass(poll_set& set, int32_t wait_ms) {
  pass_state& pass = temporaries();
  pass.clear();
  kadmel_flush();
  build_poll_set(set, pass);

  ctrl_run_mutex.unlock("run_server", 3);
  const int ready = set.wait(wait_ms);
  const int wait_error = errno;
  ctrl_run_mutex.lock("run_server", 4);
  const uint64_t now = now_ns();

  if (ready < 0) {
    if (wait_error != EINTR && wait_error != EBADF && wait_error != ETIMEDOUT && should_log(log_cat_general, 4))
      log_add_message_global(log_cat_general, 4, 0, str::format("select returns error %d", fmt_int(wait_error)),
                             empty_str);
    return;
  }
  if (ready == 0) {
    log_idle_pass();
    return;
  }
  idle_pass_count = 0;
  serve_datagrams(set, now);
  serve_database_clients(set, mongodb_connections, "Connection closed on MongoDB");
  serve_database_clients(set, mariadb_connections, "Connection closed on MariaDB");
  serve_server_connections(set, pass, now);
  serve_listeners(set, now);
  serve_sip_clients(set, pass, now);
  serve_clients(set);
  serve_pms_links(set, pass);
  pass.clear();
}

void run_poll_loop(poll_set& set) {
  connect_dns_answer_pair();
  for (;;) poll_loop_pass(set, poll_loop_wait_ms);
}
