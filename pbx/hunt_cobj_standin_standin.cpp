// Nothing reacts yet: a kind that accepts answers accepts every one.
#include "pbx/hunt_cobj_standin.h"

void hunt_cobj::on_ringing(const call_response&) {}
bool hunt_cobj::on_connect(const call_response&, bool) { return true; }
void hunt_cobj::on_failure(int32_t, const call_response&, const str&, const str&) {}
