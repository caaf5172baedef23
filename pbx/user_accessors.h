// Account accessors used here ahead of their owner's full header.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The SIP URI text of one alias of the account ("sip:" alias "@" the alias's
// domain name); alias 0 means the account's primary alias.
str user_sip_uri(int32_t user, int32_t alias);
