// Nothing reacts yet: a kind that accepts answers accepts every one.
#include "pbx/caller_cobj_standin.h"

void caller_cobj::on_connect(const call_response&) {}
void caller_cobj::on_failure(int32_t, const call_response&, const str&, const str&) {}
