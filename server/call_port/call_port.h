// call_port: the server side's record of one call leg, one SIP dialog of
// the system as user agent together with all of its media.
//
// The 1024 records live in the port table (server/call_port/port_table.h),
// are built once at start-up and reused call after call: set up for a new
// Call-ID, cleared at the end of the call. A record is free while its
// port_index is negative. Legs refer to each other only by port index; what
// legs share (conference rooms, trunks, pending packets) lives outside the
// record and is reached by key. Records are touched only on the server
// threads with srv_run_mutex held; the record has no lock of its own.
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
#include "foundation/timer.h"
#include "foundation/udp_socket.h"
#include "foundation/uri.h"
#include "server/codecs/codec_state.h"
#include "server/codecs/rtcp_xr.h"
#include "server/fax_standin.h"
#include "server/media/dtmf_detector.h"
#include "server/media/jitter_buffer.h"
#include "server/media/rtcp_stats.h"
#include "server/media/packet_capture.h"
#include "server/media/recording_files.h"
#include "server/media/siprec_metadata.h"
#include "server/media/srtp.h"
#include "server/media/rfc4733_events.h"
#include "server/media_files_standin.h"
#include "server/media/music_source.h"
#include "server/sip/sdp.h"
#include "server/sip/sip_message.h"
#include "server/call_port/dialog_records.h"
#include "server/call_port/quality_report.h"
#include "server/call_port/tone_detector.h"

// One of the two audio inputs of a leg: the leg that feeds it and a ring of
// 10 ms frames (at most 15 of the 16 entries in use).
struct sender_queue {
  static constexpr int32_t ring_size = 16;
  bool audio_mode = true;
  int32_t source_port = -1;  // port index of the feeding leg, -1 free
  int32_t kind = -1;         // 0 its RTP, 1 a listener feed, 2 a conference feed, -1 free
  int32_t read = 0;          // ring indices
  int32_t write = 0;
  str frames[ring_size];
  int32_t codecs[ring_size] = {};
  int32_t timestamps[ring_size] = {};

  void reset() {
    read = 0;
    write = 0;
    source_port = -1;
    kind = -1;
    audio_mode = true;
  }
};

// One further media stream of a leg (video and the like), relayed unchanged
// between the legs that carry the same stream key. Its destinations come
// from the peer's description only while none is known; after that they
// follow the address the peer really sends from, switching only after a
// pause of more than 100 ms, so stray packets from elsewhere cannot take
// the stream (passthrough_streams.cpp).
struct passthrough_stream {
  udp_socket rtp_socket;
  udp_socket rtcp_socket;
  uint64_t last_packet_time = 0;  // monotonic ns of the last packet on either socket; 0 none
  ip_endpoint rtp_dest;           // empty until the peer's SDP or its first packet
  ip_endpoint rtcp_dest;

  // Points the socket at the destination; without force only while none is
  // set. port is the leg's port index, for the log line.
  void set_passthrough_rtp_dest(int32_t port, const ip_endpoint& dest, bool force);
  void set_passthrough_rtcp_dest(int32_t port, const ip_endpoint& dest, bool force);
  // A packet arrived on the RTP (RTCP) socket from source, at now (monotonic
  // ns; the forms without it read the clock).
  void passthrough_rtp_source(int32_t port, const ip_endpoint& source);
  void passthrough_rtcp_source(int32_t port, const ip_endpoint& source);
  void passthrough_rtp_source(int32_t port, const ip_endpoint& source, uint64_t now);
  void passthrough_rtcp_source(int32_t port, const ip_endpoint& source, uint64_t now);
};

// User and password pairs a leg's requests may authenticate with, in order.
using leg_credentials = std::vector<std::pair<str, str>>;
// Nonces issued to the leg: nonce to (cnonce, nc), both empty until used with a qop.
using leg_nonces = std::map<str, std::pair<str, str>>;

