// The control side's dispatcher of the messages that come up from the
// server side: each top-level field of a message goes to the handler of its
// kind in up_handlers.
//
// The table is filled once at start-up by the program (app/up_handlers.cpp),
// before any thread runs; it is only read afterwards. process_soap and the
// handlers run on the callback thread, inside the up-queue drain, with
// ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// A control handler takes the payload of its kind's field.
using up_handler = void (*)(const str& payload);

// By kind number; null where the control side has no handler. Only the up
// kinds of the catalogue (bus/soap_tags.h) are ever called.
extern up_handler up_handlers[256];

// Hands every field of message to the handler of its kind, in order; fields
// of other kinds are skipped without a log line.
void process_soap(const str& message);
