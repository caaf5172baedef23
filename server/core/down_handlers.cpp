// The server side's handler of each down kind, one line per kind, in kind
// order.
#include "bus/soap_tags.h"
#include "server/core/call_leg_policy.h"
#include "server/core/configuration_handlers.h"
#include "server/core/dialog_state.h"
#include "server/core/dns_requests.h"
#include "server/core/in_dialog.h"
#include "server/core/kadmel_dispatch.h"
#include "server/core/media_handlers.h"
#include "server/core/playback_handlers.h"
#include "server/core/capture_handlers.h"
#include "server/core/recording_handlers.h"
#include "server/core/registration.h"
#include "server/core/registration_requests.h"
#include "server/core/server_settings.h"
#include "server/core/sip_packet_messages.h"
#include "server/core/start_dialog.h"
#include "server/core/trunks.h"
#include "server/core/wrtc_dtls.h"
#include "server/trunks/trunk_responses.h"

void install_down_handlers() {
  down_handlers[soap_kind_pcap_sip_packet] = soap_pcap_sip_packet;
  down_handlers[soap_kind_audio_flush] = soap_audio_flush;
  down_handlers[soap_kind_call_mute] = soap_call_mute;
  down_handlers[soap_kind_change_record_filename] = soap_change_record_filename;
  down_handlers[soap_kind_change_rtp_dest] = soap_change_rtp_dest;
  down_handlers[soap_kind_clear_rtp_dest] = soap_clear_rtp_dest;
  down_handlers[soap_kind_conference_announcement] = soap_play_conference_annoucement;
  down_handlers[soap_kind_conf_mute] = soap_conf_mute;
  down_handlers[soap_kind_connect_calls] = soap_connect_calls;
  down_handlers[soap_kind_delete_callport] = soap_delete_callport;
  down_handlers[soap_kind_delete_file] = soap_delete_file;
  down_handlers[soap_kind_delete_trunk] = soap_delete_trunk;
  down_handlers[soap_kind_wrtc_dtls_output] = soap_wrtc_dtls_output;
  down_handlers[soap_kind_dns_request] = soap_dns_request;
  down_handlers[soap_kind_move_ivr] = soap_move_ivr;
  down_handlers[soap_kind_sip_packet] = soap_sip_packet;
  down_handlers[soap_kind_set_dialog_credentials] = soap_set_dialog_credentials;
  down_handlers[soap_kind_refer_response] = soap_refer_response;
  down_handlers[soap_kind_refer_notify] = soap_refer_notify;
  down_handlers[soap_kind_refresh_trunk_registration] = [](const str&) { refresh_trunk_registration(); };
  down_handlers[soap_kind_register_response] = soap_register_response;
  down_handlers[soap_kind_replicate_domains] = soap_replicate_domains;
  down_handlers[soap_kind_reregister_trunk] = soap_reregister_trunk;
  down_handlers[soap_kind_reset] = soap_reset;
  down_handlers[soap_kind_send_aoc] = soap_send_aoc;
  down_handlers[soap_kind_send_message] = soap_send_message;
  down_handlers[soap_kind_send_notify] = soap_send_notify;
  down_handlers[soap_kind_send_notify_talk] = soap_send_notify_talk;
  down_handlers[soap_kind_send_password] = soap_send_password;
  down_handlers[soap_kind_send_refer] = soap_send_refer;
  down_handlers[soap_kind_send_reinvite] = soap_send_reinvite;
  down_handlers[soap_kind_send_info] = soap_send_info;
  down_handlers[soap_kind_setting] = soap_setting;
  down_handlers[soap_kind_setup_trunk] = soap_setup_trunk;
  down_handlers[soap_kind_dialog_cid_set] = soap_dialog_cid_set;
  down_handlers[soap_kind_set_codecs] = soap_set_codecs;
  down_handlers[soap_kind_call_leg_policy] = soap_call_leg_policy;
  down_handlers[soap_kind_dialog_state_set] = soap_dialog_state_set;
  down_handlers[soap_kind_fax_detection] = soap_fax_detection;
  down_handlers[soap_kind_set_listener] = soap_set_listener;
  down_handlers[soap_kind_set_mohfile] = soap_set_mohfile;
  down_handlers[soap_kind_set_mute_recording] = soap_set_mute_recording;
  down_handlers[soap_kind_set_password] = soap_set_password;
  down_handlers[soap_kind_set_pcap] = soap_set_pcap;
  down_handlers[soap_kind_set_playback_speed] = soap_set_playback_speed;
  down_handlers[soap_kind_set_playfile] = soap_set_playfile;
  down_handlers[soap_kind_set_recording] = soap_set_recording;
  down_handlers[soap_kind_register_policy_set] = soap_register_policy_set;
  down_handlers[soap_kind_sip_filter] = soap_sip_filter;
  down_handlers[soap_kind_start_dialog_set] = soap_start_dialog_set;
  down_handlers[soap_kind_start_t38] = ssoap_start_t38;
  down_handlers[soap_kind_ua_profile_answer] = soap_ua_profile_answer;
  down_handlers[soap_kind_update_socket] = soap_update_socket;
  down_handlers[soap_kind_add_fax_page] = soap_add_fax_page;
  down_handlers[soap_kind_set_conf_recording] = soap_set_conf_recording;
  down_handlers[soap_kind_end_conf_recording] = soap_end_conf_recording;
}
