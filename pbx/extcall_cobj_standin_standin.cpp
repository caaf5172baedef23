// Nothing reacts yet: a kind that accepts answers accepts every one.
#include "pbx/extcall_cobj_standin.h"

void extcall_cobj::on_ringing(const call_response&, bool, const str&) {}
void extcall_cobj::on_connect(const call_response&) {}
void extcall_cobj::on_failure(int32_t, const str&, const call_response&, const str&) {}
