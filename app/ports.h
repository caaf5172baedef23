// Which port the system listens on for a protocol and address family, as
// phones and generated documents need it: answered from bound_ports, so
// the port of a socket that is open, not the configured value.
//
// Control side. get_http_port and get_ldap_port check that the caller
// holds ctrl_run_mutex; the text form of the HTTP query does not.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The port of the first web listener (kind 0 or 1) whose bound address has
// the length of the given raw address (so the same family) and whose TLS
// flag equals secure; 0 when there is none.
int32_t get_http_port(bool secure, const str& address);
// The same as decimal text, empty when there is none.
str get_http_port_text(bool secure, const str& address);
// The same for the LDAP listeners (kind 5), as decimal text.
str get_ldap_port(bool secure, const str& address);
