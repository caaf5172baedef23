// The SIP side of the registrar for one reg_instance: REGISTER and
// registrar SUBSCRIBE handling (the policy request and its held requests,
// refusals, the digest check at a random interval of requests, NAT flow
// detection, the hand-over to the control side or the answer of an
// unchanged refresh), and the responses that apply the control side's
// decisions. The control side owns the accounts and decides every
// registration; this half only carries it out.
//
// Server threads (SIP timer thread for the bus handlers), srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "server/registrar/reg_instance.h"
#include "server/sip/sip_message.h"

// At most this many requests wait for the policy or for the control side.
constexpr size_t registrar_pending_limit = 10;

void handle_register_request(reg_instance& record, const sip_message& request);

// All values of the header under either name, each line split at "," and
// the pieces joined again with ","; empty when there is none.
str joined_header_values(const sip_message& request, const str& name, const str& compact);

// The control side's answer (kind 45) to the waiting request with that CSeq.
void register_response(reg_instance& record, uint32_t cseq, int32_t code, const str& reason, int32_t expires);
// The registrar's 200 to the request, with the granted expiry jittered.
void send_register_ok(reg_instance& record, const sip_message& request, const str& require);
// "eventlist" for a dialog SUBSCRIBE that supports it; otherwise empty.
str subscribe_require_value(const sip_message& request);
// The system's own Contact: "sip:" with the address, port and transport
// placeholders that the control side fills on the way out.
name_addr registrar_contact();
// A plain 200 "Ok" to the request.
void send_ok_response(reg_instance& record, const sip_message& request);

// Test seams: when set, they take the place of handle_register_request and
// register_response (the bus handlers' tests watch what reaches the
// registrar). Null in the program.
extern void (*handle_register_request_observer)(reg_instance& record, const sip_message& request);
extern void (*register_response_observer)(reg_instance& record, uint32_t cseq, int32_t code, const str& reason,
                                          int32_t expires);
