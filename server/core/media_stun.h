// STUN on the media ports: the look that the media loop takes at every
// datagram of a leg's RTP socket before the leg's RTP handler gets it. It
// answers valid ICE binding requests (and sends the leg's own triggered
// check back at once), and turns the first valid binding response into the
// "dtlsstart" notice that starts DTLS on the control side.
//
// A received request is accepted only when signed with the leg's local ICE
// password, a received response only with the remote one: the two keys are
// never tried crosswise.
//
// Media thread, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "foundation/udp_socket.h"

struct call_port;

enum class stun_outcome {
  go_on,     // hand the datagram to the leg's RTP handler as usual
  leg_done,  // consumed; read none of the leg's other sockets in this pass
};

// The leg's datagram from its RTP socket (rtp4 or rtp6), its source and the
// receive time of the pass.
stun_outcome media_stun_check(call_port& leg, udp_socket& socket, const str& datagram,
                              const ip_endpoint& source, uint64_t time);

// The XOR-MAPPED-ADDRESS value for the source, with the transaction id that
// masks an IPv6 address.
str xor_mapped_address(const ip_endpoint& source, const str& transaction_id);
