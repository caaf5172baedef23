#include "pbx/extcall_cobj_standin.h"

#include <climits>

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "pbx/call_hangup.h"
#include "pbx/call_object.h"
#include "pbx/cobj_kind_standin.h"
#include "pbx/trunks/outbound_trunk_call.h"

extcall_cobj::extcall_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(kind_view_leg(cobj, leg)) {}

void extcall_cobj::start(const str& number) {
  report_kind_handler("extcall start", cobj_, number);
  if (number.empty()) {
    hang_up_unavailable_kind(cobj_, "extcall");
    return;
  }
  dial_result result;
  int32_t new_leg = 0;
  int32_t owner = cobjs.get(cobj_, col_cobjs_iu).to_int();
  call_outbound_trunk(result, new_leg, cobj_, leg_, owner, number, INT32_MIN, false);
  // 5: the number was an account of the domain and the user dialling owns
  // the call now; hanging up would end a call that goes on elsewhere.
  if (result.code == 0 || result.code == 5) return;
  int32_t domain = cobj_domain(cobj_);
  if (should_log(log_cat_app, 5) || (domain > 0 && should_log_domain(log_cat_app, 5, domain)))
    log_call(domain, log_cat_app, 5,
             str::format("Call %d: Outside call to %s failed with code %d", fmt_int(cobj_), fmt_str(number),
                         fmt_int(result.code)));
  hangup_call(cobj_, 404, str("Not Found"), false);
}

void extcall_cobj::on_ringing(const call_response& response, bool media, const str& early_media) {
  report_kind_handler("extcall on_ringing", cobj_,
                      str::format("%s %d %s", fmt_str(response.port), fmt_bool(media), fmt_str(early_media)));
  plain_ringback(cobj_);
}

void extcall_cobj::on_connect(const call_response& response) {
  report_kind_handler("extcall on_connect", cobj_, response.port);
}

void extcall_cobj::on_failure(int32_t code, const str& reason, const call_response& response,
                              const str& /*status_line*/) {
  report_kind_handler("extcall on_failure", cobj_, str::format("%d %s", fmt_int(code), fmt_str(response.port)));
  int32_t failed = response.port.empty() ? 0 : legs.find(col_legs_id, response.port);
  plain_failure(cobj_, failed, code, reason);
}

void extcall_cobj::on_hangup(int32_t leg, int32_t primary_leg) {
  report_kind_handler("extcall on_hangup", cobj_, str::format("%d %d", fmt_int(leg), fmt_int(primary_leg)));
  plain_leg_end(cobj_, leg, primary_leg);
}

void extcall_cobj::on_audio_end() { report_kind_handler("extcall on_audio_end", cobj_, str()); }

void extcall_cobj::on_timeout(const str& type, const str& arg, int32_t leg) {
  report_kind_handler("extcall on_timeout", cobj_, str::format("%s %s %d", fmt_str(type), fmt_str(arg), fmt_int(leg)));
}

bool extcall_cobj::on_hold(bool primary) {
  report_kind_handler("extcall on_hold", cobj_, str(primary ? "primary" : "other"));
  return cobjs.get(cobj_, col_cobjs_state).equals_cstring("connected");
}
