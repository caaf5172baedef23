#include "pbx/cobj_timeout_dispatch.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "pbx/acd_cobj_standin.h"
#include "pbx/alert_cobj_standin.h"
#include "pbx/attendant_cobj_standin.h"
#include "pbx/call_charging.h"
#include "pbx/call_object.h"
#include "pbx/caller_cobj_standin.h"
#include "pbx/conference_cobj_standin.h"
#include "pbx/extcall_cobj_standin.h"
#include "pbx/hoot_cobj_standin.h"
#include "pbx/hunt_cobj_standin.h"
#include "pbx/ivrnode_cobj_standin.h"
#include "pbx/mailbox_cobj_standin.h"
#include "pbx/orbit_cobj_standin.h"
#include "pbx/srvflag_cobj_standin.h"

void dispatch_cobj_timeout(int32_t cobj, int32_t leg, const str& type, const str& arg) {
  // The next period of a charged call: no kind takes part.
  if (type.equals_cstring("tocrg")) {
    charge_tick(static_cast<uint32_t>(cobj), static_cast<uint32_t>(leg), legs.get(leg, col_legs_id), decimal{}, false,
                arg.equals_cstring("true"));
    return;
  }
  str kind = cobjs.get(cobj, col_cobjs_type);
  int32_t domain = cobj_domain(cobj);
  log_call(domain, log_cat_general, 9,
           str::format("Call %d: Timeout type=%s arg1=%s arg2=%s", fmt_int(cobj), fmt_str(kind), fmt_str(type),
                       fmt_str(arg)));
  // Each view is built for this one event and writes its working columns
  // back when it goes out of scope.
  if (kind.equals_cstring("attendant")) attendant_cobj(cobj, 0).on_timeout(type, arg);
  else if (kind.equals_cstring("hunt")) hunt_cobj(cobj, 0).on_timeout(type, arg);
  else if (kind.equals_cstring("hoot")) hoot_cobj(cobj, 0).on_timeout(leg, type, arg);
  else if (kind.equals_cstring("extcall")) extcall_cobj(cobj, 0).on_timeout(type, arg, leg);
  else if (kind.equals_cstring("conference")) conference_cobj(cobj, 0).on_timeout(type, arg);
  else if (kind.equals_cstring("acd")) acd_cobj(cobj, 0).on_timeout(type, arg);
  else if (kind.equals_cstring("mailbox")) mailbox_cobj(cobj, 0).on_timeout(type, arg);
  else if (kind.equals_cstring("caller")) caller_cobj(cobj, 0).on_timeout(type, arg, leg);
  else if (kind.equals_cstring("ivrnode")) ivrnode_cobj(cobj, 0).on_timeout(type, arg);
  else if (kind.equals_cstring("alert")) alert_cobj(cobj, 0).on_timeout(type, arg);
  else if (kind.equals_cstring("orbit")) orbit_cobj(cobj, 0).on_timeout(type, arg);
  else if (kind.equals_cstring("srvflag")) srvflag_cobj(cobj, 0).on_timeout(type, arg);
}
