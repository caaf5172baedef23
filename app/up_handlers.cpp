#include "app/up_handlers.h"

#include "bus/soap_dispatch.h"
#include "bus/soap_tags.h"
#include "pbx/soap/call_events.h"
#include "pbx/soap/recording.h"
#include "pbx/soap/registration.h"
#include "pbx/soap/trunks.h"
#include "pbx/soap/sip_packet_handlers.h"
#include "pbx/soap/sip_transmit.h"
#include "pbx/soap/wrtc_dtls.h"
#include "server/dns/dns_intake.h"

// One line per up kind, in kind order; kinds without a line are dropped by
// process_soap.
void install_up_handlers() {
  up_handlers[soap_kind_admin_email] = soap_admin_email;
  up_handlers[soap_kind_trusted_address] = process_trusted_address;
  up_handlers[soap_kind_client_code] = process_client_code;
  up_handlers[soap_kind_dtmf] = process_dtmf;
  up_handlers[soap_kind_terminate_call] = process_terminate_call;
  up_handlers[soap_kind_end_of_play_list] = process_end_of_play_list;
  up_handlers[soap_kind_hangup] = process_call_hangup;
  up_handlers[soap_kind_media_direction] = process_media_direction;
  up_handlers[soap_kind_record_switch] = process_record_switch;
  up_handlers[soap_kind_refer] = process_refer;
  up_handlers[soap_kind_call_response] = process_call_response;
  up_handlers[soap_kind_wrtc_dtls] = process_wrtc_dtls;
  up_handlers[soap_kind_dns_result] = process_dns_result;
  up_handlers[soap_kind_media_file_written] = process_media_file_written;
  up_handlers[soap_kind_call_leg_policy_request] = process_call_leg_policy_request;
  up_handlers[soap_kind_incoming_call] = process_incoming_call;
  up_handlers[soap_kind_register_policy_request] = process_register_policy_request;
  up_handlers[soap_kind_incoming_im] = process_incoming_im;
  up_handlers[soap_kind_im_response] = process_im_response;
  up_handlers[soap_kind_registration_ended] = process_registration_ended;
  up_handlers[soap_kind_register_request] = process_register_request;
  up_handlers[soap_kind_register_refresh] = process_register_refresh;
  up_handlers[soap_kind_rejected_certificate] = process_rejected_certificate;
  up_handlers[soap_kind_codec_change] = process_codec_change;
  up_handlers[soap_kind_sip_transmit] = process_sip_transmit;
  up_handlers[soap_kind_extend_connection] = process_extend_connection;
  up_handlers[soap_kind_trunk_status] = process_trunk_status;
  up_handlers[soap_kind_ua_profile] = process_ua_profile;
  up_handlers[soap_kind_port_allocated] = process_port_allocated;
  up_handlers[soap_kind_fax_progress] = process_fax_progress;
}
