// call_port: the signalling state of one call leg, in a table of 1024 slots
// addressed by port index.
//
// Stand-in until call port signalling and the media port exist: a slot
// holds only the fields that the SIP writer reads and changes, what a new
// outgoing leg is given, and the media state that the media loop and the
// media handlers read and set, with no audio behind it (what would play,
// record or decode does nothing, or is reported to a test's observer). Used
// under srv_run_mutex.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/name_addr.h"
#include "foundation/str.h"
#include "foundation/udp_socket.h"
#include "server/auth/digest_answer.h"

// One further media stream of a leg (video and the like), relayed unchanged
// between the legs that carry the same stream key.
struct passthrough_stream {
  udp_socket rtp;
  udp_socket rtcp;
  uint64_t last_datagram_time = 0;  // monotonic ns of the last datagram on either socket; 0 none
  ip_endpoint rtp_destination;      // empty until the peer's SDP or its first datagram
  ip_endpoint rtcp_destination;

  // Point the destination at the endpoint; without force only while empty.
  void set_rtp_destination(int32_t port_number, const ip_endpoint& to, bool force);
  void set_rtcp_destination(int32_t port_number, const ip_endpoint& to, bool force);
};

class sip_message;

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

  // Media of the leg as the media loop and the media handlers use it.
  str call_id;               // the leg's SIP Call-ID
  int32_t domain = 0;
  bool pair4_active = false;  // rtp4/rtcp4 are polled
  bool pair6_active = false;  // rtp6/rtcp6 are polled
  udp_socket rtp4, rtcp4, rtp6, rtcp6;
  udp_socket t38_socket4, t38_socket6;
  std::map<uint32_t, passthrough_stream> passthrough_streams;  // by media description position
  std::set<int32_t> rtp_dests;     // port indexes that receive this leg's media
  int32_t source_slots[2] = {-1, -1};  // port numbers of the legs whose media this leg takes
  ip_endpoint rtp_destination;     // where the far end takes the leg's RTP
  str local_ice_ufrag, local_ice_pwd, remote_ice_ufrag, remote_ice_pwd;
  bool dtls_start_sent = true;     // "dtlsstart" went up for the current ICE credentials
  bool sending = false;            // media started and not hung up
  uint64_t last_media_time = 0;    // monotonic ns of the last media datagram
  uint32_t packets_received = 0;
  uint32_t bytes_received = 0;
  uint32_t packets_sent = 0;
  uint32_t payload_bytes_sent = 0;
  str play_list;                   // words last given to set_playfile
  bool play_loop = false;
  bool play_end_notice = false;
  bool play_cache = false;
  int32_t reader_speed = 1;
  str moh_source, moh_seek;
  int32_t moh_gain = 0, moh_gain_step = 0, moh_gain_target = 0;  // 65536 = unity
  bool held = false;               // the peer's offer was sendonly or inactive
  int32_t conference = 0;          // conference number, 0 none
  bool muted = false;
  bool fax_detection = false;
  int32_t pt_mode = 0;             // 0 media-aware, 1 RTP pass-through
  bool fax_running = false;
  bool fax_t38 = false;
  str fax_file;
  std::vector<str> fax_pages;
  int32_t fax_page_count = 0;
  str hangup_reason;               // kept by the first send_hangup

  bool is_free() const { return port_index < 0; }
  bool is_sending() const { return sending; }
  bool capturing() const { return false; }  // packet capture is not built
  ip_endpoint local_media_endpoint() const;
  void pcap_add_rtp(const str&, const ip_endpoint&, const ip_endpoint&, uint64_t) {}

  // Datagram handlers of the media port (stand-in: reported to on_media_datagram).
  void on_rtp(const str& data, const ip_endpoint& source, uint64_t time);
  void on_rtcp(const str& data, const ip_endpoint& source, uint64_t time);
  void on_t38(const str& data, const ip_endpoint& source, uint64_t time);
  void learn_rtp_destination(const ip_endpoint& to);

  void send_hangup(const str& reason);
  void resource_hangup(int32_t index, int32_t load_percent, int32_t limit, int32_t calls);
  void start_sending() { sending = true; }

  void add_rtp_dest(int32_t index);
  void remove_rtp_dest(int32_t index);
  void set_rtp_dest(const std::set<int32_t>& indexes);
  void determine_pt_mode();

  void set_playfile(const str& list, bool cache);
  void set_play_loop(bool flag) { play_loop = flag; }
  void set_play_end_notice(bool flag) { play_end_notice = flag; }
  void set_mohfile(const str& source, const str& seek);
  void start_fax(const str& file, bool t38);
  void add_fax_page(const str& page, int32_t count);

  // What a new outgoing leg is given before it sends its INVITE or starts a
  // paging stream; only stored here.
  str from_tag;
  int32_t domain_id = 0;
  str connection;
  bool controlled = false;          // in-dialog requests go through without the control side
  int32_t max_duration = 0;         // seconds; 0: no timer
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
  bool multicast = false;
  int32_t send_codec = -1;
  int32_t send_payload_type = -1;
  str rtcp_name;                     // ends with one NUL byte once set
  int32_t rtp_timeout = 0;           // seconds
  bool plain_ringing = false;        // ringing is answered with a plain 180
  bool conference_chair = false;

  bool has_route() const { return !route_set.empty(); }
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

  // What the dialog-state and in-dialog handlers set and call. The methods
  // only keep the value or tell call_port_action_observer.
  int32_t code = 0;              // SIP state code
  str reason;
  bool fork_lost = false;        // a CANCEL carries "Call completed elsewhere"
  bool chair = false;
  int32_t pcap_cobj = 0;         // call object being captured, 0: none
  str pcap_dir;
  int32_t abs_timeout = 0;       // seconds of the armed maximum duration, 0: none
  str abs_timeout_reason;
  str remote_identity;
  int32_t peer = -1;
  str networks;                  // allowed networks of an incoming leg, empty: any
  str realm;
  bool check_cancel = false;     // CANCEL passes the digest check too
  bool check_bye = false;        // BYE passes the digest check too
  bool check_in_dialog = false;  // so do requests after the dialogue is set up
  bool policy_received = false;
  digest_answer answer;          // kept answer to the peer's last qop "auth" challenge
  std::vector<str> held_requests;  // requests waiting for the policy, oldest first

  void set_conference(int32_t number);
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
  void set_trunk(const str& key) {
    trunk = key;
    trunk_key = key;
  }
  void set_codec_preference(const str& names, bool lock, const str& dtmf, int32_t count);
  void copy_state(int32_t source);
  void pcap_add_sip(const str& request);

  // What SIP reception and request and response routing read and set.
  name_addr local;   // the dialog's own side; its tag is the port's local tag
  name_addr remote;
  int32_t final_status_code = 0;  // 0 until the leg's final response is decided
  bool incoming = false;
  str trunk_key;
  bool use_outbound_proxy = false;
  bool web_client = false;
  bool trying_sent = false;  // a 100 went out for the current request
  uint64_t connect_time = 0;  // monotonic ns when answered; 0 before

  int32_t final_status() const { return final_status_code; }
  void setup(const str& id);
  void take_dialog(const sip_message& invite);
  str vq_session_report() const;
  void record_talk_time();
  void reset_rtp_sender();
  void pcap_add_sip(const str& packet, const ip_endpoint& source, const ip_endpoint& local_endpoint);

  // What the SIP send path reads and asks of a leg.
  int32_t rtp_port = 0;          // local RTP port; 0 until the sockets exist
  bool websocket_leg = false;    // the leg's first request came over a WebSocket
  // Makes sure the leg's RTP sockets exist; the stand-in only counts the call.
  void allocate_ports();
  // Releases the leg at once without a SIP request.
  static void timeout_release(int32_t index);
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