struct call_port {
  call_port() = default;
  call_port(const call_port&) = default;  // the table is sized once, before any leg is in use
  call_port& operator=(const call_port&) = delete;
  ~call_port();

  // Relay flags and media ports.
  bool zrtp_relay = false;     // a ZRTP Confirm2 or Conf2ACK switched plain relaying on
  bool rtp_via4 = true;        // relayed datagrams and STUN answers leave through rtp_socket4
  bool rtp_via6 = true;
  bool rtp_multicast = false;  // the leg sends its RTP by multicast
  int32_t rtp_port = 0;        // even local RTP port, RTCP on the next; 0 = no sockets
  int32_t rtp_port_begin = 0;  // the leg's port range, end exclusive
  int32_t rtp_port_end = 0;
  udp_socket rtp_socket4;
  udp_socket rtcp_socket4;
  udp_socket rtp_socket6;
  udp_socket rtcp_socket6;

  // Identity and dialog parties.
  str call_id;
  int32_t port_index = -1;     // own slot 0..1023; negative = free
  bool audit_pending = false;  // a session audit for the media time-out awaits its answer
  int32_t sig_int_1 = 0;
  name_addr local_party;       // From of the leg's own requests; its tag is the local tag
  name_addr remote_party;

  // Signalling working fields.
  str response_pai;            // caller identity of responses and in-dialog requests
  str ppi;
  str rpid;
  str privacy;
  str charging_vector;
  str referred_by;
  str extra_header_lines;      // line-feed separated
  bool trying_sent = false;    // a 100 went out for the received INVITE
  int32_t failed_requests = 0;
  timer ring_timer;
  std::set<int32_t> video_payload_types;
  std::list<str> video_queue;
  std::list<str> video_payload_queue;
  bool info_dtmf = false;
  bool peer_100rel = false;
  bool update_supported = false;
  str sig_text_1;
  bool incoming = false;       // the leg answers a received INVITE
  str trunk_id;                // "" = no trunk
  str auth_qop;
  int32_t auth_nc = 1;
  str auth_realm;
  str next_nonce;
  str auth_username;
  str auth_password;
  str auth_opaque;
  str auth_header_name;
  str outbound_proxy;
  str contact_transport;
  bool use_outbound_proxy = false;
  ip_endpoint peer_address;    // where the peer's SIP messages come from
  int32_t sig_int_2 = 0;
  std::list<str> sig_list_1;
  bool early_dialog = false;
  str ice_ufrag;               // the peer's
  str ice_pwd;
  str local_ice_ufrag;
  str local_ice_pwd;           // non-empty = ICE and DTLS-SRTP leg
  bool is_webrtc = false;
  bool dtls_start_sent = true;  // "dtlsstart" went up for the current ICE credentials
  sip_message last_invite;
  sip_message last_request;
  int32_t last_final_code = 0;
  int32_t last_final_cseq = 0;
  sip_message received_invite;
  sip_message sig_message_4;
  bool sig_flag_3 = false;
  bool trunk_call_reported = false;
  leg_credentials auth_credentials;
  str auth_networks;           // allowed source networks, empty = any
  bool challenge_cancel = false;
  bool challenge_bye = false;
  bool challenge_answered = false;  // requests after the answer are still checked
  bool sig_flag_5 = false;
  leg_nonces auth_nonces;
  std::list<sip_message> sig_messages_1;
  bool sig_flag_6 = false;
  bool user_call_reported = false;
  bool proxy_mode = false;     // received datagrams are relayed unchanged
  str media_sdp_text;          // the SDP the video payload types come from
  bool media_watch = true;
  uint64_t connect_time = 0;   // monotonic ns when answered; 0 before

  // Playing and music on hold.
  str play_spec;               // blank-separated prompt files
  std::list<str> play_queue;
  audio_reader player;
  bool play_loop = false;
  bool play_report_end = false;
  bool play_open_flag = false;
  bool play_pending = false;
  bool force_savp = false;
  media_source moh_reader;  // music on hold
  int32_t moh_gain = 0;        // 65536 = unity
  int32_t moh_gain_step = 0;
  int32_t moh_gain_target = 0;
  str moh_spec;

