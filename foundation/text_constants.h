// Shared text constants: the words that many subsystems compare with or write
// out (transport and scheme names, SIP reason phrases and header names,
// content types, call-object kinds and states, prompt file names, keywords of
// settings and APIs) and a few binary IP addresses.
//
// Every constant is built by this module's static initialiser before main runs
// and is never written afterwards, so any thread may read it. Copying one
// shares its buffer (no allocation, no byte copy). Texts are exact, case
// included: the header constant is "Call-Id" and the reason constant "Ok".
#pragma once

#include "foundation/str.h"

// Transports, schemes and URI pieces.
extern const str transport_udp;
extern const str transport_tcp;
extern const str transport_tls;
extern const str transport_ws;
extern const str scheme_sip;
extern const str scheme_sips;
extern const str scheme_http;
extern const str scheme_https;
extern const str protocol_http;
extern const str scheme_soap;
extern const str scheme_soaps;
extern const str prefix_sip;
extern const str prefix_transport_param;
extern const str prefix_http;
extern const str prefix_https;

// Request methods.
extern const str method_register;
extern const str method_post;
extern const str method_get;

// Reason phrases.
extern const str reason_ok;
extern const str reason_trying;
extern const str reason_ringing;
extern const str reason_session_progress;
extern const str reason_accepted;
extern const str reason_forbidden;
extern const str reason_not_found;
extern const str reason_request_timeout;
extern const str reason_unsupported_media_type;
extern const str reason_temporarily_unavailable;
extern const str reason_call_does_not_exist;
extern const str reason_loop_detected;
extern const str reason_busy_here;
extern const str reason_request_terminated;
extern const str reason_bad_event;
extern const str reason_not_implemented;
extern const str reason_service_unavailable;
extern const str reason_call_completed_elsewhere;
extern const str reason_permission_denied;
extern const str reason_authentication_required;
extern const str reason_not_available;
extern const str reason_too_many_registrations;
extern const str reason_registration_not_possible;
extern const str reason_line_unavailable;
extern const str reason_already_exists;

// SIP header names.
extern const str header_user_agent;
extern const str header_alert_info;
extern const str header_call_info;
extern const str header_answer_mode;
extern const str header_subscription_state;
extern const str header_remote_party_id;
extern const str header_privacy;
extern const str header_reason;
extern const str header_p_preferred_identity;
extern const str header_p_asserted_identity;
extern const str header_p_charging_vector;
extern const str header_sip_etag;
extern const str header_www_authenticate;
extern const str header_authorization;
extern const str header_proxy_authenticate;
extern const str header_proxy_authorization;
extern const str header_authentication_info;
extern const str header_refer_to;
extern const str header_proxy_require;
extern const str header_warning;
extern const str header_event;
extern const str header_supported;
extern const str header_require;
extern const str header_rack;
extern const str header_rseq;
extern const str header_allow_events;
extern const str header_retry_after;
extern const str header_diversion;
extern const str header_in_reply_to;
extern const str header_allow;
extern const str header_accept;
extern const str header_replaces;

// Message header names and compact forms.
extern const str header_from;
extern const str header_to;
extern const str header_call_id;
extern const str header_cseq;
extern const str header_content_type;
extern const str header_subject;
extern const str header_content_length;
extern const str header_contact;
extern const str header_expires;
extern const str header_route;
extern const str header_record_route;
extern const str header_history_info;
extern const str header_via;
extern const str header_max_forwards;
extern const str compact_from;
extern const str compact_to;
extern const str compact_call_id;
extern const str compact_content_type;
extern const str compact_content_length;
extern const str compact_contact;
extern const str compact_via;

// Header parameters and values.
extern const str value_active_expires;
extern const str value_terminated_noresource;
extern const str param_privacy;
extern const str param_transport;
extern const str param_reg_id;
extern const str param_received;
extern const str param_maddr;
extern const str param_rport;
extern const str param_branch;
extern const str param_expires;
extern const str param_lr;
extern const str param_path;
extern const str option_100rel;
extern const str option_firewall;
extern const str option_outbound;
extern const str option_eventlist;
extern const str auth_digest;
extern const str auth_response;
extern const str auth_nonce;
extern const str auth_username;
extern const str auth_realm;
extern const str auth_uri;
extern const str auth_qop;
extern const str auth_opaque;
extern const str auth_nextnonce;

// Content types and event packages.
extern const str content_sdp;
extern const str content_text_xml;
extern const str content_text_plain;
extern const str content_dialog_info;
extern const str content_message_summary;
extern const str content_form_urlencoded;
extern const str content_image_png;
extern const str content_multipart_mixed;
extern const str content_multipart;
extern const str content_sipfrag;
extern const str content_dtmf_relay;
extern const str event_message_summary;
extern const str event_dialog;
extern const str event_as_feature;
extern const str event_refer;

// SDP texts.
extern const str sdp_sendrecv;
extern const str sdp_recvonly;
extern const str sdp_sendonly;
extern const str sdp_inactive;
extern const str sdp_multicast;
extern const str sdp_attribute_prefix;
extern const str sdp_rtpmap;
extern const str sdp_ptime;
extern const str sdp_rtcp;
extern const str sdp_rtcp_xr;
extern const str srtp_suite_sha1_0;
extern const str srtp_suite_sha1_32;
extern const str srtp_suite_sha1_80;

