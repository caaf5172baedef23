#include "pbx/adhoc_record_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/log.h"

void (*adhoc_record_observer)(int32_t leg, const str& value) = nullptr;

void adhoc_record(const str& call_id, const str& value) {
  const int32_t leg = call_id.empty() ? 0 : legs.find(col_legs_id, call_id);
  if (leg <= 0) {
    if (should_log(log_cat_app, 4))
      log_add_message_global(log_cat_app, 4, 0, str::format("Record: Call %s not found", fmt_str(call_id)),
                             empty_str);
    return;
  }
  if (adhoc_record_observer) adhoc_record_observer(leg, value);
}
