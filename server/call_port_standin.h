// call_port: the signalling state of one call leg, in a table of 1024 slots
// addressed by port index.
//
// Stand-in until call port signalling exists: a slot holds only the fields
// that the SIP writer reads and changes. Used under srv_run_mutex.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "foundation/str.h"

struct call_port {
  bool proxy_mode = false;        // session descriptions pass through unchanged
  str sdp_text;                   // the leg's stored session-description text
  std::set<int32_t> video_formats;  // payload-type numbers of the leg's video media

  // What the dialog-state and in-dialog handlers set and call. The methods
  // only keep the value or tell call_port_action_observer.
  int32_t port_number = -1;      // own port index while in use, -1 while free
  std::vector<str> route_set;    // empty until a dialogue is set up
  bool controlled = false;       // requests in the dialogue are no longer held
  int32_t code = 0;              // SIP state code
  str reason;
  bool plain_ringing = false;    // ringing is answered with a plain 180
  bool fork_lost = false;        // a CANCEL carries "Call completed elsewhere"
  str play_list;
  bool cache = false;
  bool loop = false;
  bool end_notice = false;
  int32_t conference = 0;        // 0: none
  bool chair = false;
  bool sending = false;
  int32_t pcap_cobj = 0;         // call object being captured, 0: none
  str pcap_dir;
  int32_t abs_timeout = 0;       // seconds of the armed maximum duration, 0: none
  str abs_timeout_reason;
  str remote_identity;
  std::set<int32_t> rtp_dests;   // legs that receive this leg's media
  int32_t peer = -1;
  std::vector<std::pair<str, str>> credentials;  // (user, password)
  str networks;                  // allowed networks of an incoming leg, empty: any
  str realm;
  bool check_cancel = false;     // CANCEL passes the digest check too
  bool check_bye = false;        // BYE passes the digest check too
  bool check_in_dialog = false;  // so do requests after the dialogue is set up
  bool policy_received = false;
  std::vector<str> held_requests;  // requests waiting for the policy, oldest first
  int32_t domain_id = 0;
  str trunk;
  str codecs;
  bool codec_lock = false;
  int32_t codec_count = 256;
  str dtmf_mode;

  void set_playfile(const str& list, bool cache_files);
  void set_conference(int32_t number);
  void set_play_loop(bool flag) { loop = flag; }
  void set_play_end_notice(bool flag) { end_notice = flag; }
  void start_sending() { sending = true; }
  void set_pcap(int32_t cobj, const str& dir);
  void erase_call_port();
  void send_cid(const str& identity, bool announce);
  bool can_reinvite() const;
  void set_peer();
  void reinvite_for_peer();
  void send_refer(const str& refer_to);
  void refer_response(int32_t response_code, uint32_t cseq, const str& response_reason);
  void refer_notify(const str& fragment);
  void send_info(const str& content_type, const str& body);
  void send_aoc(const str& document);
  void send_notify_event(const str& event);
  void set_trunk(const str& text) { trunk = text; }
  void set_codec_preference(const str& names, bool lock, const str& dtmf, int32_t count);
  void copy_state(int32_t source);
  void pcap_add_sip(const str& request);
};

// Sees each SIP or media action a stand-in method would take, as the port
// index and a short text ("refer sip:1@x", "erase"). Null in the program.
extern void (*call_port_action_observer)(int32_t port, const str& action);

// The state change that sends what the code requires: nothing when the
// leg's code is 200 or more and the new one below 200, or the leg's code is
// 300 or more; a code above 1000 is a fork that lost.
void set_port_state(call_port& port, int32_t code, const str& reason);
// (Re)arms the leg's absolute timer.
void set_abs_timeout(call_port& port, int32_t seconds, const str& reason);
// Request processing of a leg; replay for a request held for the policy.
void process_port_request(call_port& port, const str& request, bool replay);

constexpr int32_t call_port_count = 1024;

// The slot of port index 0-1023; nullptr for any other index.
call_port* call_port_at(int32_t index);
