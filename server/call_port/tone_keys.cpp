// SRTP keys of a call leg applied to its two contexts, and switched off.
#include "server/call_port/tone_keys.h"

#include "server/call_port/call_port.h"

void call_port::rekey_srtp_rx() { rekey_srtp_rx_on(*this); }

void call_port::rekey_srtp_tx() { rekey_srtp_tx_on(*this); }

void call_port::clear_srtp() { clear_srtp_on(*this); }
