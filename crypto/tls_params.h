// What surrounds every tls: the version words of the settings and their
// wire values, and the process-wide store of TLS sessions that the server
// side keeps for resumption by session id.
//
// The store and its entries belong to the control side: the connections
// use it on the control thread and the delete timers run on the callback
// thread, both with ctrl_run_mutex held. Entries live until their timer
// runs out (lifetime seconds after the last store or resumption), a fatal
// alert arrives on a connection using them, or the process ends; nothing
// is written to disk.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"
#include "foundation/timer.h"

// "tls10", "tls11", "tls12", "tls13" (exact case) to their TLS wire values;
// any other word gives the default.
uint32_t tls_version_from_word(const str& word, uint32_t default_version);
// The same for DTLS: "tls10" 0xFEFF, "tls11" 0xFEFE, "tls12" 0xFEFD.
uint32_t dtls_version_from_word(const str& word, uint32_t default_version);

struct tls_session {
  timer expiry_timer;  // runs tls::session_delete with the session id
  str cipher_suite;    // 2 bytes
  str master_secret;   // 48 bytes
  str peer_name;       // from the client's verified certificate, if any
  uint32_t lifetime = 3600;  // seconds, counted from the last store or resumption
};

// The settings a tls reads while it runs, through hooks the settings store's
// owner sets once at start-up; called on the control side. Without them a
// stored session keeps its 3600 seconds and a server answers only DTLS peers.
//
// Seconds a stored or resumed session lives (setting tls_session_duration);
// 0 or less keeps the session's lifetime.
extern int32_t (*read_tls_session_duration)();
// Whether a server goes on with a Client Hello whatever server name it asks
// for (setting ignore_wrong_domain, and for SIP and LDAP connections also
// ignore_wrong_domain_sip_ldap).
extern bool (*tls_ignores_unknown_names)(bool sip_or_ldap);
// Whether the system answers for the server name: one of its domains or its
// own address (setting sys_adr).
extern bool (*tls_serves_name)(const str& name);

// The session cache of the servers: session id (32 random bytes chosen by
// the server) to session. No size limit: entries end by their timers.
extern std::map<str, tls_session> tls_sessions;

// Number of stored sessions ("tls_sessions" of the statistics).
int32_t tls_session_count();
