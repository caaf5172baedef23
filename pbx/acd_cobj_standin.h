// What call control asks of the ACD kind: its reaction when a call's
// progress stage ends, and the user-change event of an ACD's watchers.
//
// Stand-in until the ACD exists: the stage end and the user change go to
// observers that tests install (null in the program); an ACD call cannot
// start, and its leg and prompt events log and hang the call up
// (pbx/cobj_kind_standin.h). Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "pbx/call_responses.h"

extern void (*acd_stage_end_observer)(int32_t cobj, int32_t leg);
extern void (*acd_user_change_observer)(int32_t acd);

class acd_cobj {
 public:
  acd_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(leg) {}
  void on_stage_end();
  void incoming_call(int32_t flag);
  void on_hangup(int32_t leg, int32_t primary_leg);
  void on_audio_end();
  void on_other_leg_audio_end(const str& call_id);
  // Reactions to an agent leg's responses: nothing happens yet.
  void on_ringing(const call_response& response);
  void on_connect(const call_response& response, bool internal);
  void on_failure(int32_t code, const call_response& response, const str& contact, const str& status_line);

  // A due time-out of the call (type and argument as armed): seen by tests only.
  void on_timeout(const str& type, const str& arg);

  // Whether a hold (or resume) of the call is carried out: true while the call is "connected".
  bool on_hold(bool primary, bool hold);
  // The music-on-hold source of the call: the domain's until the kind has its own.
  void get_moh_source(str& source, str& seek, int32_t& volume, int32_t& row_id);

 private:
  int32_t cobj_;
  int32_t leg_;  // the call's primary leg
};

void acd_send_user_change(int32_t acd);
