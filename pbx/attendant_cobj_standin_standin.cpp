#include "pbx/attendant_cobj_standin.h"

void attendant_cobj::incoming_call(int32_t, int32_t, int32_t) {}
void attendant_cobj::call_extension(const str&) {}
void attendant_cobj::call_cell(const str&) {}
