#include "pbx/leg_codec.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "pbx/call_object.h"

void set_leg_codec(const codec_request& request) {
  int32_t leg = request.call_id.empty() ? 0 : legs.find(col_legs_id, request.call_id);
  if (leg == 0) {
    if (should_log(log_cat_sip, 1))
      log_add_message_global(log_cat_sip, 1, 0,
                             str::format("Set codec: Call %s not found", fmt_str(request.call_id)), empty_str);
    return;
  }
  legs.set(leg, col_legs_codec, request.codec, true, true);
  int32_t domain = cobj_domain(legs.get(leg, col_legs_ref).to_int());
  if (should_log(log_cat_sip, 7) || (domain > 0 && should_log_domain(log_cat_sip, 7, domain)))
    log_call(domain, log_cat_sip, 7,
             str::format("Use codec %s for call-leg %s", fmt_str(request.codec), fmt_str(request.call_id)));
}
