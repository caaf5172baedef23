#include "pbx/call_hangup_standin.h"

std::vector<hangup_request> hangup_requests;

void hangup_call(int32_t call, int32_t code, const str& reason, bool) {
  hangup_requests.push_back({call, code, reason});
}
