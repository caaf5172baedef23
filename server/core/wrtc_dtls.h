// The server's end of a browser call's DTLS handshake, which runs on the
// control side: the handler of down kind 26, which sends the control side's
// DTLS records on the leg's RTP sockets, installs the SRTP keys the
// handshake exported, or marks the leg so that it asks for no further
// handshake; and the builder of up kind 25, with which the media code
// reports the start condition, every received DTLS datagram and the
// release of a leg.
//
// Server side, srv_run_mutex held (the handler on the SIP timer thread, the
// builder on the media thread or wherever a leg is released).
#pragma once

#include "foundation/str.h"

// Handler of kind 26: "send", "keys" or "reset" for the leg with the
// Call-ID; an unknown Call-ID ends it after lookup_index's report, an
// unknown action silently.
void soap_wrtc_dtls_output(const str& payload);

// Kind 25 with the Call-ID, the action ("dtlsstart", "dtlsinput",
// "dtlsclean") and the data, built and posted up.
str build_wrtc_dtls(const str& data, const str& call_id, const str& action);
void out_wrtc_dtls(const str& data, const str& call_id, const str& action);
