#include "pbx/starcode_cobj_standin.h"

#include "foundation/log.h"
#include "pbx/call_hangup.h"
#include "pbx/call_object.h"

void (*starcode_process_observer)(int32_t cobj, const str& code) = nullptr;

void starcode_cobj::process(const str& code, bool) {
  if (starcode_process_observer) starcode_process_observer(cobj_, code);
  const int32_t domain = cobj_domain(cobj_);
  if (should_log(log_cat_app, 5) || should_log_domain(log_cat_app, 5, domain))
    log_call(domain, log_cat_app, 5, str::format("Call %d: Star code %s is not available", fmt_int(cobj_), fmt_str(code)));
  hangup_call(cobj_, 404, "Not Found", false);
}
