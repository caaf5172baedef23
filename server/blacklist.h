// Automatic blacklisting: floods of connections and repeated failed
// authentications turn into black host entries of the access lists
// (access_list.h) for blacklist_expires seconds, with a log line and a
// notification to the administrator.
//
// Connection counting: every connection a TCP listener accepts adds its
// weight to a counter of the peer's address per service; the counter lives
// blacklist_contdur seconds after its last connection, and reaching
// blacklist_conthres blacklists the address. Failure scoring: every failed
// authentication adds its weight (in sixteenths of an attempt) to a record
// per address and port that lives blacklist_period ms from its first event;
// reaching blacklist_attempts x 16 blacklists the address. Peers with white
// entries are spared.
//
// Threads: control side only (control thread, callback thread), with
// ctrl_run_mutex held; the settings are read at every use through
// read_listener_setting (control_settings.h).
#pragma once

#include <cstdint>
#include <map>

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "foundation/timer.h"

struct connection_counter {
  uint32_t count = 0;  // summed weights of the counted connections
  timer clear;         // drops the counter blacklist_contdur s after the last one
};

struct failure_record {
  uint64_t first = 0;  // monotonic ns of the first event
  int32_t score = 0;   // summed weights; -1 once it led to a blacklisting
};

// Address bytes (4 or 16) -> counter.
extern std::map<str, connection_counter> accept_sip_tcp;  // service 2
extern std::map<str, connection_counter> accept_http;     // every other service
// Address bytes and port (2 bytes, big-endian) -> record.
extern std::map<str, failure_record> authentication_failures;
// The records' first times, oldest first: their expiry order.
extern std::multimap<uint64_t, str> authentication_list;

// Counts one accepted connection of the endpoint's address: service 2 for a
// SIP listener, any other value for the rest; weight 1 plain, 3 TLS.
void count_connection(const ip_endpoint& endpoint, int32_t service, int32_t weight);
// Drops the counter of the endpoint's address (service 2, or any other for
// HTTP): the peer was authorised or found allowed.
void connection_counter_clear(const ip_endpoint& endpoint, int32_t service);
// Adds a weighted failed attempt of the endpoint. now: monotonic ns;
// service: the access transport 1 to 3; label: the black entry's comment
// ("SIP", "HTTP", "PROV", "accept"); extra: goes with the log line and the
// notification (for "SIP" the offending packet, which names the comment).
void authentication_failed(uint64_t now, const ip_endpoint& endpoint, int32_t weight, int32_t service,
                           const str& label, const str& extra);

// Forgets the endpoint's failure record (a white or manual entry was made).
void forget_authentication_failure(const ip_endpoint& endpoint);
// Drops the counter of an address (bytes) without touching the white count.
void drop_connection_counter(const str& address, int32_t service);

// Clear-timer callbacks of the two counter maps, bound to the address bytes.
void clear_sip_tcp(const str& address);
void clear_http(const str& address);

// The administrator's notification of a blacklisting (type
// email_blacklist_ip). Set at start-up by the program; by default nothing
// is sent.
extern void (*blacklist_notification)(const str& subject, const str& body, const str& extra);

// Drops every counter and record (tests and in-process restart).
void blacklist_clear();
