// The Via branch of a request the server side sends.
//
// Stand-in until the branch identifier exists: the MD5 of the Call-ID,
// CSeq number and method, which keeps one value per request. Pure; any
// thread.
#pragma once

#include "foundation/str.h"
#include "server/sip/sip_message.h"

// 32 lower-case hexadecimal digits.
str branch_id(const sip_message& message);
