#include "pbx/cobj_timeout_dispatch_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "pbx/call_charging.h"

void (*cobj_timeout_dispatch_observer)(int32_t cobj, int32_t leg, const str& type, const str& arg) = nullptr;

void dispatch_cobj_timeout(int32_t cobj, int32_t leg, const str& type, const str& arg) {
  if (should_log(log_cat_general, 9))
    log_add_message_global(log_cat_general, 9, 0,
                           str::format("Call %d: Timeout type=%s arg1=%s arg2=%d", fmt_int(cobj), fmt_str(type),
                                       fmt_str(arg), fmt_int(leg)),
                           empty_str);
  // The next period of a charged call.
  if (type.equals_cstring("tocrg"))
    charge_tick(static_cast<uint32_t>(cobj), static_cast<uint32_t>(leg), legs.get(leg, col_legs_id), decimal{}, false,
                arg.equals_cstring("true"));
  if (cobj_timeout_dispatch_observer) cobj_timeout_dispatch_observer(cobj, leg, type, arg);
}
