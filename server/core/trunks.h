// The server side's end of the trunk messages: the handlers that create,
// update, re-register and remove the trunk objects (down kinds 61, 48 and
// 13), and the builders through which server-side code reports to the
// control side (up kinds 1, 3, 47 and 80; field layouts in
// bus/post_trunk.h).
//
// The build_ functions are pure; everything else runs on the server
// threads with srv_run_mutex held.
#pragma once

#include <cstdint>
#include <set>

#include "foundation/ip_address.h"
#include "foundation/str.h"

void soap_setup_trunk(const str& payload);       // kind 61
void soap_delete_trunk(const str& payload);      // kind 13
void soap_reregister_trunk(const str& payload);  // kind 48

// Kind 3: a permitting access-list entry over the first bits of address and
// port; port, duration and comment are left out when not positive / empty.
str build_trusted_address(const ip_endpoint& endpoint, int32_t bits, int32_t list, int32_t duration,
                          const str& comment);
void out_trusted_address(const ip_endpoint& endpoint, int32_t bits, int32_t list, int32_t duration,
                         const str& comment);

// Kind 80: status "code reason", its detail and the registration metrics,
// each left out when empty, and one field per associated address.
str build_trunk_status(const str& trunk_id, const str& status, const str& detail,
                       const str& metrics, const std::set<str>& addresses);
void out_trunk_status(const str& trunk_id, const str& status, const str& detail, const str& metrics,
                      const std::set<str>& addresses);

// Kind 1: type is the name of the notification's setting (email_...).
str build_admin_email(int32_t domain_id, const str& type, const str& subject, const str& body,
                      const str& attachment);
void out_admin_email(int32_t domain_id, const str& type, const str& subject, const str& body,
                     const str& attachment);

// Kind 47: a peer certificate that a check refused, for manual approval;
// der is the certificate's DER, sent as a PEM block.
str build_rejected_certificate(const str& subject, const str& type, const str& der);
void out_rejected_certificate(const str& subject, const str& type, const str& der);
