// Packet capture of calls as the dialog state starts it.
//
// Stand-in until capture requests exist: the directory name is made as
// capture will make it, and the set-capture message (kind 72) is built with
// its fields. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// "pcap/YYYYMMDD/hhmm" of the local time now.
str pcap_directory_name();
void post_set_pcap(const str& call_id, int32_t cobj_id, const str& directory);
