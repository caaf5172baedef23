#include "pbx/leg_state_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"

void (*leg_state_observer)(int32_t leg, const str& state) = nullptr;

void notify_leg_state(int32_t leg, const str& state) {
  legs.set(leg, col_legs_state, state, true, false);
  if (leg_state_observer) leg_state_observer(leg, state);
}

bool trunk_pcap_active(int32_t trunk) { return trunks.get(trunk, col_trunks_pcap).equals_cstring("true"); }
