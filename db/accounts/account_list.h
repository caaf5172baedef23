// The domain account list: one JSON document describing the accounts of a
// domain, all of them or those of one account type, for administration
// clients (the REST resource "userlist" of the domain scope).
//
// Built in one call from the tables and one system setting; no state
// between calls. Control side only, with ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// {"action":"domain-list","accounts":[...],"change":"<ac_dom_admin>"} with
// one object per account of the domain whose type equals type_filter byte
// for byte (every account for an empty filter). The filter "extensions"
// adds the extension members, "srvflags" the service-flag state. Account
// objects after the first are preceded by ",\r\n".
str domain_list_json(int32_t domain_id, const str& type_filter);
