// Member types of a call leg whose media parts are not built yet: the SIPREC
// metadata and a recording entry.
//
// Stand-in: the types hold nothing and their operations do nothing. Used
// under srv_run_mutex as part of the leg.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "server/media_files_standin.h"

// SIPREC recording metadata of a leg.
struct rs_metadata {
  bool empty() const { return true; }
  str to_xml() const { return str(); }
  void clear() {}
};

// One recording file of a leg.
struct record_entry {
  record_file file;
  int32_t format = 0;  // 2: stereo
};
