// Stand-in until the call control's connection of legs exists: the three
// steps the ringing code relies on, nothing more.
#include "pbx/call_connect.h"
#include "pbx/call_connect_standin.h"

#include "bus/post_media.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "pbx/call_hangup.h"
#include "pbx/call_object.h"
#include "pbx/soap/dialog_state.h"
#include "pbx/soap/media.h"

void (*call_connect_observer)(const char* op, int32_t cobj, int32_t a, int32_t b) = nullptr;

namespace {

void answer(const str& port) {
  int32_t leg = port.empty() ? 0 : legs.find(col_legs_id, port);
  post_dialog_state_set(leg, port, str(), false, false, false, str(), 200, str("Ok"), false, str());
}

}  // namespace

void connect_call_ports(const str& a, const str& b, bool answered) {
  post_set_mohfile(b, str(), str(), 0, -512);
  post_set_mohfile(a, str(), str(), 0, -512);
  if (answered) {
    answer(b);
    answer(a);
  }
  post_connect_calls(b, a);
}

void disconnect_other_legs(int32_t cobj, int32_t keep, int32_t code, const str& reason) {
  if (call_connect_observer) call_connect_observer("disconnect", cobj, keep, 0);
  log_call(cobj_domain(cobj), log_cat_app, 8,
           str::format("Call %d: Disconnect all others except leg %d", fmt_int(cobj), fmt_int(keep)));
  const int32_t primary = cobjs.get(cobj, col_cobjs_leg).to_int();
  for (int32_t leg : legs.select(col_legs_ref, str::str_int(cobj))) {
    if (leg == primary || leg == keep) continue;
    if (legs.get(leg, col_legs_teamshold).equals_cstring("true")) continue;
    hangup_leg(cobj, leg, code, reason);
  }
}

void drop_call_after_connect(int32_t cobj, int32_t joining, int32_t target) {
  if (call_connect_observer) call_connect_observer("drop", cobj, joining, target);
  legs.set(joining, col_legs_ref, str::str_int(cobj), true, true);
}
