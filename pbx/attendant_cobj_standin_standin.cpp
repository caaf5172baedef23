// Nothing reacts yet: a kind that accepts answers accepts every one.
#include "pbx/attendant_cobj_standin.h"

void attendant_cobj::on_ringing(const call_response&) {}
bool attendant_cobj::on_connect(const call_response&, bool) { return true; }
void attendant_cobj::on_failure(int32_t, const call_response&, const str&, const str&) {}
