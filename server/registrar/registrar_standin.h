// What the registration messages ask of the registrar: handling a REGISTER
// of a record (again, once its policy has arrived) and answering a pending
// one with the control side's decision.
//
// Stand-in until the registrar exists: both only go to their observers,
// null in the program; a test sets them. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "server/registrar/reg_instance_standin.h"

extern void (*handle_register_request_observer)(reg_instance& record, const sip_message& request);
extern void (*register_response_observer)(reg_instance& record, uint32_t cseq, int32_t code,
                                          const str& reason, int32_t expires);

void handle_register_request(reg_instance& record, const sip_message& request);
void register_response(reg_instance& record, uint32_t cseq, int32_t code, const str& reason,
                       int32_t expires);
