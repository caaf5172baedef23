// Where an outgoing call's caller number comes from: the number lists that
// administrators type into the `ani`, `fani` and `eani` cells of accounts and
// domains, the named sources a caller-ID rule ends with (the extension's,
// the domain's, the ACD's, the trunk's, the From, the EPID, an alias or a
// literal number) and the values a rule can compare.
//
// A number list is blank-separated entries: a number (always), "+prefix:number"
// (when the called number's global form begins with the prefix) or
// "trunk-name:number" (on the trunk of that name, any case). Longer entries
// never apply; entries whose number cleans to nothing are passed over.
//
// Control side (ctrl_run_mutex held); no state. The only write is the EPID
// that the source `ext-epid` gives an account on its first use.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The cleaned number of the first entry that applies to a call over the
// trunk (0: none) to the called number (global number or SIP URI; empty:
// none), or the empty text.
str select_ani_from_list(int32_t domain, int32_t trunk, const str& list, const str& called);

// Ten random digits that no account's `epid` holds yet; nothing is stored.
str generate_epid();

// The call a caller-ID rule is evaluated for.
struct ani_call {
  int32_t domain = 0;
  int32_t account = 0;  // the caller; 0 for none
  int32_t trunk = 0;    // 0: the call leaves through no trunk
  int32_t cobj = 0;     // 0: no call object
  str called;           // global number or URI of the destination; may be empty
};

// Resolves the last field of a rule. True with the number and display name
// when the source applies and gives a number (`ext-alias` always does, even
// empty); false leaves both untouched. A text that names no source is a
// literal number.
bool resolve_ani_placeholder(const ani_call& call, const str& placeholder, str& number, str& display);

// The value a `var=` condition compares: false for a name that is no
// variable (value then empty). Writes no log line and never makes an EPID.
bool ani_variable(const ani_call& call, const str& name, str& value);
