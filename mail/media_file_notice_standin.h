// The end of the processing of a file the server finished writing: the
// notifications that wait for it (voicemail, recordings).
//
// Stand-in until those notifications exist: a capture trace (a name that
// begins with "pcap/" and ends with ".pcap") is only logged, as it will
// be; any other file goes to an observer that tests install (null in the
// program) and nothing is sent. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// text is not used.
void media_file_written(int32_t domain, const str& text, const str& file);

extern void (*media_file_observer)(int32_t domain, const str& file);
