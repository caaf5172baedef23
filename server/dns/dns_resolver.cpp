// Requests of the resolver: sending, resending, matching answers to their
// questions and completing the waiters.
#include "server/dns/dns_resolver.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <set>

#include "foundation/clock.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "foundation/net_info.h"
#include "foundation/poll_set.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "server/dns/sip_dns_thread.h"

std::vector<ip_endpoint> system_dns_servers() {
  std::vector<ip_endpoint> out;
  for (const str& address : get_dns_servers()) out.emplace_back(address, 53);
  return out;
}

std::vector<ip_endpoint> (*dns_server_list)() = system_dns_servers;
str (*dns_search_domain)() = get_default_domain;

mutex dns_resolver_mutex;
dns_resolver global_resolver;
const int dns_retry_delays[7] = {500, 1000, 2000, 4000, 4000, 4000, 4000};

namespace {

constexpr int32_t sends_before_giving_up = 7;
constexpr int32_t give_up_ttl_s = 10;
constexpr int32_t default_negative_ttl_s = 60;  // no SOA to take it from
constexpr int max_alias_chain = 16;
constexpr int datagrams_per_pass = 8;  // per socket, so a flood cannot hold the thread

void log_dns(int level, const str& text) {
  if (should_log(log_cat_dns, level)) log_add_message_global(log_cat_dns, level, 0, text, empty_str);
}

str request_key(dns_type type, const str& name) { return dns_type_name(type) + str(" ") + name; }

void resend_timer(int32_t id) { global_resolver.resend_request(static_cast<uint32_t>(id)); }

void arm_resend(dns_request& r) {
  static const bool named = (set_callback_name(&resend_timer, "dns_resolver::resend_request"), true);
  (void)named;
  r.resend.callback(sip_timer_queue, ms_to_ns(dns_retry_delays[r.retries]),
                    callback_argument(&resend_timer, static_cast<int32_t>(r.id)));
}

// A socket of its own for one request, on a port drawn at random so that
// the port adds its 16 bits to those of the id; the host's choice when no
// drawn port is free.
void open_random_port(udp_socket& s, bool ipv6) {
  str any = str::str_repeat(0, ipv6 ? 16 : 4);
  for (int attempt = 0; attempt < 10 && !s.is_open(); attempt++)
    s.open(static_cast<int>(random_range(1024, 65536)), any, false);
  if (!s.is_open()) s.open(0, any, true);
}

void log_invalid(const str& message, const dns_record& r) {
  if (r.type == dns_wire_srv && r.data_length >= 6 && message.at(r.data_offset + 4) == 0 &&
      message.at(r.data_offset + 5) == 0) {
    log_dns(3, str::format("Received DNS SRV answer with port set to zero for domain %s",
                           fmt_str(r.owner)));
    return;
  }
  log_dns(1, str::format("DNS: Received invalid address specification %s",
                         fmt_str(hex_encode(message.substr(r.data_offset, r.data_length), false))));
}

struct record_group {
  str value;
  uint32_t ttl = 0;
};

struct alias_record {
  str owner;
  str target;
  uint32_t ttl;
};

struct alias_chain {
  std::set<str> names;                // the question name and every alias target
  str end;                            // the last name of the chain
  std::vector<alias_record> aliases;  // in chain order
  bool closed = false;                // an alias of the answer led back into the chain
};

// Follows the CNAME records from the question name; a loop or an invalid
// target ends the chain. A name error may come with the aliases that led
// to the missing name, so those count too.
alias_chain follow_aliases(const str& message, const dns_header_and_records& m, const str& qname) {
  alias_chain chain{{qname}, qname, {}};
  if (m.rcode != 0 && m.rcode != 3) return chain;
  for (int step = 0; step < max_alias_chain; step++) {
    const dns_record* found = nullptr;
    for (const dns_record& r : m.answers)
      if (r.type == dns_wire_cname && r.klass == dns_class_in && r.owner == chain.end) found = &r;
    if (!found) break;
    str target;
    if (!dns_record_text(message, *found, target)) {
      log_invalid(message, *found);
      break;
    }
    if (chain.names.count(target)) {  // a loop: the chain ends where it closes
      chain.closed = true;
      break;
    }
    chain.aliases.push_back({found->owner, target, found->ttl});
    chain.names.insert(target);
    chain.end = target;
  }
  return chain;
}

// The records of the asked type whose owner is on the chain, as result
// texts per owner with the smallest TTL of each owner's records.
std::map<str, record_group> records_of_chain(const str& message, const dns_header_and_records& m,
                                             const std::set<str>& names, uint16_t wire) {
  std::map<str, record_group> groups;
  for (const dns_record& r : m.answers) {
    if (r.klass != dns_class_in || r.type != wire || !names.count(r.owner)) continue;
    str text;
    if (!dns_record_text(message, r, text)) {
      log_invalid(message, r);
      continue;
    }
    record_group& g = groups[r.owner];
    bool lines = r.type == dns_wire_srv || r.type == dns_wire_naptr;  // already CR LF ended
    if (!g.value.empty() && !lines) g.value.append_char('\n');
    g.value += text;
    if (g.ttl == 0 || r.ttl < g.ttl) g.ttl = r.ttl;
  }
  return groups;
}

// The negative lifetime of the first SOA record of the authority section
// (RFC 2308); false, with ttl untouched, when there is none.
bool soa_negative_ttl(const str& message, const dns_header_and_records& m, uint32_t& ttl) {
  for (const dns_record& r : m.authority)
    if (r.klass == dns_class_in && dns_soa_negative_ttl(message, r, ttl)) return true;
  return false;
}

// Whether the cached aliases from the chain's end come back to a name of
// the chain, or go on longer than any chain that is followed.
bool alias_chain_closes(dns_resolver& r, const alias_chain& chain) {
  std::set<str> seen = chain.names;
  str current = chain.end;
  for (int step = 0; step < max_alias_chain; step++) {
    str alias;
    if (!r.cache_lookup(current, dns_type_cname, alias, false) || alias.empty()) return false;
    str target = normalize_dns_name(alias.field_by_set(0, str(" \r\n")));
    if (seen.count(target)) return true;
    seen.insert(target);
    current = target;
  }
  return true;
}

int32_t ttl_of(uint32_t ttl) { return static_cast<int32_t>(ttl); }  // 2^31 and above read as below 1

}  // namespace

