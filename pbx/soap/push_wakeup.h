// Calls to a mobile app registration reached by push: its call leg's
// packets carry the connection name "fcm:" and the app's push token. The
// INVITE is kept in fcm_calls for 60 seconds while a push notification
// wakes the app (which then fetches it over its WebSocket connection); a
// CANCEL drops the kept INVITE and sends a cancelling push. Every other
// packet of such a leg is dropped.
//
// Control side, ctrl_run_mutex held: the transmission on the callback
// thread, the expiry on the control timer queue, the WebSocket side on the
// control thread.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"
#include "foundation/timer.h"

struct sip_transmission;

struct fcm_call {
  int32_t domain = 0;
  int32_t port = 65536;  // call leg index
  str fields;            // render fields of the INVITE
  str media_port;
  timer expiry;          // removes the record
  str call_id;
};

// Waiting app calls by the call leg's port index.
extern std::map<int32_t, fcm_call> fcm_calls;

// The "fcm" branch of the transmission of kind 58.
void sip_push_wakeup(const sip_transmission& packet);

// Expiry of a waiting app call.
void expire_app_call(int32_t port);
