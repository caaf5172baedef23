// The fax objects of a call leg: the audio fax modem and the T.38 job.
//
// Stand-in until fax exists: the job only keeps what the fax requests give
// it. Used under srv_run_mutex as part of the leg.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

struct fax_modem {
  void reset() {}
};

struct fax_session {
  bool running = false;
  bool use_t38 = false;
  str file;
  std::vector<str> pages;
  int32_t page_count = 0;
  int32_t page_index = 0;  // the page being sent
  bool idle() const { return !running; }
  bool pages_left() const { return page_index < static_cast<int32_t>(pages.size()); }
  void reset() { *this = fax_session(); }
};
