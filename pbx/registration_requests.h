// Deciding the REGISTER and SUBSCRIBE requests that the registrar posts up
// (kind 43): who sends, for which target, with which expiry; keeping the
// table `registrations` (one row per registered contact or subscription);
// answering with kind 45; and everything that follows a new registration or
// subscription (notices, history, access list, first NOTIFY, re-provisioning).
// Phones that register by MAC address without an account are kept in
// mac_registrations instead.
//
// Callback thread, ctrl_run_mutex held (asserted before a row is written).
#pragma once

#include <cstdint>

#include "bus/post_registration.h"
#include "foundation/str.h"

// The effective expiry bounds in seconds at the last row written; 0 before.
extern int32_t registration_min_expires;
extern int32_t registration_max_expires;

// Every call posts exactly one kind-45 answer.
void registration_request(const registration_request_data& record);

// The granted expiry for a row of the event: a registration (empty event)
// between min and max, "message-summary" and "as-feature-event" between 5 ×
// min and 5 × max, "dialog" (any other event) the setting sub_expires, at
// least min.
int32_t granted_expiry(const str& event, int64_t requested, int32_t min, int32_t max);
// The `date` cell for an expiry in seconds from now (monotonic ns, 16 hex
// digits), with the grace of reg_grace for a positive expiry; with
// save_registration "true" also the saved `ad` cell.
void write_registration_expiry(int32_t row, int32_t expiry);
// Keeps the TCP/TLS connection that the tag names ("tcp:17", "ttl:a:b:17")
// open for the seconds plus 15; other tags and closed connections: nothing.
void keep_connection_open(const str& connection_tag, int32_t seconds);
