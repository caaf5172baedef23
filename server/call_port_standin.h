// call_port: the signalling state of one call leg, in a table of 1024 slots
// addressed by port index.
//
// Stand-in until call port signalling exists: a slot holds only the fields
// that the SIP writer reads and changes, and what a new outgoing leg is
// given. Used under srv_run_mutex.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/str.h"

struct call_port {
  bool proxy_mode = false;        // session descriptions pass through unchanged
  str sdp_text;                   // the leg's stored session-description text
  std::set<int32_t> video_formats;  // payload-type numbers of the leg's video media

  // What a new outgoing leg is given before it sends its INVITE or starts a
  // paging stream; only stored here.
  int32_t index = -1;               // the slot's own port index; -1 while free
  str call_id;
  str from_tag;
  int32_t domain_id = 0;
  str connection;
  bool controlled = false;          // in-dialog requests go through without the control side
  int32_t max_duration = 0;         // seconds; 0: no timer
  str play_list;
  bool play_loop = false;
  bool play_end_notice = false;
  int32_t conference = 0;
  str trunk;
  str crypto_suite;
  bool secure_media = false;
  str media_profile = "RTP/AVP";
  str ring_melody;
  str web_addresses;
  str diversion;
  std::vector<str> history_info;
  str geolocation;
  str spam_score;
  str codecs;
  bool codec_lock = false;
  str dtmf_mode;
  int32_t codec_count = 256;
  int32_t proxy_peer = -1;
  str in_reply_to;
  std::vector<std::pair<str, str>> credentials;
  bool follow_redirect = false;
  int32_t capture_call = 0;
  str from;                          // name-addr text with the leg's tag
  str to;
  str p_preferred_identity;
  str p_asserted_identity;
  str remote_party_id;
  str privacy;
  str charging_vector;
  str referred_by;
  str extra_headers;
  std::vector<str> route_set;
  str outbound_proxy;
  str registration_call_id;
  int32_t state_code = 0;
  str state_reason;
  bool sending = false;
  bool multicast = false;
  ip_endpoint rtp_destination;
  int32_t send_codec = -1;
  int32_t send_payload_type = -1;
  str rtcp_name;                     // ends with one NUL byte once set
  int32_t rtp_timeout = 0;           // seconds
  bool plain_ringing = false;        // ringing is answered with a plain 180
  bool conference_chair = false;

  bool has_route() const { return !route_set.empty(); }
  void set_play_loop(bool on) { play_loop = on; }
  void set_play_end_notice(bool on) { play_end_notice = on; }
  void set_plain_ringing(bool on) { plain_ringing = on; }
  void set_conference_chair(bool on) { conference_chair = on; }
  void set_crypto_suite(const str& suite) { crypto_suite = suite; }
  void set_ring_melody(const str& melody, const str& addresses) {
    ring_melody = melody;
    web_addresses = addresses;
  }
  void set_diversion(const str& value) { diversion = value; }
  void set_history_info(const std::vector<str>& entries) { history_info = entries; }
  void set_geolocation(const str& value) { geolocation = value; }
  void set_spam_score(const str& value) { spam_score = value; }
  void set_in_reply_to(const str& value) { in_reply_to = value; }
  void set_rtp_destination(const ip_endpoint& destination) { rtp_destination = destination; }
  void set_codec(int32_t codec, int32_t payload_type) {
    send_codec = codec;
    send_payload_type = payload_type;
  }
  // Sends only to the multicast sockets, never over the leg's own.
  void set_multicast() { multicast = true; }
  void set_rtcp_name(const str& name) {
    rtcp_name = name;
    rtcp_name.append_char('\0');
  }
};

constexpr int32_t call_port_count = 1024;

// The slot of port index 0-1023; nullptr for any other index.
call_port* call_port_at(int32_t index);

// Outgoing legs started by the control side. Sending the INVITE is left to
// send_invite_observer.

// Takes a free slot for the Call-ID, starting after the slot taken last;
// -1 when every slot is in use. The slot starts empty.
int32_t allocate_call_port(const str& call_id, const str& from_tag);
// Frees a slot taken by allocate_call_port without reporting up: the caller
// reports the failure itself.
void release_call_port(int32_t index);

// Moves a new outgoing leg to its first state: for a code of 100-199 on a leg
// that has not sent its INVITE, send_invite_observer sees the leg.
void set_port_state(int32_t index, int32_t code, const str& reason);
// Null in the program; tests install it to see which legs send an INVITE.
extern void (*send_invite_observer)(int32_t index);
