#include "pbx/call_control_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "pbx/call_hangup.h"

void (*leg_notice_observer)(const char* operation, int32_t leg, const leg_notice& notice) = nullptr;
void (*leg_refer_observer)(int32_t leg, const leg_refer& refer) = nullptr;

namespace {

// The leg's row, or 0 after the line "<what>: Call <port> not found".
int32_t find_leg(const char* what, const str& port, bool by_cid_too) {
  int32_t leg = port.empty() ? 0 : legs.find(col_legs_id, port);
  if (leg == 0 && by_cid_too && !port.empty()) leg = legs.find(col_legs_cid, port);
  if (leg == 0 && what && should_log(log_cat_sip, 8))
    log_add_message_global(log_cat_sip, 8, 0, str::format("%s: Call %s not found", fmt_cstring(what), fmt_str(port)),
                           empty_str);
  return leg;
}

void notice(const char* operation, const char* what, const leg_notice& n) {
  int32_t leg = find_leg(what, n.port, false);
  if (leg != 0 && leg_notice_observer) leg_notice_observer(operation, leg, n);
}

}  // namespace

void on_leg_dtmf(const leg_notice& n) { notice("on_leg_dtmf", "DTMF", n); }

void refer_call(const leg_refer& refer) {
  int32_t leg = find_leg("Refer", refer.port, false);
  if (leg != 0 && leg_refer_observer) leg_refer_observer(leg, refer);
}
