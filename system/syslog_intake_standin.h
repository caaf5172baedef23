// The intake of syslog messages from phones (read from syslog_sockets,
// which the listener code opens), kept for the accounts whose logs are
// being captured.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include "foundation/ip_address.h"
#include "foundation/str.h"

// Keeps the syslog line for the account whose phone sent it while that
// account's log is captured.
void syslog_capture_input(const ip_endpoint& sender, const str& data);
