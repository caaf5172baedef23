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

struct call_port;
class sdp;

// A description that arrives while the leg's fax job runs: the T.38 peer's
// answer or re-INVITE. Stand-in: tells call_port_action_observer.
void fax_take_answer(call_port& leg, const sdp& received);
// A T.38 offer on an established leg that is not bridged; true when it
// started a fax reception. Stand-in: tells call_port_action_observer and
// gives fax_t38_offer_result (false in the program).
bool fax_take_t38_offer(call_port& leg, const sdp& received);
extern bool fax_t38_offer_result;