// Call-object kinds.
extern const str kind_mailbox;
extern const str kind_attendant;
extern const str kind_caller;
extern const str kind_extcall;
extern const str kind_hunt;
extern const str kind_acd;
extern const str kind_hoot;
extern const str kind_orbit;
extern const str kind_conference;
extern const str kind_starcode;
extern const str kind_srvflag;
extern const str kind_ivrnode;
extern const str kind_alert;

// Call, leg and listening states.
extern const str state_idle;
extern const str state_ringback;
extern const str state_alerting;
extern const str state_connected;
extern const str state_terminated;
extern const str state_onhold;
extern const str state_holding;
extern const str state_seized;
extern const str state_confirmed;
extern const str state_redirected;
extern const str state_normal;
extern const str listen_barge;
extern const str listen_teach;
extern const str listen_mixin;
extern const str listen_listen;

// Call-end and media event words.
extern const str end_cancel;
extern const str end_bye;
extern const str end_reject;
extern const str end_busy;
extern const str media_oneway;
extern const str media_nomedia;
extern const str end_duration;
extern const str end_timeout;
extern const str end_resource;
extern const str end_rg;
extern const str end_nr;

// Feature and event keywords.
extern const str direction_in;
extern const str direction_out;
extern const str direction_i;
extern const str direction_o;
extern const str feature_tftp;
extern const str feature_specify;
extern const str feature_dnd;
extern const str feature_login;
extern const str feature_record;
extern const str feature_page;
extern const str feature_wakeup;
extern const str feature_callback;
extern const str feature_cell_callback;
extern const str feature_conf_join;
extern const str agent_login;
extern const str agent_dnd;

// Option keywords.
extern const str when_always;
extern const str when_unreg;
extern const str when_only_5xx;
extern const str when_except_busy;
extern const str option_reject;
extern const str option_on;
extern const str option_off;
extern const str option_msg;
extern const str option_attach;
extern const str option_none;
extern const str option_read;
extern const str option_delete;
extern const str option_keep;

// Field and parameter names.
extern const str key_domain;
extern const str key_user;
extern const str key_id;
extern const str key_name;
extern const str key_lang;
extern const str key_ip;
extern const str key_login_name;
extern const str key_login_id;
extern const str key_login_admin;
extern const str key_login_domain;
extern const str key_phone;
extern const str key_date;
extern const str key_search;
extern const str key_maxlen;
extern const str key_queue;
extern const str key_orbit;
extern const str key_filename;
extern const str key_host;
extern const str key_scheme;
extern const str key_display;
extern const str key_personal;
extern const str key_trunk;
extern const str key_dialplan;
extern const str key_max_accounts;
extern const str key_max_extensions;
extern const str key_max_calls;
extern const str key_max_regs;
extern const str key_tcp_socket;
extern const str key_file;
extern const str key_dest;
extern const str key_src;
extern const str key_auth;
extern const str lang_en;
extern const str lang_uk;
extern const str lang_au;

// Prompt files and pauses.
extern const str prompt_ringback;
extern const str prompt_hold_redirect;
extern const str prompt_noise;
extern const str prompt_moh;
extern const str prompt_dingdong;
extern const str prompt_dongding;
extern const str prompt_beep;
extern const str prompt_charge1;
extern const str prompt_charge3;
extern const str prompt_from;
extern const str prompt_press_0;
extern const str prompt_press_1;
extern const str prompt_press_2;
extern const str prompt_press_3;
extern const str prompt_press_4;
extern const str prompt_press_5;
extern const str prompt_press_6;
extern const str prompt_press_7;
extern const str prompt_press_8;
extern const str prompt_press_9;
extern const str prompt_press_star;
extern const str prompt_minus;
extern const str prompt_your_credit;
extern const str prompt_hangup;
extern const str prompt_callback_number;
extern const str pause_5;
extern const str pause_10;
extern const str pause_20;
extern const str pause_50;

// File, directory and page names.
extern const str ext_wav;
extern const str ext_bmp;
extern const str dir_recordings;
extern const str dir_images;
extern const str dir_tftp;
extern const str dir_wavein;
extern const str dir_rtp;
extern const str file_tape;
extern const str file_certificate;
extern const str file_message_wav;
extern const str file_playback_wav;
extern const str file_playpage_wav;
extern const str file_playrec_wav;
extern const str page_x_cgi;
extern const str page_remote_call;
extern const str page_call_state;

// Characters.
extern const str char_star;
extern const str char_hash;
extern const str char_plus;
extern const str char_minus;
extern const str char_slash;
extern const str number_plus;

// Addresses.
extern const str host_localhost;
extern const str ipv4_any;           // 4 zero bytes (0.0.0.0)
extern const str ipv6_any;           // 16 zero bytes (::)
extern const str ipv4_loopback;      // 127.0.0.1
extern const str ipv4_probe_target;  // a public IPv4 address, never contacted

// Other texts.
extern const str anonymous_name_addr;  // the anonymous From value of RFC 3323
extern const str html_selected;        // begins with a blank
extern const str trunk_lo;
extern const str text_x_pbx_config;
