// known_callids: the dialogs in which the server side originates requests,
// each with the CSeq number its next request gets and the number of its
// latest INVITE (which its ACK and CANCEL carry). Keyed by Call-ID, or by
// Call-ID, a blank and the local tag when a tag is given.
//
// Server side only, under srv_run_mutex; no lock of its own.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

struct known_callid {
  uint32_t next_number = 0;  // CSeq of the dialog's next request
  uint32_t invite_cseq = 0;  // CSeq of its latest INVITE; 0 before the first
};

extern std::map<str, known_callid> known_callids;

// Enters the dialog with a random first number (0-32767); an entry that
// exists keeps its counters.
void add_known_callid(const str& call_id, const str& tag);
void remove_known_callid(const str& call_id, const str& tag);
// Test seam: sees every removal first. Null in the program.
extern void (*remove_known_callid_observer)(const str& call_id, const str& tag);
// Moves the entry to the new tag (replacing one there); nothing when absent.
void rename_known_callid(const str& call_id, const str& old_tag, const str& new_tag);
// The CSeq number for a request about to be sent: the INVITE's number for
// ACK and CANCEL, otherwise the next number, which then grows by one. A
// dialog that is not known gets a random number plus 1 and stays unknown.
uint32_t next_cseq(const str& method, const str& call_id, const str& tag);
// What next_cseq would give, changing nothing; 0 for an unknown dialog.
uint32_t peek_cseq(const str& method, const str& call_id, const str& tag);
