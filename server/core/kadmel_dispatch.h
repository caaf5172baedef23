// The server side's dispatcher of the messages that come down from the
// control side, and the lookups its handlers share: a leg's name to its port
// index (lookup_index, through the Call-ID table callid_ports) and the
// pairing of repeated name and value tags (zip_pairs).
//
// The handler table is filled once at start-up (server/core/
// down_handlers.cpp) before any thread runs and only read afterwards.
// kadmel_dispatch, the handlers and the lookups run on the SIP timer thread
// (or another server thread) with srv_run_mutex held.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "foundation/str.h"

// A server handler takes the payload of its kind's field.
using down_handler = void (*)(const str& payload);

// By kind number; null where the server has no handler. Only the down kinds
// of the catalogue (bus/soap_tags.h) are ever called.
extern down_handler down_handlers[256];

// Fills down_handlers; once, at start-up.
void install_down_handlers();

// Hands every field of message to the handler of its kind, in order; fields
// of other kinds are skipped without a log line. True when the message held
// a start-dialog field (kind 78).
bool kadmel_dispatch(const str& message);

// SIP Call-ID of a leg to its port index; filled when a leg is allocated for
// a Call-ID, emptied when it is freed. Ascending Call-ID order is the order
// in which the media loop walks the legs.

// The port index (0-1023) of the leg in use that the call-id text names: a
// Call-ID in callid_ports, else a decimal port index. -1, with a SIP log
// line at level 7, when it names none.
int32_t lookup_index(const str& name);

using str_pairs = std::vector<std::pair<str, str>>;

// Replaces pairs by (names[i], values[i]) while both lists have an i.
void zip_pairs(str_pairs& pairs, const std::vector<str>& names, const std::vector<str>& values);
