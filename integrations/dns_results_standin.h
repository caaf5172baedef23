// What the web client and the plain TCP client do with a DNS answer that
// reaches them.
//
// Stand-in until those clients resolve their servers through the bus: the
// answer is looked up by its key in webclient_connections or
// plain_client_connections and goes only to an observer that tests install
// (null in the program). Control side, ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"
#include "integrations/web_client_standin.h"

void webclient_dns_result(webclient& client, const str& type, const str& name, const str& result);
void plain_client_dns_result(plain_client& client, const str& type, const str& name, const str& result);

// The intake's hooks: find the client by its key, hand it the answer;
// false when no client has that key.
bool deliver_webclient_dns_result(const str& key, const str& type, const str& name, const str& result);
bool deliver_plain_client_dns_result(const str& key, const str& type, const str& name, const str& result);

// Reports "wc" or "pc" with the client's key.
extern void (*web_dns_result_observer)(const char* client, const str& key, const str& type,
                                       const str& name, const str& result);
