// The "hunt" kind of a call object (hunt groups): a view built on the stack
// for one event from the call object id and a leg (0: the primary leg).
//
// Stand-in until hunt groups exist: a hunt call cannot start (logged, hung
// up), and the end of a leg does what a hunt group does with it; tests see
// each call through cobj_kind_observer (pbx/cobj_kind_standin.h). Control
// side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "pbx/call_responses.h"

class hunt_cobj {
 public:
  hunt_cobj(int32_t cobj, int32_t leg);
  void on_ringing(const call_response& response);
  bool on_connect(const call_response& response, bool internal);
  void on_failure(int32_t code, const call_response& response, const str& contact, const str& status_line);
  void incoming_call(const str& text);
  // The whole call ends with 486 "Busy Here" when the caller's leg ended or
  // the call is connected; a ringing member's leg ending changes nothing.
  void on_hangup(int32_t leg, int32_t primary_leg);
  void on_audio_end();
  void on_other_leg_audio_end(const str& call_id);

  // A due time-out of the call (type and argument as armed): seen by tests only.
  void on_timeout(const str& type, const str& arg);

  // Whether a hold (or resume) of the call is carried out: true while the call is "connected".
  bool on_hold(bool primary);
  // The music-on-hold source of the call: the domain's until the kind has its own.
  void get_moh_source(str& source, str& seek, int32_t& volume, int32_t& row_id);

 private:
  int32_t cobj_;
  int32_t leg_;  // the call's primary leg unless given
};
