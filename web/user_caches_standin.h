// Per-account state of the web side that the account code drops: cached
// address-book listings and the account logged in on each WebSocket
// connection.
//
// Stand-in until the REST user resources and WebSocket logins exist: there
// are no caches to drop (the drops go to observers that tests install), and
// the login of a connection is a map that the WebSocket code (or a test)
// fills. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <map>

// Null in the program, which records nothing; a test sets it to observe
// the calls.
extern void (*adrbook_cache_drop_observer)(int32_t account);
extern void (*adrbook_domain_cache_drop_observer)(int32_t domain);

void adrbook_cache_invalidate(int32_t account);
void adrbook_cache_invalidate_domain(int32_t domain);

// The account logged in on the server connection; 0 for none.
int32_t connection_login_account(uint32_t connection);
void set_connection_login_account(uint32_t connection, int32_t account);