// Observers of the stand-in leg actions, null in the program; tests set them.
extern void (*call_port_allocate_observer)(int32_t index);
extern void (*call_port_hangup_observer)(int32_t index, const str& reason);
extern void (*call_port_release_observer)(int32_t index);

constexpr int32_t call_port_count = 1024;

// The slot of port index 0-1023; nullptr for any other index.
call_port* call_port_at(int32_t index);

// Media-port state shared by the legs (stand-ins of the media port).
extern std::map<str, int32_t> port_by_callid;  // SIP Call-ID to port index
void set_port_playback_speed(call_port& leg, int32_t speed);
void set_moh_gain(call_port& leg, int32_t gain);
void set_moh_gain_step(call_port& leg, int32_t step);
void set_moh_gain_target(call_port& leg, int32_t target);
void set_call_mute(call_port& leg, bool flag);
void set_fax_detection(call_port& leg, bool flag);
// Frees the slot: its sockets closed, its links dropped, its Call-ID entry gone.
void erase_call_port(int32_t index);

struct conference_mix {
  bool muted = false;
  str playing;        // the announcement word being played, empty when none
  str pending_words;  // what follows it
  void play_announcement(const str& list);
};
extern std::map<int32_t, conference_mix> conference_mixes;  // by conference number
void set_conference_mute(conference_mix& conference, bool flag);

// Observers of the media port's stand-in actions; null in the program.
enum media_datagram_kind : int { media_rtp, media_rtcp, media_t38 };
extern void (*on_media_datagram)(int32_t port, int kind, const str& data,
                                 const ip_endpoint& source);
extern void (*on_call_port_hangup)(int32_t port, const str& reason);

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

// Call-ID to the indexes of the ports filed under it.
extern std::multimap<str, int32_t> call_port_index;

// Among the ports of the Call-ID, the first whose local tag equals a
// non-empty local_tag or whose remote tag equals a non-empty remote_tag;
// else, when not exact and exactly one port has the Call-ID, that one; -1.
int32_t find_port(const str& call_id, const str& local_tag, const str& remote_tag, bool exact);
// The leg's own handling of a request of its dialog and of a response to it.
void process_port_request(call_port& port, sip_message& request, bool replay);
void process_port_response(call_port& port, sip_message& response);
// Rebuilds the codec preference list from its setting.
void load_codec_preference();
