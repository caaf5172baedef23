// The fax objects of a call leg: the audio fax modem and the T.38 job.
//
// Stand-in until fax exists: the job only keeps what the fax requests give
// it. Used under srv_run_mutex as part of the leg.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

struct fax_modem {
  int32_t state = 0;  // 0 idle; 3, 4, 7 and 8 take received audio, 7 a page
  bool page_gap = false;
  void reset() {
    state = 0;
    page_gap = false;
  }
  // The modem's next samples: silence.
  str output(int32_t samples) const { return str::str_repeat('\0', 2 * samples); }
};

// Received audio for the fax receiver; gap: the jitter buffer gave a packet up.
inline void fax_receive_audio(fax_modem& modem, const str& samples, bool gap) {
  (void)samples;
  if (gap && modem.state == 7) modem.page_gap = true;
}

struct fax_session {
  bool running = false;
  bool use_t38 = false;
  str file;
  std::vector<str> pages;
  int32_t page_count = 0;
  int32_t page_index = 0;  // the page being sent
  int32_t state = 0;       // 19 finished
  bool idle() const { return !running; }
  str next_packet() { return str(); }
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
