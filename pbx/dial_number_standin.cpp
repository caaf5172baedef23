// Until dialling exists: the call object stays as it is; tests see the call.
#include "pbx/dial_number.h"
#include "pbx/dial_number_standin.h"

void (*dial_number_observer)(int32_t user, int32_t dial_plan, int32_t cobj, const str& number) = nullptr;

void dial_number(int32_t user, int32_t dial_plan, int32_t cobj, const str& number) {
  if (dial_number_observer) dial_number_observer(user, dial_plan, cobj, number);
}
