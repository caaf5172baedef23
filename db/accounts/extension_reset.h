// Bringing an extension back to its initial state without deleting it (a
// hotel room at check-out, a handed-over desk phone), and emptying its
// mailbox.
//
// Both resets remove the mailbox content, greetings, recorded name, address
// book, app registrations and tokens, WebSocket sessions and calls of the
// extension and empty its settings row, optionally keeping its credentials;
// accounts that are not extensions are left untouched.
//
// No state of its own. Control side only, with ctrl_run_mutex held.
#pragma once

#include <cstdint>

struct web_session;

// Also deletes the call records; keeps `max_regs` with the credentials.
void reset_extension(int32_t account, const web_session& session, bool keep_credentials);
// Also releases the phones' buttons and templates; keeps `ldap_pass` with
// the credentials.
void cleanup_extension(int32_t account, const web_session& session, bool keep_credentials);
// Hangs up every call of the extension, drops its app registrations and
// tokens and closes its WebSocket connections.
void disconnect_extension(int32_t account);

void clear_mailbox_messages(int32_t account);
void clear_mailbox(int32_t account);
