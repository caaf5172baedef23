#include "pbx/acd_cobj_standin.h"

void (*acd_stage_end_observer)(int32_t cobj, int32_t leg) = nullptr;
void (*acd_user_change_observer)(int32_t acd) = nullptr;

void acd_cobj::on_stage_end() {
  if (acd_stage_end_observer) acd_stage_end_observer(cobj_, leg_);
}

void acd_cobj::on_ringing(const call_response&) {}
void acd_cobj::on_connect(const call_response&, bool) {}
void acd_cobj::on_failure(int32_t, const call_response&, const str&, const str&) {}

void acd_send_user_change(int32_t acd) {
  if (acd_user_change_observer) acd_user_change_observer(acd);
}
