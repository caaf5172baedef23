#include "pbx/outbound_trunk_standin.h"

dial_result (*call_outbound_trunk_hook)(int32_t& new_leg, int32_t cobj, int32_t primary_leg, int32_t account,
                                        const str& number, int32_t preference, bool cell) = nullptr;

void call_outbound_trunk(dial_result& result, int32_t& new_leg, int32_t cobj, int32_t primary_leg, int32_t account,
                         const str& number, int32_t preference, bool cell) {
  if (call_outbound_trunk_hook) {
    result = call_outbound_trunk_hook(new_leg, cobj, primary_leg, account, number, preference, cell);
    return;
  }
  result = dial_result{1, str()};
}
