#include "pbx/call_hangup_standin.h"

void (*hangup_call_observer)(const hangup_request& request) = nullptr;

void hangup_call(int32_t call, int32_t code, const str& reason, bool) {
  if (hangup_call_observer) hangup_call_observer({call, code, reason});
}
