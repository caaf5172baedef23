// The control side's half of a browser call's DTLS-SRTP handshake (RFC
// 5764). The browser's media sockets belong to the server side, the DTLS
// engine to the control side: the server posts every DTLS datagram of the
// leg up (kind 25), the records to send go down (kind 26 "send"), and once
// the handshake is complete the exported SRTP keys go down (kind 26
// "keys").
//
// The keys go down only when the browser's certificate matches the
// fingerprint of its SDP (RFC 5763): a handshake with anyone else who
// reached the leg's port would otherwise key the call for them.
//
// Control side: the callback thread (message handling and timers), with
// ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// Largest batch of records in one "send" message: below the usual path MTU.
constexpr int32_t dtls_send_batch = 1400;

// Handler of up kind 25: "dtlsstart", "dtlsinput" or "dtlsclean" for the
// browser call with the Call-ID on any WebSocket connection; a Call-ID no
// connection holds is dropped without a log line.
void process_wrtc_dtls(const str& payload);

// The output and retransmission callback of a browser call: its pending
// records in "send" messages of at most dtls_send_batch bytes (a longer
// record alone), the timer re-armed with 1, 2, 4 ... 32 seconds while the
// handshake runs; once complete the timer stops and the keys go down.
// Profiling scope "DTLS retransmit callback".
void dtls_retransmit(const str& call_id);

// Posts kind 26 "send" with the records and empties the buffer; an empty
// buffer posts nothing.
void post_dtls_send(const str& call_id, str& records);

// Whether the certificate (DER) has the SDP fingerprint attribute's value:
// "sha-1", "sha-256", "sha-384" or "sha-512", a blank, the digest as hex
// pairs separated by colons, case ignored. Anything else does not match.
bool fingerprint_matches(const str& certificate_der, const str& fingerprint);
