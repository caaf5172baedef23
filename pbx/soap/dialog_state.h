// The call control's two senders of a leg's dialog: its SIP state with what
// goes with it on the media side (kind 65), and the remote-party identity
// its far end sees (kind 62).
//
// post_dialog_state_set brings the leg's row up to date (stored code,
// connect time, leg state, capture directory) before it posts, whether or
// not the server still knows the leg. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// leg: the leg's row id in legs, 0 when the call has none yet (a rejected
// call). The prompt list is given before macro expansion.
void post_dialog_state_set(int32_t leg, const str& call_id, const str& prompt_list, bool loop, bool end_notice,
                           bool cache, const str& conference, int32_t code, const str& reason, bool chair,
                           const str& proxy_peer);

// Tells a browser phone on the leg's registration at once, then posts.
void post_dialog_cid_set(const str& call_id, const str& identity);

// Whether the registration the leg rings is held on a WebSocket connection.
bool is_websocket_leg(int32_t leg);
