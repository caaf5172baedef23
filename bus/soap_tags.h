// The vocabulary of the internal message bus: the message kinds (the tag of
// a message's outer field) in both directions, the catalogue that says which
// way each kind travels, and the names of the inner tags that several kinds
// share.
//
// Constants and a read-only table; any thread.
#pragma once

#include <cstdint>

// Kinds 27, 28 and 29 are not used by any message. Kind 85 travels both
// ways with different fields: a fax page going down, fax progress going up.
// Down kinds (control side to server side).
constexpr int32_t soap_kind_pcap_sip_packet = 0;
constexpr int32_t soap_kind_audio_flush = 2;
constexpr int32_t soap_kind_call_mute = 4;
constexpr int32_t soap_kind_change_record_filename = 5;
constexpr int32_t soap_kind_change_rtp_dest = 6;
constexpr int32_t soap_kind_clear_rtp_dest = 7;
constexpr int32_t soap_kind_conference_announcement = 8;
constexpr int32_t soap_kind_conf_mute = 9;
constexpr int32_t soap_kind_connect_calls = 10;
constexpr int32_t soap_kind_delete_callport = 11;
constexpr int32_t soap_kind_delete_file = 12;
constexpr int32_t soap_kind_delete_trunk = 13;
constexpr int32_t soap_kind_dns_request = 23;
constexpr int32_t soap_kind_wrtc_dtls_output = 26;
constexpr int32_t soap_kind_move_ivr = 36;
constexpr int32_t soap_kind_set_dialog_credentials = 37;
constexpr int32_t soap_kind_sip_packet = 38;
constexpr int32_t soap_kind_refer_response = 39;
constexpr int32_t soap_kind_refer_notify = 40;
constexpr int32_t soap_kind_refresh_trunk_registration = 41;
constexpr int32_t soap_kind_register_response = 45;
constexpr int32_t soap_kind_replicate_domains = 46;
constexpr int32_t soap_kind_reregister_trunk = 48;
constexpr int32_t soap_kind_reset = 49;
constexpr int32_t soap_kind_send_aoc = 51;
constexpr int32_t soap_kind_send_message = 52;
constexpr int32_t soap_kind_send_notify = 53;
constexpr int32_t soap_kind_send_notify_talk = 54;
constexpr int32_t soap_kind_send_password = 55;
constexpr int32_t soap_kind_send_refer = 56;
constexpr int32_t soap_kind_send_reinvite = 57;
constexpr int32_t soap_kind_send_info = 59;
constexpr int32_t soap_kind_setting = 60;
constexpr int32_t soap_kind_setup_trunk = 61;
constexpr int32_t soap_kind_dialog_cid_set = 62;
constexpr int32_t soap_kind_set_codecs = 63;
constexpr int32_t soap_kind_call_leg_policy = 64;
constexpr int32_t soap_kind_dialog_state_set = 65;
constexpr int32_t soap_kind_fax_detection = 66;
constexpr int32_t soap_kind_set_listener = 68;
constexpr int32_t soap_kind_set_mohfile = 69;
constexpr int32_t soap_kind_set_mute_recording = 70;
constexpr int32_t soap_kind_set_password = 71;
constexpr int32_t soap_kind_set_pcap = 72;
constexpr int32_t soap_kind_set_playback_speed = 73;
constexpr int32_t soap_kind_set_playfile = 74;
constexpr int32_t soap_kind_set_recording = 75;
constexpr int32_t soap_kind_register_policy_set = 76;
constexpr int32_t soap_kind_sip_filter = 77;
constexpr int32_t soap_kind_start_dialog_set = 78;
constexpr int32_t soap_kind_start_t38 = 79;
constexpr int32_t soap_kind_ua_profile_answer = 81;
constexpr int32_t soap_kind_update_socket = 84;
constexpr int32_t soap_kind_add_fax_page = 85;
constexpr int32_t soap_kind_set_conf_recording = 86;
constexpr int32_t soap_kind_end_conf_recording = 87;
// Up kinds (server side to control side).
constexpr int32_t soap_kind_admin_email = 1;
constexpr int32_t soap_kind_trusted_address = 3;
constexpr int32_t soap_kind_client_code = 14;
constexpr int32_t soap_kind_dtmf = 15;
constexpr int32_t soap_kind_terminate_call = 16;
constexpr int32_t soap_kind_end_of_play_list = 17;
constexpr int32_t soap_kind_hangup = 18;
constexpr int32_t soap_kind_media_direction = 19;
constexpr int32_t soap_kind_record_switch = 20;
constexpr int32_t soap_kind_refer = 21;
constexpr int32_t soap_kind_call_response = 22;
constexpr int32_t soap_kind_dns_result = 24;
constexpr int32_t soap_kind_wrtc_dtls = 25;
constexpr int32_t soap_kind_media_file_written = 30;
constexpr int32_t soap_kind_call_leg_policy_request = 31;
constexpr int32_t soap_kind_incoming_call = 32;
constexpr int32_t soap_kind_register_policy_request = 33;
constexpr int32_t soap_kind_incoming_im = 34;
constexpr int32_t soap_kind_im_response = 35;
constexpr int32_t soap_kind_registration_ended = 42;
constexpr int32_t soap_kind_register_request = 43;
constexpr int32_t soap_kind_register_refresh = 44;
constexpr int32_t soap_kind_rejected_certificate = 47;
constexpr int32_t soap_kind_codec_change = 50;
constexpr int32_t soap_kind_sip_transmit = 58;
constexpr int32_t soap_kind_extend_connection = 67;
constexpr int32_t soap_kind_trunk_status = 80;
constexpr int32_t soap_kind_ua_profile = 82;
constexpr int32_t soap_kind_port_allocated = 83;
constexpr int32_t soap_kind_fax_progress = 85;

