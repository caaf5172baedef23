// The Via branch of the requests the server side sends: a stable hash of
// the message (Call-ID, the branch of the topmost Via, CSeq number and
// method), written behind ";branch=z9hG4bK-" by the send path. Pure
// functions; any thread.
#pragma once

#include "foundation/str.h"
#include "server/sip/sip_message.h"

// 32 lower-case hex digits: MD5 of "<Call-ID> [<top Via branch> ]<CSeq><method>",
// with "INVITE" for the method when invite_branch is set, so that the ACK of
// a failed INVITE gets the INVITE's branch.
str branch_id(const sip_message& message);

// The value of one ';'-parameter of a Via value (names ignore case, quotes
// are removed); empty when the Via has no such parameter.
str via_parameter(const str& via, const str& name);

extern const str branch_prefix;  // ";branch=z9hG4bK-", RFC 3261's magic cookie and a dash