  // Recording.
  std::map<str, record_entry> record_files;
  rs_metadata siprec_metadata;
  bool recording_muted = false;
  int32_t rec_read = 0;
  int32_t rec_write = 0;
  str rec_ring[16];

  // INVITE headers and hang-up state.
  str ring_tone;
  str call_info_urls;
  str callee_user_agent;
  str diversion;
  std::list<std::pair<str, str>> extra_headers;
  str in_reply_to;
  str geolocation;
  str spam_score;
  int32_t state_code = 0;      // below 200 early, 200-299 established, 300 and above ended
  str answer_reason;           // reason phrase of the state code
  bool established = false;
  bool cancel_elsewhere = false;
  bool no_early_media = false;  // a plain 180 instead of the session description
  bool invite_outstanding = false;
  str reason_header;
  str end_reason;
  bool hangup_sent = false;
  // The leg itself told the control side of its end (BYE or CANCEL
  // received), so request routing does not report it a second time.
  bool end_reported = false;
  sender_queue senders[2];

  // RTP counters and statistics.
  bool tone_detect = false;
  int32_t rx_packets = 0;
  int32_t tx_packets = 0;
  int32_t rx_octets = 0;
  int32_t tx_octets = 0;
  int32_t rx_ext_seq = 32768;
  int32_t rx_codec = -1;
  int32_t rx_lost = 0;          // 10 ms frames filled with silence while sending
  rtcp_reception rtcp_rx;        // loss and jitter of the received stream for the RTCP report
  int32_t suppressed_packets = 0;
  rtcp_xr xr_stats;
  int32_t pcap_id = 0;         // capture the leg writes into; > 0 capturing
  pcap_pending_list pcap_pending;  // SIP packets kept while not capturing

  // Sending and DTMF state.
  bool playback_ready = false;
  bool talkspurt_started = false;
  bool event_started = false;
  int32_t srtp_mac_errors = 0;
  dtmf_tone dtmf_send_tone;
  dtmf_tone dtmf_render_tone;
  int32_t dtmf_rendered = 0;
  int32_t send_paused = 0;     // non-zero: the media clock skips the leg
  std::list<int32_t> codec_preferences;
  bool codec_lock = false;
  int32_t codec_limit = 256;
  str inband_dtmf_mode;
  bool dtmf_to_rfc4733 = false;
  int32_t gen_event_duration = 0;
  int32_t gen_event_code = -1;
  int32_t gen_event_timestamp = 0;
  bool media_inactive = false;
  int32_t inactive_packets = 0;
  int32_t keep_alive_threshold = 0;
  bool report_dtmf = true;
  int32_t rfc4733_pt = -1;
  dtmf_detector inband_dtmf;

  // Codec, jitter buffer and tone detector.
  codec_state codec;
  jitter_entry jitter_entries[jitter_capacity];
  int32_t jitter_played[jitter_capacity];  // valid up to jitter_played_count
  int32_t jitter_count = 0;
  int32_t jitter_played_count = 0;
  int32_t last_dtmf_timestamp = 0;
  ::tone_detector tone_detector;