// The tags that several kinds share, named for the meaning they carry there;
// a kind that uses one of these numbers for a field of its own names that
// field where the kind is built and read.
constexpr int32_t soap_tag_add_listener = 2;      // decimal text: a leg that starts receiving media
constexpr int32_t soap_tag_address = 4;           // 4 or 16 raw address bytes (or a DNS name, a MAC)
constexpr int32_t soap_tag_body = 15;             // a body text
constexpr int32_t soap_tag_cache = 16;            // "true"/"false": keep a played prompt cached
constexpr int32_t soap_tag_call_id = 19;          // a leg's port index as text, or a SIP Call-ID
constexpr int32_t soap_tag_code = 26;             // signed decimal SIP response code
constexpr int32_t soap_tag_cseq = 36;             // unsigned decimal CSeq number
constexpr int32_t soap_tag_domain_id = 43;        // signed decimal row id of a domain
constexpr int32_t soap_tag_destination = 45;      // nested address and port: the receiving end
constexpr int32_t soap_tag_max_duration = 48;     // signed decimal seconds
constexpr int32_t soap_tag_expires = 50;          // decimal seconds
constexpr int32_t soap_tag_reason = 51;           // the reason phrase of soap_tag_code
constexpr int32_t soap_tag_from = 57;             // From name-addr
constexpr int32_t soap_tag_port_index = 64;       // a leg's port index
constexpr int32_t soap_tag_connection_name = 66;  // "kind:rest" of a socket or connection
constexpr int32_t soap_tag_packet = 73;           // a SIP packet or DTLS bytes
constexpr int32_t soap_tag_name = 85;             // a name or key
constexpr int32_t soap_tag_password = 95;         // the n-th goes with the n-th soap_tag_user_name
constexpr int32_t soap_tag_end_notice = 98;       // "true"/"false": report the end of a play list
constexpr int32_t soap_tag_prompt_list = 99;      // a prompt list to play
constexpr int32_t soap_tag_loop = 100;            // "true"/"false": play the list again and again
constexpr int32_t soap_tag_port = 101;            // signed decimal port of soap_tag_address
constexpr int32_t soap_tag_connection = 132;      // transport word, ':' and a connection number
constexpr int32_t soap_tag_source = 134;          // nested address and port: the sending end
constexpr int32_t soap_tag_remove_listener = 139; // decimal text: a leg that stops receiving media
constexpr int32_t soap_tag_to = 144;              // To name-addr
constexpr int32_t soap_tag_transport = 145;       // "udp", "tcp", "tls", "ws"
constexpr int32_t soap_tag_trunk = 146;           // a trunk's row id as decimal text
constexpr int32_t soap_tag_record_type = 149;     // a type word
constexpr int32_t soap_tag_user_name = 153;       // one credential pair with soap_tag_password
constexpr int32_t soap_tag_value = 159;           // the value that goes with soap_tag_name

// Fields of single kinds.
constexpr int32_t soap_tag_domain_name = 6;  // kind 46: one name of the domain in a 43 record

// Fields of the recording and capture kinds (0, 5, 20, 30, 70, 72, 75, 86).
constexpr int32_t soap_tag_append = 9;           // "true"/"false": continue a non-empty recording file
constexpr int32_t soap_tag_file_name = 53;       // a file name relative to the working directory
constexpr int32_t soap_tag_recording_name = 64;  // "tape", "record", "conference" ...: one recording of a leg
constexpr int32_t soap_tag_muted = 84;           // "true"/"false": nothing written to the leg's recordings
constexpr int32_t soap_tag_cobj_id = 96;         // signed decimal call object id; 0 or less: none
constexpr int32_t soap_tag_record_format = 108;  // "gsm", "true", "linear", "linear2" or another word (u-law)
constexpr int32_t soap_tag_record_target = 109;  // file name or recording server; empty stops
constexpr int32_t soap_tag_capture_dir = 111;    // "pcap/YYYYMMDD/hhmm" of the call's first capture
constexpr int32_t soap_tag_record_switch = 135;  // a phone's "Record" header value

// Fields of the DNS kinds (23 down, 24 up); the name is soap_tag_address as
// text and the type word soap_tag_record_type.
constexpr int32_t soap_tag_dns_client = 11;   // the client token: kind word, blank, key
constexpr int32_t soap_tag_dns_result = 119;  // the answer text; empty for none

// Which way a kind travels.
enum soap_direction : uint8_t { soap_down = 1, soap_up = 2 };

// One row of the catalogue per kind and direction (kind 85 has two).
struct soap_kind_row {
  int32_t kind;
  soap_direction direction;
  const char* message;  // what a message of the kind says
};

extern const soap_kind_row soap_kind_catalogue[];
extern const int soap_kind_catalogue_size;

// Whether the catalogue has the kind in that direction; false for numbers
// outside 0-255.
bool soap_kind_goes_down(int32_t kind);
bool soap_kind_goes_up(int32_t kind);
