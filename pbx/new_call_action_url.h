// The action URL of a new incoming call: the `acturl_newcall` of the
// extension and of the domain names a web request that the system sends for
// every new call, with the call's variables filled into its placeholders.
//
// Variables (all always present, empty where the source is empty): id,
// callid, domain, lang, clip, trunk ("lo" over the loopback trunk),
// extension, source, from/to (the stored name-addrs), from-/to-ani-raw (their
// user part or tel number), from-/to-display, target (the global routed
// number) and for each of from, to and target the number forms -ani (local),
// -ani-e164, -ani-nanpa, -ani-plus and -ani-row.
//
// Control thread, ctrl_run_mutex held; writes nothing.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "integrations/action_url_standin.h"

// Nothing is read or sent for an empty definition.
void send_new_call_action_url(int32_t cobj, int32_t leg, int32_t domain, const str& definition,
                              const str& routed_number, bool loopback, int32_t trunk, int32_t extension);

// The variable set that send_new_call_action_url hands to the web client.
action_variables new_call_variables(int32_t cobj, int32_t leg, int32_t domain, const str& routed_number,
                                    bool loopback, int32_t trunk, int32_t extension);
