// What the SMTP and IMAP clients do with a DNS answer that reaches them.
//
// Stand-in until those clients resolve their servers through the bus: the
// SMTP client's answer is looked up by its key in email_connections and
// goes, like the IMAP client's, only to an observer that tests install (null
// in the program). Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "mail/email_client_standin.h"

// The result operations of the two clients.
void email_dns_result(email_client& client, const str& type, const str& name, const str& result);
void imap_dns_result(int32_t number, const str& type, const str& result);

// The intake's hooks: find the client, hand it the answer; false when no
// client is there.
bool deliver_email_dns_result(const str& key, const str& type, const str& name, const str& result);
bool deliver_imap_dns_result(int32_t number, const str& type, const str& result);

// Reports "email" with the client's adr or "imap" with the number.
extern void (*mail_dns_result_observer)(const char* client, const str& key, const str& type,
                                        const str& name, const str& result);
