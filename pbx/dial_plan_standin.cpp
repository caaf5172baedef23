#include "pbx/dial_plan_standin.h"

dial_result (*evaluate_dial_plan_hook)(int32_t plan, int32_t start, int32_t& trunk, str& request_uri,
                                       int32_t& preference, bool& loopback) = nullptr;

// No rule matches until dial plans are evaluated: code 1, outputs as on entry.
dial_result evaluate_dial_plan(int32_t plan, int32_t, int32_t, const str&, int32_t, int32_t& trunk, str& request_uri,
                               int32_t& preference, int32_t start, bool& loopback, str&) {
  trunk = 0;
  preference = start;
  loopback = false;
  if (evaluate_dial_plan_hook) return evaluate_dial_plan_hook(plan, start, trunk, request_uri, preference, loopback);
  return dial_result{1, str()};
}
