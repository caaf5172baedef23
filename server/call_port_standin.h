// call_port: the signalling state of one call leg, in a table of 1024 slots
// addressed by port index.
//
// Stand-in until call port signalling exists: a slot holds only the fields
// that the SIP writer reads and changes. Used under srv_run_mutex.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "foundation/ip_address.h"
#include "foundation/name_addr.h"
#include "foundation/str.h"

class sip_message;

struct call_port {
  bool proxy_mode = false;        // session descriptions pass through unchanged
  str sdp_text;                   // the leg's stored session-description text
  std::set<int32_t> video_formats;  // payload-type numbers of the leg's video media

  // What SIP reception and request and response routing read and set.
  int32_t index = -1;  // own port index 0-1023 while the slot is in use
  str call_id;
  name_addr local;   // the dialog's own side; its tag is the port's local tag
  name_addr remote;
  int32_t domain = 0;
  int32_t final_status_code = 0;  // 0 until the leg's final response is decided
  bool incoming = false;
  str trunk_key;
  str connection;
  str outbound_proxy;
  bool use_outbound_proxy = false;
  bool web_client = false;
  bool trying_sent = false;  // a 100 went out for the current request
  str remote_ice_ufrag, remote_ice_pwd, local_ice_ufrag, local_ice_pwd;
  uint64_t connect_time = 0;  // monotonic ns when answered; 0 before
  str hangup_reason;

  int32_t final_status() const { return final_status_code; }
  void setup(const str& id);
  void take_dialog(const sip_message& invite);
  void set_trunk(const str& key);
  str vq_session_report() const;
  void record_talk_time();
  void reset_rtp_sender();
  void pcap_add_sip(const str& packet, const ip_endpoint& source, const ip_endpoint& local_endpoint);
  static void erase_call_port(int32_t port);
};

constexpr int32_t call_port_count = 1024;

// The slot of port index 0-1023; nullptr for any other index.
call_port* call_port_at(int32_t index);

// Call-ID to the indexes of the ports filed under it.
extern std::multimap<str, int32_t> call_port_index;

// Among the ports of the Call-ID, the first whose local tag equals a
// non-empty local_tag or whose remote tag equals a non-empty remote_tag;
// else, when not exact and exactly one port has the Call-ID, that one; -1.
int32_t find_port(const str& call_id, const str& local_tag, const str& remote_tag, bool exact);
// A free slot filed under the Call-ID; -1 when none.
int32_t allocate_call_port(const str& call_id, const str& local_tag);
// The leg's own handling of a request of its dialog and of a response to it.
void process_port_request(call_port& port, sip_message& request, bool replay);
void process_port_response(call_port& port, sip_message& response);
// Rebuilds the codec preference list from its setting.
void load_codec_preference();
