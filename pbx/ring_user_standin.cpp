// Until ringing lands: the other legs that still ring end, nothing else (no call-return
// number is stored).
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/call_hangup.h"
#include "pbx/cobj_timeouts.h"
#include "pbx/ring_user.h"

void cancel_ringing_legs(int32_t cobj, int32_t primary_leg, const str&, int32_t answering_leg, const call_response&) {
  for (int32_t l : legs.select(col_legs_ref, str::str_int(cobj))) {
    if (l == primary_leg || l == answering_leg) continue;
    if (legs.get(l, col_legs_teamshold).equals_cstring("true")) continue;
    if (legs.get(l, col_legs_state).equals_cstring("connected")) continue;  // only legs still ringing
    hangup_leg(cobj, l, 1487, str("Request Terminated"));
  }
  cancel_cobj_timeouts(static_cast<uint32_t>(cobj), false);
}
