// The "extcall" kind of a call object (outside calls, DISA and calling
// cards): a view built on the stack for one event from the call object id
// and a leg (0: the primary leg).
//
// Stand-in until the external-call port exists: an outside number goes to
// call_outbound_trunk and the call fails with 404 "Not Found" unless the
// call was placed (0) or handed to the user dialling (5); the DISA and
// calling-card dialogue (empty number) is not available. Otherwise the call
// behaves as a plain call (pbx/cobj_kind_standin.h). Tests see each handler
// through cobj_kind_observer. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "pbx/call_control_standin.h"

class extcall_cobj {
 public:
  extcall_cobj(int32_t cobj, int32_t leg);
  void start(const str& number);
  void on_ringing(const call_response& response, bool media, const str& early_media);
  void on_connect(const call_response& response);
  void on_failure(int32_t code, const str& reason, const call_response& response, const str& status_line);
  void on_hangup(int32_t leg, int32_t primary_leg);
  void on_audio_end();

  // A due time-out of the call (type and argument as armed): seen by tests only.
  void on_timeout(const str& type, const str& arg, int32_t leg);

  // Whether a hold (or resume) of the call is carried out: true while the call is "connected".
  bool on_hold(bool primary);

 private:
  int32_t cobj_;
  int32_t leg_;  // the call's primary leg unless given
};
