// What dialling asks of the call handler's subsystem: the mailbox-access
// numbers of a domain and an extension's do-not-disturb switch.
//
// Stand-in until the auto attendant exists: plain reads and writes of the
// rows, without external voicemail or mailbox policies. Control side
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// For a number that begins with the domain's non-empty `mb_prefix`: the
// extension named after the prefix (the caller when the name is empty and
// the caller is an extension), with the message index after a "*"; else 0.
int32_t mailbox_prefix_account(int32_t domain, const str& number, int32_t& message_index, int32_t caller);
// Stores the extension's `dnd` ("true" or "false").
void set_dnd(int32_t extension, const str& state);
