// Control-side end of the trunk messages and system notifications: the
// handlers of the up kinds 1, 3, 47 and 80 (trunk status, access-list
// entries, e-mails to the administrator, rejected certificates). Each
// handler takes the payload of its kind and reads fields in any order,
// skipping unknown tags; unparsable numbers count as 0.
//
// Callback thread (handlers) or any control-side code, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "bus/post_trunk.h"
#include "foundation/str.h"

void soap_admin_email(const str& payload);              // kind 1
void process_trusted_address(const str& payload);       // kind 3
void process_rejected_certificate(const str& payload);  // kind 47
void process_trunk_status(const str& payload);          // kind 80

// Notifications sent for the two media and call time-out types, for the
// SNMP agent; changed only by soap_admin_email.
extern uint32_t rtp_timeout_notifications;
extern uint32_t call_timeout_notifications;
