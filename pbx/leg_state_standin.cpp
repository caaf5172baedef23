#include "pbx/leg_state_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"

bool trunk_pcap_active(int32_t trunk) { return trunks.get(trunk, col_trunks_pcap).equals_cstring("true"); }