  // Links to other legs and RTP/RTCP endpoints.
  std::set<int32_t> rtp_destinations;  // legs taking this leg's RTP (their kind-0 sender)
  int32_t connected_port = -1;         // the one RTP destination, -1 none
  str remote_ssrc;
  bool symmetrical_rtp = true;
  ip_endpoint rtp_source;
  // Where the last binding request or response that passed the ICE checks
  // came from: the only source whose DTLS records go up.
  ip_endpoint ice_source;
  ip_endpoint rtp_dest;
  ip_endpoint local_rtp_endpoint;
  ip_endpoint rtcp_source;
  ip_endpoint rtcp_destination;
  ip_endpoint local_rtcp_endpoint;
  int32_t ssrc_ignore_count = 0;
  uint64_t last_media_time = 0;        // monotonic ns
  uint64_t last_passthrough_time = 0;
  int32_t conference_id = 0;
  bool conference_speaker = false;
  bool call_muted = false;
  ip_endpoint trunk_outbound;
  uri local_contact;
  bool rtcp_bye_pending = false;
  timer rtcp_timer;
  str rtcp_cname;
  str rtcp_lsr;
  uint64_t rtcp_sr_time = 0;
  str xr_remote_metrics;
  str xr_local_metrics;
  int32_t rtcp_remote_jitter = 0;
  std::set<int32_t> listeners;         // legs listening into this one (their kind-1 sender)

  // Session descriptions and codecs.
  sdp local_sdp;
  sdp remote_sdp;
  std::list<int32_t> available_codecs;
  int32_t oa_state = 0;
  ::payload_map payload_map;
  bool use_inband_dtmf = false;
  bool fax_detection = false;
  ip_endpoint sdp_rtp_dest;
  ip_endpoint sdp_rtcp_dest;   // the RTCP address and port of the peer's SDP (a=rtcp or the next port)
  int32_t tx_codec = -1;
  int32_t tx_payload_size = 0;
  sdp transparent_sdp;
  std::map<uint32_t, passthrough_stream> other_media;  // by media description position
  int32_t transparent_state = 0;

  // Fax.
  fax_modem fax;
  fax_session t38;
  udp_socket t38_socket4;
  udp_socket t38_socket6;
  ip_endpoint t38_dest;
  ip_endpoint t38_local;

  // SRTP.
  str srtp_suite;
  str srtp_rx_key;
  str srtp_tx_key;             // master key (16 bytes) and salt (14 bytes)
  int32_t crypto_tag = 1;
  str sdp_profile;
  srtp_context srtp_rx;
  srtp_context srtp_tx;
  str srtp_rx_key_used;
  str srtp_tx_key_used;
  str srtp_tx_ssrc_used;

  // Sending.
  int32_t packet_size = 0;     // ms of audio per packet
  str ptime_text;
  str tos_rtp;
  int32_t tx_seq = 0;
  int32_t srtcp_tx_index = 0;
  int32_t tx_timestamp = 0;
  bool passthrough_active = false;
  uint64_t passthrough_time = 0;
  int32_t passthrough_seq_offset = 0;
  int32_t passthrough_ts_offset = 0;
  str local_ssrc;              // 4 bytes
  bool xr_loss_rle = true;
  bool xr_dup_rle = true;
  bool xr_rcpt_times = true;
  bool xr_rcvr_rtt = true;
  bool xr_stat_summary = true;
  bool xr_voip_metrics = true;
  bool xr_enabled = true;
  str crypto_option;           // "false" leaves out the local a=crypto line

  // Call progress.
  uint64_t invite_time = 0;
  int32_t post_dial_delay = -1;
  uint64_t bye_time = 0;
  int32_t disconnect_delay_ms = -1;
  str progress_state;
  str disconnect_reason_code;
  int32_t trunk_fail_count = -1;

  // Sending state, timers and domain.
  bool sending = false;
  int32_t tick_ms = 0;
  int32_t event_timestamp = 0;
  int32_t event_key = -1;
  int32_t event_duration = 0;
  str event_id;
  codec_state tx_codec_state;
  timer rtp_timeout_timer;
  int32_t rtp_timeout = 0;     // seconds of media inactivity
  timer abs_timer;
  str abs_reason;
  timer cleanup_timer;
  int32_t domain_id = 0;       // 0 = none

