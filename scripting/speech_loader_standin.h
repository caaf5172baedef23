// The speech loader of the scripting bridge: fetches or synthesises missing
// prompt files and then hands the held message back with
// speech_request_done (pbx/soap/media.h).
//
// Stand-in until the scripting bridge exists: nothing can fetch, so every
// request is reported undelivered at once (the message still goes down and
// the names are tried again by a later request). A test that sets
// on_load_speech takes the request over instead and finishes it itself.
// Control side, ctrl_run_mutex held.
#pragma once

struct speech_request;

void load_speech(const speech_request& request);

extern void (*on_load_speech)(const speech_request& request);
