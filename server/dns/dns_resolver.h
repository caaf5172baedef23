// The system's one DNS client: the global resolver with its request tables
// and its cache of results.
//
// Callers ask with request_dns and a callback; the resolver sends the query
// over UDP to the host's DNS servers (or whatever dns_server_list gives),
// resends it with growing delays, takes only an answer that matches a
// request in flight by id, source and question, caches the question name's
// records and its alias chain, and then runs the callbacks, which read the
// result with cache_lookup. Every query goes out from a socket of its own on
// a random port with a random id, so an off-path sender has to guess both.
//
// Threads: request_dns, on_pdu_available, resend and expiry run on server
// threads with srv_run_mutex held; json_stringify may run on the control
// side. dns_resolver_mutex (recursive) guards the tables and the cache and is
// never held while callbacks run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/mutex.h"
#include "foundation/str.h"
#include "foundation/timer.h"
#include "foundation/udp_socket.h"
#include "server/dns/dns_message.h"

class poll_set;

// The DNS servers to ask, in order (address and port). The default gives
// the host's servers (the dns_server setting, else /etc/resolv.conf) on port
// 53; tests point it at servers of their own on loopback.
extern std::vector<ip_endpoint> (*dns_server_list)();
std::vector<ip_endpoint> system_dns_servers();

// The default search domain appended to dotless names. The default reads
// /etc/resolv.conf (get_default_domain).
extern str (*dns_search_domain)();

extern mutex dns_resolver_mutex;

struct dns_cache_entry {
  str value;     // result text; empty: the name has no record of the type
  timer expiry;  // runs dns_resolver::unregister_entry for the key
};

struct dns_request {
  uint32_t id = 0;                         // also the message id on the wire
  std::vector<callback_argument> waiters;  // run once on completion, in joining order
  str name;                                // normalised, qualified
  dns_type type = dns_type_a;
  str query;                               // kept for resending
  int32_t retries = 0;                     // resends so far
  timer resend;                            // runs dns_resolver::resend_request
  udp_socket socket4;                      // this request's own sockets, random ports
  udp_socket socket6;
};

class dns_resolver {
 public:
  dns_resolver() = default;
  dns_resolver(const dns_resolver&) = delete;
  dns_resolver& operator=(const dns_resolver&) = delete;

  // Cache (dns_cache.cpp).
  // True when a result is known (host file, cache entry, also an empty one,
  // or through a cached alias); out is the first address for A and AAAA
  // unless all, the whole value otherwise. False with out empty on a miss.
  bool cache_lookup(const str& name, dns_type type, str& out, bool all);
  // Stores (or with append extends by LF and value) the entry and arms its
  // expiry for ttl seconds; a ttl below 1 counts as 1.
  void add_cache(const str& name, const str& value, int32_t ttl, dns_type type, bool append);
  void unregister_entry(const str& key);
  // The last name of the cached alias chain that starts at name; name itself
  // when it has no alias. Loops end after a bounded number of steps.
  str canonical_name(const str& name);
  // The cache as [{"type":..,"name":..,"value":..,"duration":..},...].
  str json_stringify();

  // Requests (dns_resolver.cpp).
  // Starts a request for the name and type or joins the one in flight; the
  // callback runs once when it completes. An empty name is refused.
  void request_dns(const str& name, dns_type type, const callback_argument& callback);
  // One datagram from a resolver socket. Taken only when it comes from a
  // server that was asked, carries the id of a request in flight and repeats
  // its question; anything else is dropped and the request keeps waiting.
  void on_pdu_available(const str& message, const ip_endpoint& source);
  // Caches what a matching answer holds; false when the message is to be
  // ignored (not a standard response, an error code that says nothing about
  // the name, a question other than the request's, unreadable).
  bool process_answer(const str& message, uint32_t id);
  void call_and_delete(uint32_t id);
  void resend_request(uint32_t id);

  // The SIP DNS thread's part: adds the descriptors of the requests' sockets
  // and of the wake-up pipe to the set, and afterwards reads what became
  // readable.
  void add_descriptors(poll_set& set);
  void read_ready(const poll_set& set);

  std::map<uint32_t, std::unique_ptr<dns_request>> requests;  // by id
  std::map<str, uint32_t> pending;    // "TYPE name" -> id of the request in flight
  ip_endpoint server;                 // asked first; empty until needed
  std::vector<ip_endpoint> servers;   // asked on resends; empty until the first
  std::map<str, dns_cache_entry> cache;  // "TYPE name" -> entry

 private:
  uint32_t new_request_id();
  void send_query(dns_request& request, const ip_endpoint& to);
  bool from_known_server(const ip_endpoint& source);
  void wake_thread();
  int wake_pipe[2] = {-1, -1};  // written when a request opens a socket the thread must poll
};

extern dns_resolver global_resolver;

// Resend delays in ms, indexed by the resends done; the seventh run of the
// timer gives up.
extern const int dns_retry_delays[7];

// The name as it goes on the wire and into keys: the dot-separated labels,
// trimmed and lower-cased, up to the first empty one, joined with dots.
str normalize_dns_name(const str& name);
// The normalised name with the default search domain appended when it has
// no second label.
str qualify_dns_name(const str& name);
