// Row tests and time texts of call objects and legs.
#include "pbx/call_object.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/time_text.h"

bool cobj_exists(int32_t cobj) { return cobj > 0 && cobjs.row_exists(cobj); }

bool leg_exists(int32_t leg) { return leg > 0 && legs.row_exists(leg); }

int32_t cobj_domain(int32_t cobj) { return cobj_exists(cobj) ? cobjs.get(cobj, col_cobjs_domain).to_int() : 0; }

str call_time_now() { return format_time_ms(now_ms()); }

void log_call(int32_t domain, int category, int level, const str& text) {
  if (should_log(category, level)) log_add_message_global(category, level, 0, text, empty_str);
  if (domain > 0 && should_log_domain(category, level, domain))
    log_add_message_domain(category, level, domain, text, empty_str);
}
