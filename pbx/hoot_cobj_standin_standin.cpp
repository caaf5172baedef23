// Nothing reacts yet: a kind that accepts answers accepts every one.
#include "pbx/hoot_cobj_standin.h"

void hoot_cobj::on_ringing(const call_response&) {}
void hoot_cobj::on_connect(const call_response&) {}
void hoot_cobj::on_failure(int32_t, const call_response&) {}
