// History-Info of call legs (RFC 7044): the chain of request URIs a call was
// sent to, each entry a name-addr whose `index` parameter gives its place in
// the tree (1, 1.1, 1.2, 1.1.1, ...).
//
// An incoming leg stores the entries its INVITE brought plus one for the
// INVITE's own request URI (column `history` of `legs`, entries joined by
// blanks). Each outgoing trunk leg gets the primary leg's entries plus one of
// its own, one level deeper, numbered by the call's outgoing legs (the count
// lives in `cobjs`.`history`).
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "foundation/uri.h"

// A new entry for target: index "<last entry's index>.<n>", or n alone when
// the list is empty or its last entry has no (or an empty) index. No display
// name; `index` is its only parameter.
name_addr history_info_entry(const std::vector<str>& history, const uri& target, int32_t n);
// Appends the composed history_info_entry; a non-empty reason rides in the
// entry's URI as the (escaped) header `Reason`.
void append_history_info(std::vector<str>& history, const uri& target, int32_t n, const str& reason);
// Appends an entry with n = 1 for target unless the last entry already names
// that URI (SIP URI comparison).
void add_incoming_history_info(std::vector<str>& history, const uri& target);
// The list of a new outgoing leg of the call object: the primary leg's stored
// entries plus one for target, numbered by the call's next outgoing count,
// which is saved back into the call object.
void add_outgoing_history_info(int32_t cobj, const uri& target, const str& reason, std::vector<str>& history);
// The entries of a stored `history` text. Blanks separate entries, except
// blanks inside a quoted display name or angle brackets and the blanks of an
// unquoted display name before its "<": a received entry with a display name
// comes back whole.
void history_info_split(const str& text, std::vector<str>& history);
// The entries joined with single blanks.
str history_info_text(const std::vector<str>& history);
