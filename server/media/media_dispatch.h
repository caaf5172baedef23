// One accepted RTP packet of a call leg on its way from the reception
// (rtp_receive.cpp) through the received media dispatch (media_dispatch.cpp)
// to the relay to the leg's RTP destinations (relay.cpp).
//
// Media thread, srv_run_mutex held; the views point into the datagram the
// media loop read and live only for the call.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct call_port;

struct received_packet {
  int32_t payload_type = 0;
  int32_t codec = -1;          // -1: the leg has no codec for the payload type
  str payload;                 // decrypted, SRTP tag removed
  uint32_t timestamp = 0;
  unsigned char timestamp_bytes[4] = {0, 0, 0, 0};
  const str* datagram = nullptr;  // as received
  int32_t header_length = 12;
  bool marker = false;
  bool ssrc_changed = false;
  bool video = false;
  uint64_t now = 0;            // monotonic ns the media loop read it
};

// The dispatch of an accepted packet to what consumes it on the leg, then
// the relay to its destinations.
void dispatch_received_media(call_port& leg, received_packet& packet);
