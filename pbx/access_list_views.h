// The access lists and the automatic blacklisting as JSON text, read-only:
// every entry (the REST resource "access"), the white counts and
// connection counters ("access?type=ipadr"), and the sizes of the
// structures for the memory statistics (its member "sbc"), with the two
// failure counts it prints itself.
//
// Control side with ctrl_run_mutex held (the counters and failure records
// are the control side's); the lists themselves are read under
// access_list_mutex, taken here, and the comments of manual entries come
// from table accesslist after it is released.
#pragma once

#include <cstdint>

#include "foundation/str.h"

str access_list_json();
str access_counts_json();
str access_statistics_json();
int32_t authentication_failures_count();
int32_t authentication_list_count();
