// The "attendant" kind of a call object (the call handler of extensions and
// auto attendants): a view built on the stack for one event from the call
// object id and a leg (0: the primary leg).
//
// Stand-in until the call handler exists: a call to an extension rings all
// the extension's contacts and otherwise behaves as a plain call (ring-back,
// answer, failure and hang-up as pbx/cobj_kind_standin.h says); an auto
// attendant (no extension) is not available and the call is hung up. Tests
// see each handler through cobj_kind_observer. Control side,
// ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "pbx/call_control_standin.h"

class attendant_cobj {
 public:
  attendant_cobj(int32_t cobj, int32_t leg);
  void call_extension(const str& extension);
  void call_cell(const str& extension);
  // Rings the extension with ring_user; a call that rings nothing ends with
  // 480 "Temporarily Unavailable".
  void incoming_call(int32_t extension, bool flag, int32_t alias);
  void on_ringing(const call_response& response);
  // Always accepts the answer: the caller ends the other ringing legs.
  bool on_connect(const call_response& response, bool internal);
  void on_failure(int32_t code, const call_response& response, const str& contact, const str& status_line);
  void on_hangup(int32_t leg, int32_t primary_leg);
  void on_audio_end();
  void on_other_leg_audio_end(const str& call_id);

  // A due time-out of the call (type and argument as armed): seen by tests only.
  void on_timeout(const str& type, const str& arg);

  // Whether a hold (or resume) of the call is carried out: true while the
  // call is "connected" or, for the plain calls rung here, a leg of it is.
  bool on_hold(bool primary);

 private:
  int32_t cobj_;
  int32_t leg_;  // the call's primary leg unless given
};

// 180 when the ring180 setting that applies to the leg is "true" (its
// trunk's for a trunk leg, the system's otherwise), else 183.
int32_t ringing_response_code(int32_t leg);
