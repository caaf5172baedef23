// Random credentials that the system hands out when it creates or resets
// accounts, domains, PINs and links: a 16-character password and a 10-digit
// number.
//
// Both draw on the operating system's secure random source and keep no
// state, so any thread may call them; the callers are control-side code.
#pragma once

#include "foundation/str.h"

// 16 characters of "0-9a-zA-Z!$+#*_-", each one equally likely.
str random_password();

// 10 decimal digits, each one equally likely; a leading 0 is kept.
str random_digits();

// count lower-case hex digits, one random byte each (nonces, cnonces).
str random_hex_digits(int count);
