#include "bus/post_trunk.h"

#include "bus/soap_message.h"
#include "bus/soap_queues.h"

using namespace trunk_msg;

void (*on_post_delete_trunk)(const str& trunk_id) = nullptr;

// Kind 61 without domain_id (first) and sip_port (between behind_nat and
// contact_hdr), which are numbers.
const trunk_setup_row trunk_setup_rows[] = {
    {tag_name, &trunk_setup::name, false},
    {tag_trunk_name, &trunk_setup::trunk_name, false},
    {tag_display, &trunk_setup::display, false},
    {tag_record_type, &trunk_setup::record_type, false},
    {tag_account, &trunk_setup::account, false},
    {tag_registrar, &trunk_setup::registrar, false},
    {tag_user_name, &trunk_setup::user_name, false},
    {tag_password, &trunk_setup::password, false},
    {tag_outbound_proxy, &trunk_setup::outbound_proxy, false},
    {tag_expires, &trunk_setup::expires, false},
    {tag_fraction, &trunk_setup::fraction, false},
    {tag_minimum, &trunk_setup::minimum, false},
    {tag_keep_alive, &trunk_setup::keep_alive, false},
    {tag_request_timeout, &trunk_setup::request_timeout, false},
    {tag_rfcrtp, &trunk_setup::rfcrtp, false},
    {tag_analog, &trunk_setup::analog, false},
    {tag_dial_extension, &trunk_setup::dial_extension, false},
    {tag_prack, &trunk_setup::prack, false},
    {tag_sdpreq, &trunk_setup::sdpreq, false},
    {tag_ice, &trunk_setup::ice, false},
    {tag_dtmf, &trunk_setup::dtmf, false},
    {tag_use_uuid, &trunk_setup::use_uuid, false},
    {tag_reregister_dns, &trunk_setup::reregister_dns, false},
    {tag_use_history, &trunk_setup::use_history, false},
    {tag_uuid, &trunk_setup::uuid, false},
    {tag_interoffice, &trunk_setup::interoffice, false},
    {tag_dir, &trunk_setup::dir, true},
    {tag_disabled, &trunk_setup::disabled, true},
    {tag_require, &trunk_setup::require, true},
    {tag_other_headers, &trunk_setup::other_headers, true},
    {tag_aadr, &trunk_setup::aadr, true},
    {tag_domain_aliases, &trunk_setup::domain_aliases, false},
    {tag_trunk_aliases, &trunk_setup::trunk_aliases, false},
    {tag_area_code, &trunk_setup::area_code, false},
    {tag_country_code, &trunk_setup::country_code, false},
    {tag_glob, &trunk_setup::glob, false},
    {tag_cid_update, &trunk_setup::cid_update, true},
    {tag_rtp_begin, &trunk_setup::rtp_begin, false},
    {tag_rtp_end, &trunk_setup::rtp_end, false},
    {tag_rtcpxr, &trunk_setup::rtcpxr, false},
    {tag_behind_nat, &trunk_setup::behind_nat, false},
    {tag_contact_hdr, &trunk_setup::contact_hdr, false},
    {tag_use_sdes, &trunk_setup::use_sdes, false},
    {tag_ignore_18x_sdp, &trunk_setup::ignore_18x_sdp, false},
    {tag_line, &trunk_setup::line, false},
};
const int trunk_setup_row_count = sizeof(trunk_setup_rows) / sizeof(trunk_setup_rows[0]);

str build_setup_trunk(const trunk_setup& trunk) {
  str inner = soap_tlv_int(tag_domain_id, trunk.domain_id);
  for (const trunk_setup_row& row : trunk_setup_rows) {
    const str& value = trunk.*row.field;
    if (row.when_not_empty && value.empty()) continue;
    inner += soap_tlv(row.tag, value);
    if (row.tag == tag_behind_nat) inner += soap_tlv_int(tag_sip_port, trunk.sip_port);
  }
  return soap_tlv(kind_setup_trunk, inner);
}

void post_setup_trunk(const trunk_setup& trunk) { kadmel_post(build_setup_trunk(trunk)); }

str build_delete_trunk(const str& trunk_id) {
  return soap_tlv(kind_delete_trunk, soap_tlv(tag_name, trunk_id));
}

void post_delete_trunk(const str& trunk_id) {
  if (on_post_delete_trunk) on_post_delete_trunk(trunk_id);
  kadmel_post(build_delete_trunk(trunk_id));
}

str build_reregister_trunk(const str& trunk_id) {
  return soap_tlv(kind_reregister_trunk, soap_tlv(tag_name, trunk_id));
}

void post_reregister_trunk(const str& trunk_id) { kadmel_post(build_reregister_trunk(trunk_id)); }
