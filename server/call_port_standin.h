// call_port: the signalling state of one call leg, in a table of 1024 slots
// addressed by port index.
//
// Stand-in until call port signalling exists: a slot holds only the fields
// that the SIP writer reads and changes. Used under srv_run_mutex.
#pragma once

#include <cstdint>
#include <set>

#include "foundation/str.h"

struct call_port {
  bool proxy_mode = false;        // session descriptions pass through unchanged
  str sdp_text;                   // the leg's stored session-description text
  std::set<int32_t> video_formats;  // payload-type numbers of the leg's video media

  // Server core: slot use, media listeners and the connection of the leg.
  int32_t port_index = -1;      // own index while in use, -1 while free
  std::set<int32_t> listeners;  // port indexes of legs that get a copy of its media
  str connection_name;          // the TCP or TLS connection that carries its SIP
  // Stand-ins of the media links: only the listener set changes; indexes
  // outside 0-1023 are ignored.
  void add_listener(int32_t index);
  void remove_listener(int32_t index);
  // What the SIP send path reads and asks of a leg.
  str call_id;                   // of the leg's dialog
  int32_t domain = 0;            // domain id of the leg
  int32_t rtp_port = 0;          // local RTP port; 0 until the sockets exist
  uint64_t connect_time = 0;     // ms; 0 until the call is answered
  bool websocket_leg = false;    // the leg's first request came over a WebSocket
  bool is_free() const { return port_index < 0; }
  // Makes sure the leg's RTP sockets exist; the stand-in only counts the call.
  void allocate_ports();
  // Ends the leg (BYE, CANCEL or final response as its state needs).
  void send_hangup(const str& reason);
  // Releases the leg at once without a SIP request.
  static void timeout_release(int32_t index);
};

// Observers of the stand-in leg actions, null in the program; tests set them.
extern void (*call_port_allocate_observer)(int32_t index);
extern void (*call_port_hangup_observer)(int32_t index, const str& reason);
extern void (*call_port_release_observer)(int32_t index);

constexpr int32_t call_port_count = 1024;

// The slot of port index 0-1023; nullptr for any other index.
call_port* call_port_at(int32_t index);