str normalize_dns_name(const str& name) {
  static const str trim(" \t\r\n");
  str out;
  for (int32_t i = 0;; i++) {
    str label = name.field(i, '.').trim_set(trim).to_lower();
    if (label.empty()) break;
    if (!out.empty()) out.append_char('.');
    out += label;
  }
  return out;
}

str qualify_dns_name(const str& name) {
  str n = normalize_dns_name(name);
  if (n.empty() || n.contains_char('.')) return n;
  str domain = normalize_dns_name(dns_search_domain());
  return domain.empty() ? n : n + str(".") + domain;
}

uint32_t dns_resolver::new_request_id() {
  for (int attempt = 0; attempt < 64; attempt++) {
    uint32_t id = random_range(1, 65536);
    if (!requests.count(id)) return id;
  }
  uint32_t start = random_range(1, 65536);
  for (uint32_t i = 0; i < 65535; i++) {
    uint32_t id = (start - 1 + i) % 65535 + 1;
    if (!requests.count(id)) return id;
  }
  return 0;
}

void dns_resolver::wake_thread() {
  if (wake_pipe[1] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  char byte = 'w';
  ssize_t n = write(wake_pipe[1], &byte, 1);  // a full pipe already wakes the thread
  (void)n;
}

void dns_resolver::send_query(dns_request& r, const ip_endpoint& to) {
  bool ipv6 = to.address.length() == 16;
  udp_socket& own = ipv6 ? r.socket6 : r.socket4;
  if (!own.is_open()) {
    open_random_port(own, ipv6);
    if (own.is_open()) wake_thread();
  }
  // Without a socket of its own the query leaves from the thread's socket.
  udp_socket& s = own.is_open() ? own : (ipv6 ? resolver_socket6 : resolver_socket4);
  if (!s.is_open() || !s.set_destination(to)) return;
  s.send(r.query);  // a lost datagram is covered by the resends
}

void dns_resolver::request_dns(const str& name, dns_type type, const callback_argument& callback) {
  str qname = qualify_dns_name(name);
  if (qname.empty()) {
    log_dns(6, str("DNS: Cannot resolve empty DNS address"));
    return;
  }
  mutex_guard guard(dns_resolver_mutex, "dns_resolver::request_dns");
  str key = request_key(type, qname);
  auto waiting = pending.find(key);
  if (waiting != pending.end()) {
    requests[waiting->second]->waiters.push_back(callback);
    log_dns(8, str::format("DNS: we have already a request pending for this address %s", fmt_str(key)));
    return;
  }
  uint32_t id = new_request_id();
  if (id == 0) {
    log_dns(1, str::format("DNS: No free request id for %s", fmt_str(key)));
    return;
  }
  auto owned = std::make_unique<dns_request>();
  dns_request& r = *owned;
  r.id = id;
  r.name = qname;
  r.type = type;
  r.query = build_dns_query(qname, id, type);
  r.waiters.push_back(callback);
  arm_resend(r);
  pending[key] = id;
  requests[id] = std::move(owned);
  if (server.empty()) {
    std::vector<ip_endpoint> list = dns_server_list();
    if (!list.empty()) {
      server = list.front();
      log_dns(8, str::format("DNS: Use DNS server %s", fmt_str(server.to_string())));
    } else {
      log_dns(4, str("DNS: No server found"));
    }
  }
  if (!server.empty()) {
    send_query(r, server);
    log_dns(8, str::format("DNS: Request %s from server %s", fmt_str(qname),
                           fmt_str(server.to_string())));
  }
}

void dns_resolver::resend_request(uint32_t id) {
  dns_resolver_mutex.lock("dns_resolver::resend_request", 1);
  auto it = requests.find(id);
  if (it == requests.end()) {
    dns_resolver_mutex.unlock("dns_resolver::resend_request", 2);
    log_dns(0, str::format("DNS: Resending packet %d not found", fmt_int(static_cast<int>(id))));
    return;
  }
  dns_request& r = *it->second;
  r.retries++;
  if (r.retries >= sends_before_giving_up) {
    str name = r.name;
    dns_type type = r.type;
    dns_resolver_mutex.unlock("dns_resolver::resend_request", 3);
    log_dns(6, str::format("DNS: %d retry attempts failed for Id %d. Giving up...",
                           fmt_int(sends_before_giving_up), fmt_int(static_cast<int>(id))));
    add_cache(name, str(), give_up_ttl_s, type, false);
    call_and_delete(id);
    return;
  }
  if (r.retries == 1) servers = dns_server_list();
  for (const ip_endpoint& to : servers) send_query(r, to);
  arm_resend(r);
  dns_resolver_mutex.unlock("dns_resolver::resend_request", 4);
}

bool dns_resolver::from_known_server(const ip_endpoint& source) {
  if (!server.empty() && !(source != server)) return true;
  for (const ip_endpoint& s : servers)
    if (!(source != s)) return true;
  return false;
}

void dns_resolver::on_pdu_available(const str& message, const ip_endpoint& source) {
  {
    mutex_guard guard(dns_resolver_mutex, "dns_resolver::on_pdu_available");
    if (!from_known_server(source)) {
      log_dns(5, str::format("DNS: Dropped datagram from %s, no server asked there",
                             fmt_str(source.to_string())));
      return;
    }
  }
  uint32_t id = dns_message_id(message);
  if (!process_answer(message, id)) return;
  {
    mutex_guard guard(dns_resolver_mutex, "dns_resolver::on_pdu_available");
    if (source != server)
      for (const ip_endpoint& s : servers)
        if (!(source != s)) server = source;  // it answered: ask it first from now on
  }
  call_and_delete(id);
}

bool dns_resolver::process_answer(const str& message, uint32_t id) {
  dns_header_and_records m;
  if (!parse_dns_message(message, m)) {
    log_dns(3, str::format("DNS: Unreadable answer with id %d dropped", fmt_int(static_cast<int>(id))));
    return false;
  }
  if ((m.flags & 0xF8) != 0x80) return false;  // not a response to a standard query
  if (m.rcode != 0 && m.rcode != 2 && m.rcode != 3 && m.rcode != 5) return false;
  str qname;
  dns_type qtype = dns_type_a;
  {
    mutex_guard guard(dns_resolver_mutex, "dns_resolver::process_answer");
    auto it = requests.find(id);
    if (it == requests.end()) {
      log_dns(5, str::format("DNS: Answer with id %d matches no request, dropped",
                             fmt_int(static_cast<int>(id))));
      return false;
    }
    qname = it->second->name;
    qtype = it->second->type;
  }
  uint16_t wire = dns_wire_type(qtype);
  if (m.question_count != 1 || m.question_name != qname || m.question_type != wire ||
      m.question_class != dns_class_in) {
    log_dns(3, str::format("DNS: Answer with id %d asks %s type %d instead of %s, dropped",
                           fmt_int(static_cast<int>(id)), fmt_str(m.question_name),
                           fmt_int(m.question_type), fmt_str(qname)));
    return false;
  }
  if (!m.answers.empty())
    log_dns(9, str::format("DNS: Received response for %s with %d answers", fmt_str(m.answers[0].owner),
                           fmt_int(static_cast<int>(m.answers.size()))));

  // The question name's alias chain; records of any other owner are never
  // cached, so an answer cannot plant names it was not asked about.
  alias_chain chain = follow_aliases(message, m, qname);
  std::map<str, record_group> groups;
  if (m.rcode == 0) groups = records_of_chain(message, m, chain.names, wire);
  for (auto& [owner, target, ttl] : chain.aliases) add_cache(owner, target, ttl_of(ttl), dns_type_cname, false);
  for (auto& [owner, g] : groups) add_cache(owner, g.value, ttl_of(g.ttl), qtype, false);

  bool answered = qtype == dns_type_cname ? !chain.aliases.empty() : groups.count(chain.end) > 0;
  if (answered) return true;
  uint32_t negative_ttl = default_negative_ttl_s;
  bool soa = soa_negative_ttl(message, m, negative_ttl);
  // An alias alone: the caller follows it and asks for the target, unless
  // the aliases known by now lead back into the chain (or on past any
  // chain worth following): then no target exists and asking again would
  // never end, so the question is answered as failed.
  if (m.rcode == 0 && chain.end != qname && !soa) {
    if (!chain.closed && !alias_chain_closes(*this, chain)) return true;
    log_dns(3, str::format("DNS: Aliases of %s loop, no answer", fmt_str(qname)));
    add_cache(qname, str(), give_up_ttl_s, qtype, false);
    return true;
  }
  str negative_name = qtype == dns_type_cname ? qname : chain.end;
  str known;
  if (!cache_lookup(negative_name, qtype, known, false))
    add_cache(negative_name, str(), ttl_of(negative_ttl), qtype, false);
  return true;
}

void dns_resolver::call_and_delete(uint32_t id) {
  srv_run_mutex.must_own("dns_resolver::call_and_delete", 1);
  std::vector<callback_argument> waiters;
  std::unique_ptr<dns_request> done;
  {
    mutex_guard guard(dns_resolver_mutex, "dns_resolver::call_and_delete");
    auto it = requests.find(id);
    if (it == requests.end()) return;
    done = std::move(it->second);
    requests.erase(it);
    str key = request_key(done->type, done->name);
    pending.erase(key);
    waiters.swap(done->waiters);
    log_dns(9, str::format("DNS: erasing %s, id %d retry count %d,", fmt_str(key),
                           fmt_int(static_cast<int>(id)), fmt_int(done->retries)));
  }
  done.reset();  // closes its sockets and cancels its resend
  for (callback_argument& callback : waiters) callback.invoke();
}

void dns_resolver::add_descriptors(poll_set& set) {
  mutex_guard guard(dns_resolver_mutex, "dns_resolver::add_descriptors");
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  set.add(wake_pipe[0], true, false);
  for (auto& [id, r] : requests) {
    set.add(r->socket4.fd(), true, false);
    set.add(r->socket6.fd(), true, false);
  }
}

void dns_resolver::read_ready(const poll_set& set) {
  std::vector<std::pair<uint32_t, bool>> ready;  // request id, IPv6 socket
  {
    mutex_guard guard(dns_resolver_mutex, "dns_resolver::read_ready");
    if (wake_pipe[0] >= 0 && set.readable(wake_pipe[0])) {
      char drain[64];
      while (read(wake_pipe[0], drain, sizeof drain) > 0) {
      }
    }
    for (auto& [id, r] : requests) {
      if (r->socket4.is_open() && set.readable(r->socket4.fd())) ready.emplace_back(id, false);
      if (r->socket6.is_open() && set.readable(r->socket6.fd())) ready.emplace_back(id, true);
    }
  }
  for (auto [id, ipv6] : ready) {
    for (int n = 0; n < datagrams_per_pass; n++) {
      str data;
      ip_endpoint source;
      {
        mutex_guard guard(dns_resolver_mutex, "dns_resolver::read_ready");
        auto it = requests.find(id);
        if (it == requests.end()) break;  // completed by an earlier datagram
        udp_socket& s = ipv6 ? it->second->socket6 : it->second->socket4;
        if (!s.receive(data, source)) break;
      }
      if (data.empty()) continue;
      // A request's socket carries only its own answer.
      if (dns_message_id(data) != id) {
        log_dns(5, str::format("DNS: Datagram with a foreign id on the socket of id %d dropped",
                               fmt_int(static_cast<int>(id))));
        continue;
      }
      on_pdu_available(data, source);
    }
  }
}