  // What the start-dialog, dialog-state and call-policy handlers of the
  // server core set and the signalling reads.
  str connection_key;          // the TCP or TLS connection that carries its SIP
  bool controlled = false;     // in-dialog requests go through without the control side
  int32_t max_duration = 0;    // seconds; 0: no timer
  std::vector<str> history_info;
  str codec_list_text;         // codec words given by the control side
  int32_t proxy_peer = -1;
  bool follow_redirects = false;
  bool websocket_leg = false;  // the leg's first request came over a WebSocket
  std::vector<str> route_set;
  str registration_call_id;
  int32_t tx_payload_type = -1;
  bool call_admitted = false;  // the control side's call-leg policy arrived
  std::vector<sip_message> auth_held_requests;  // requests waiting for the policy, oldest first
  int32_t pt_mode = 0;         // 0 media-aware, 1 RTP pass-through

  bool is_free() const { return port_index < 0; }

  // Table and state copy (port_table.cpp).
  void copy_state(int32_t source);
  void set_tx_codec(int32_t codec);

  // Sockets (media_sockets.cpp).
  void allocate_ports();

  // Set-up, clearing, conference and sender links (port_setup.cpp).
  void setup(const str& id);
  void clear();
  void set_conference(int32_t number);
  void add_source(int32_t port, int32_t kind);
  void drop_source(int32_t port, int32_t kind);

  // SDP media attributes (sdp_attributes.cpp).
  void write_media_attributes();
  void update_crypto_attribute();
  void set_force_savp(bool flag);

  // Hang-ups for media time-out, maximum duration and overload (media_timeouts.cpp).
  void set_rtp_timeout(int32_t seconds);
  void resource_hangup(int32_t index, int32_t load_percent, int32_t limit, int32_t calls);

  // Erase (port_erase.cpp): by port index, out-of-range numbers ignored.
  static void erase_call_port(int32_t port);
  static void cleanup_hangup(int32_t port);  // callback of cleanup_timer

  // Behaviour of the signalling helpers that the server core and transport
  // call already; stand-ins until their owners land.
  void send_hangup(const str& reason);                        // hangup.cpp
  void send_request(sip_message& request);                    // send_request
  void rekey_srtp_tx();                                       // tone_keys (SRTP keys)
  void reset_local_contact();                                 // trunk_contact
  int32_t final_status() const { return last_final_code; }    // invite_responses
  void take_dialog(sip_message& invite);                      // dialog_records
  str vq_session_report() const;                              // session_measurements
  void record_talk_time();                                    // end_report
  void send_refer(const str& refer_to);                       // transfer_info
  void refer_response(int32_t response_code, uint32_t cseq, const str& response_reason);
  void refer_notify(const str& fragment);
  // info_notify
  void send_aoc(const str& document);
  bool can_reinvite() const;                                  // reinvite_codecs
  void reinvite_for_peer();
  void set_codec_preference(const str& names, bool lock, const str& dtmf, int32_t count);
  void set_trunk(const str& id);                             // trunk_contact

  // Media behaviour the server core calls.
  bool is_sending() const { return sending; }
  ip_endpoint local_media_endpoint() const;                   // rtp_destination
  void set_rtp_destination(const ip_endpoint& destination) { rtp_dest = destination; }
  void set_multicast() { rtp_multicast = true; }
  void on_rtcp(const str& data, const ip_endpoint& source, uint64_t time);
  void on_t38(const str& data, const ip_endpoint& source, uint64_t time);
  void set_play_loop(bool flag) { play_loop = flag; }
  void set_play_end_notice(bool flag) { play_report_end = flag; }
  // Received DTMF (RFC 4733 events, INFO digits) is handled and reported;
  // off for a recorder leg.
  void set_dtmf_handling(bool flag) { report_dtmf = flag; }
  // While muted the recordings stay open and get no samples.
  void set_mute_recording(bool flag) { recording_muted = flag; }
  void set_rtcp_name(const str& name) {
    rtcp_cname = name;
    rtcp_cname.append_char('\0');
  }
  // Packet capture (packet_capture.cpp).
  bool capturing() const { return pcap_id > 0; }
  // Moves the leg into the capture of that id (0 or less: none); the file
  // of a new capture is named by the prefix and the id.
  void set_pcap(int32_t id, const str& prefix);
  // A SIP packet of the leg, now: into the capture, or kept until it starts.
  void pcap_add_sip(const str& packet, const ip_endpoint& source, const ip_endpoint& destination);
  // An RTP or RTCP packet at time_ns (monotonic), taken only while capturing.
  void pcap_add_rtp(const str& packet, const ip_endpoint& source, const ip_endpoint& destination,
                    uint64_t time_ns);
  // Leaves the capture (the last leg finishes the file) and drops the kept packets.
  void pcap_close();
  void start_fax(const str& file, bool use_t38);              // fax
  void add_fax_page(const str& page, int32_t count);

