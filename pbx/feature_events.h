// Feature requests that phones send in the bodies of their
// "as-feature-event" subscriptions (CSTA XML SetForwarding,
// SetDoNotDisturb, SetAgentState): forwarding, do-not-disturb and the ACD
// agent state of the account change from the phone's own keys.
//
// Control side only (ctrl_run_mutex held), within registration processing.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Applies the body to the account; the registration row gives the phone's
// address for the extension log. Malformed XML only means fewer elements
// are recognised.
void apply_feature_request(int32_t account, int32_t registration, const str& body);
