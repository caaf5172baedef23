// Logging of received SIP packets ("SIP Rx") into the system log and the
// domain logs, and the watch list of senders whose packets are always
// logged.
//
// The system log takes a packet when the setting of its kind of traffic is
// on or its sender is watched; a domain's log takes it once routing knows
// the domain, when that domain's filter selects it, at most once per
// packet. The watch list has two copies with their own caches: the server's
// (srv_read_registry) and the control side's (its own settings store,
// reached through ctrl_watchlist_setting). Everything but
// sip_watchlist_match runs on server threads under srv_run_mutex;
// sip_watchlist_match is for control-side callers under ctrl_run_mutex.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "server/sip/sip_message.h"

enum sip_traffic_kind : int32_t {
  sip_traffic_register,
  sip_traffic_dialog,
  sip_traffic_subscribe,
  sip_traffic_other,
};

// REGISTER wins over a call port; INVITE, CANCEL or a port index 0-1023 win
// over SUBSCRIBE and NOTIFY.
sip_traffic_kind sip_traffic_kind_of(const str& cseq_method, int32_t port);

// The system log's decision and line; once per received packet.
void log_sip_rx_system(const sip_message& message);
// The domain log's decision and line. Sets the message's domain (unless
// domain is 0 or the message is a locally made answer) and marks it logged.
void log_sip_rx(sip_message& message, int32_t domain, int32_t port);

// Whether the raw address (4 or 16 bytes) is on the watch list.
bool srv_sip_watchlist_match(const str& address);
bool sip_watchlist_match(const str& address);

// The control side's text of log_sip_watchlist; the program sets it at
// start-up. The default (null) reads as an empty list.
extern str (*ctrl_watchlist_setting)();