  // RTP of the media port: destination, reception, dispatch and relay,
  // sending, media source, destinations and pass-through mode.
  bool announce_rtp();                                        // rtp_destination
  void learn_rtp_source(const ip_endpoint& from);
  void set_local_media_address(const str& destination_address);
  void reset_rtp_stream();
  void on_rtp(const str& datagram, const ip_endpoint& source, const uint64_t& now);  // rtp_receive
  void start_sending();                                       // rtp_clock
  bool media_held_back() const;
  str get_10ms(int32_t codec);                                // media_source
  void send_to_listeners(const str& frame);
  int32_t find_sender(int32_t source_port, int32_t kind) const;
  void add_recording(const str& frame);
  str get_recording();
  int32_t recording_count() const;
  void mix_moh(str& dst, const str& moh);
  void set_rtp_dest(const std::set<int32_t>& ports);          // pt_mode
  void add_rtp_destination(int32_t port);
  // Starts (or moves to the new file) the recording under the key; an empty
  // name stops and forgets it. Either way the media mode is chosen again
  // (recording_files).
  void add_record_file(const str& key, const str& name, int32_t format, int32_t limit, bool append);
  void remove_rtp_destination(int32_t port);
  void add_listener(int32_t port);
  void remove_listener(int32_t port);
  void determine_pt_mode();
  void set_playfile(const str& files, bool open_flag);
  void set_mohfile(const str& file, const str& option);
  bool moh_active() const { return moh_reader.is_active(); }
  uint16_t video_last_seq = 0;     // sequence number of the last video packet relayed into this leg
  bool video_seq_seen = false;     // one has been relayed since the keys were set

