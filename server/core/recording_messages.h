// The recording reports that the server side sends up to the call
// control: a phone switched recording (kind 20), a media file was written
// (kind 30), a fax transmission made progress (kind 85).
//
// Each kind has a pure builder (build_...) that returns the whole message,
// one outer field of the kind, and a poster (out_...) that appends it to
// the up queue. Posters run on a server thread with srv_run_mutex held. A
// port index is the leg's slot number, sent as signed decimal text.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// value: the SIP INFO's "Record" header as received ("on", "off").
str build_record_switch(int32_t port, const str& value);
// port_text: the fax leg's port index for a received fax document, else
// empty; domain 0 for none.
str build_media_file_written(int32_t domain, const str& port_text, const str& file);
// body: {"state":…,"page":…,"pages":…,"percent":…}, every member a string.
str build_fax_progress(int32_t port, const str& body);

void out_record_switch(int32_t port, const str& value);
void out_media_file_written(int32_t domain, const str& port_text, const str& file);
void out_fax_progress(int32_t port, const str& body);
