// Nothing reacts yet: a kind that accepts answers accepts every one.
#include "pbx/ivrnode_cobj_standin.h"

void ivrnode_cobj::on_ringing() {}
void ivrnode_cobj::on_connect() {}
void ivrnode_cobj::on_failure(int32_t, const call_response&, const str&) {}