  // Owned by other parts of the media port and the signalling; called by
  // the RTP of the media port (stand-ins until their owners land).
  void rekey_srtp_rx();                                       // tone_keys
  void end_sender_event(int32_t source_port, int32_t kind);   // sender_event
  void send_rtp_event();                                      // rfc4733_events
  // The event packet (SRTP-protected when keyed); plain gets it unprotected, for capture.
  str build_event_packet(int32_t key, int32_t duration, bool end, str& plain);
  void send_dtmf_tone(int32_t key);                           // one packet of in-band tone
  void handle_dtmf(int32_t event);                            // dtmf_handling
  void forward_dtmf_info(int32_t event);
  // DTLS and ZRTP on the RTP socket (dtls_zrtp.cpp): neither ever moves
  // the leg's media destination. A DTLS leg's records from its ICE-checked
  // source go up to the control side's handshake; ZRTP's Confirm2/Conf2ACK
  // and GoClear/ClearACK switch the raw relay only from the accepted source.
  void post_dtls_record(const str& record, const ip_endpoint& source);
  void inspect_zrtp(const str& datagram, const ip_endpoint& source);
  // Installs the SRTP keys a DTLS-SRTP handshake exported
  // (dtls_srtp_keys.cpp): 60 bytes of keying material, the 2-byte
  // protection profile (1 or 2), the MKI as "value:length" or empty, and
  // this system's role. Anything else installs nothing and is logged.
  void set_srtp_keys(const str& material, const str& profile, const str& mki, const str& role);
  // Received session descriptions: offer and answer, payload types, SDES
  // keys and pass-through (sdp_offer_answer.cpp, sdp_payloads.cpp,
  // sdes_keys.cpp, sdp_passthrough.cpp); the leg's requests' responses and
  // time-outs (request_responses.cpp); session report items
  // (session_measurements.cpp); INFO, NOTIFY and identity updates
  // (info_notify.cpp, identity_update.cpp); codec lists and re-INVITE
  // (reinvite_codecs.cpp).
  // True on every path; the caller passes it on as its own SDP check.
  bool process_sdp(const sdp& received, bool from_tls);
  void take_remote_media(const sdp& received, bool from_tls);
  void sdp_static_payload_types(const sdp_media& media);
  // One rtpmap, ptime or rtcp-xr line of the chosen audio m-line.
  void sdp_payload_attribute(const str& line, const str& name);
  void sdp_codec_order(const sdp_media& media);
  // Opens the pair once; after ten failed tries both sockets stay closed.
  void open_transparent_ports(int32_t log_port, const str& any_address, udp_socket& rtp_socket,
                              udp_socket& rtcp_socket);
  void on_response(sip_message& response);
  // False when the audit failed and the leg is hanging up.
  bool audit_outcome(const sip_message& response);
  // False when a CANCEL time-out was turned into the INVITE's.
  bool match_open_request(const sip_message& response);
  static void ring_timeout(int32_t port);
  void send_cancel();
  static void ack_no_ok_timeout(int32_t port);
  void measure_disconnect_delay();
  str session_setup_metrics() const;
  str session_end_metrics() const;
  str get_end_reason() const;
  void reset_session_metrics();
  void send_info_dtmf(int8_t event);
  void send_info_aoc(const str& body);
  void send_info(const str& content_type, const str& body);
  void send_info_text(const str& body);
  void send_notify_event(const str& event);
  void send_cid(const str& identity, bool announce);
  void set_codecs(const str& codecs, bool lock, const str& dtmf_mode, int32_t limit);
  void update_available_codecs();
  bool reinvite_ready() const;
  void perform_reinvite();

  // Called by the session-description code above, owned by other areas
  // (stand-ins in their *_standin.cpp until they land).
  void update_session();                                      // answer_state.cpp
  void process_invite_response(sip_message& response);        // invite_responses
  void clear_pending_request(const sip_message& response);    // invite_responses
  // Incoming requests, remote capabilities, transfer and INFO, the
  // outgoing INVITE, trunk and contact, initial route, INVITE responses
  // with capability headers (incoming_requests.cpp, remote_caps.cpp,
  // transfer_info.cpp, outgoing_invite.cpp, trunk_contact.cpp,
  // initial_route.cpp, invite_capabilities.cpp).
  transport_type remote_transport;    // of the last request received (not a replay)
  sip_message received_request;       // last received request other than INVITE and ACK
  bool state_given = false;           // the control side gave the leg a state
  std::vector<sip_message> held_requests;  // waiting for that state, oldest first
  str refer_subscription;             // Refer-Sub of the REFER being served
  str remote_body_text;               // body of the last message whose description was applied
  bool answer_applied = false;        // the first INVITE to the current target went out
  int32_t transaction_lifetime = 0;   // handed to the transport with responses
  std::set<str> sent_pracks;          // remote tag and RAck of each PRACK sent
  uint32_t next_rseq = 0;             // RSeq of the next reliable response; 0 before the first

  void reset_request_state();  // the fields above, for a new call
  void note_remote_capabilities(const sip_message& request);
  bool process_message_sdp(const sip_message& message);
  void receive_refer(const sip_message& refer);
  void receive_info(const sip_message& info);
  void send_invite();
  void set_request_contact(sip_message& message, const str& user);
  void set_initial_route(const std::vector<name_addr>& route_set, const str& proxy, const str& flow_label);
  bool is_repeated_final_response(int32_t code);
  void send_invite_response(int32_t code, const str& reason, const sdp& description);
  bool reliable_provisional_allowed();
  uint32_t take_rseq();
  void route_by_trunk_registration();
  void route_by_flow(const str& flow_label);

  // Called here, built by their owners (stand-ins until they land).
  void apply_answer();                                       // answer_state.cpp
  void answer_with_sdp(const sip_message& request);
  void set_sdp_role();
  void receive_cancel(const sip_message& cancel);            // responses
  void answer_prack(const sip_message& prack);
  void answer_ok(const sip_message& request);
  void answer_request(int32_t code, const str& reason, uint32_t cseq, const str& method, const str& header_name,
                      const str& header_value);
  void send_invite_response(int32_t code, const str& reason);
  bool matches_pending(const sip_message& response);
  void set_response_contact(sip_message& response, const sip_message& request);
  void receive_bye(const sip_message& bye);                  // end_report
  void log_route_set(const str& tag);                        // dialog_records
  void forward_aoc_info(const str& body);
  void forward_text_info(const str& body);
  // Answer state, state code and hang-up (answer_state.cpp, state_code.cpp,
  // hangup.cpp), with what they call of areas built elsewhere.
  bool held = false;                 // the remote description puts the call on hold
  void connect();
  void prepare_answer_codecs();
  void apply_local_codecs();
  // The bridged leg's passed-through description as this leg's new offer:
  // its origin with the version raised, its addresses and ports
  // (transparent_offer.cpp). Empty without RTP destinations.
  sdp transparent_offer();
  // Puts this leg's address placeholders and stream ports into a
  // description passed on from another leg (leg_addresses.cpp).
  void localize_sdp(sdp& description);

  // Dialog records, the requests of the leg and its responses
  // (dialog_records.cpp, send_request.cpp, responses.cpp).
  dialog_record_map dialog_records;  // by remote tag; the empty tag holds the initial route
  // Builds or refreshes the record the received message belongs to and logs the records.
  void update_dialog_record(sip_message& message);
  // The BYE goes with the remote tag held so far; the remote party takes the given tag.
  void send_bye(const str& tag);
  // The response to received_invite, with the description when one is given.
  void send_invite_response_with(int32_t code, const str& reason, const sdp* description);

  // SRTP keys, responses to the leg's own INVITE, the end of the call and
  // the voice-quality report (tone_keys.cpp, invite_responses.cpp,
  // end_report.cpp). rekey_srtp_rx and rekey_srtp_tx (above) re-key a
  // context only when its key (and, for sending, the SSRC) changed, so that
  // its running counters survive repeated calls.
  void clear_srtp();  // SRTP off: keys, suite and both contexts emptied
  int64_t talk_time_ms = 0;  // connect to the answered end of the call (record_talk_time)
  // What the answer to a BYE reads of the leg and of the leg its RTP goes to.
  call_port* linked_leg(int32_t port) const;  // a leg in use, or null
  leg_media_summary media_summary() const;
  void mail_administrator(const str& type, const str& subject, const str& body);
  void report_hangup(const str& word);  // up: the leg ended, with its quality report
  void send_rtcp_bye(const str& reason);  // RTCP reports of the media port
  // The senders of the responses to the leg's INVITE: PRACK once per remote
  // tag and RAck, ACK of a 2xx (the leg takes the tag), ACK of a failure
  // (in the INVITE's transaction, the answer's To on the ACK alone); and
  // the response report up (kind 22).
  void send_prack(const str& tag, const str& rack);
  void send_ack(const str& tag);
  void send_failure_ack(sip_message& response);
  void report_response(const sip_message& response, int32_t code, const str& reason, const str& media_direction,
                       const str& contact, bool has_sdp, const str& early_media);
};
