// Trunk messages and system notifications: the message kinds that keep the
// server side's trunk objects in step with table trunks, the up kinds
// through which the server side reports what only the control side can act
// on (access-list entries, trunk status, e-mails to the administrator,
// rejected certificates), their tags, and the control side's senders of
// the trunk kinds.
//
// The build_ functions are pure; the post_ senders append to the down queue
// and run on the control side with ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

namespace trunk_msg {

enum kind : int32_t {
  kind_admin_email = 1,
  kind_trusted_address = 3,
  kind_delete_trunk = 13,
  kind_refresh_trunk_registration = 41,
  kind_rejected_certificate = 47,
  kind_reregister_trunk = 48,
  kind_setup_trunk = 61,
  kind_trunk_status = 80,
};

// Several numbers mean different things in different kinds (4, 105, 117,
// 140, 149); the names say what each holds in the kind that uses it.
enum tag : int32_t {
  tag_account = 1,
  tag_aadr = 3,
  tag_address = 4,  // raw bytes in kind 3, text in kind 80
  tag_analog = 7,
  tag_area_code = 10,
  tag_attachment = 12,
  tag_behind_nat = 14,
  tag_body = 15,
  tag_certificate = 20,
  tag_cid_update = 24,
  tag_dial_extension = 31,
  tag_country_code = 35,
  tag_trunk_aliases = 37,
  tag_dir = 38,
  tag_disabled = 40,
  tag_display = 41,
  tag_domain_id = 43,
  tag_domain_aliases = 44,
  tag_dtmf = 46,
  tag_max_duration = 48,
  tag_expires = 50,
  tag_fraction = 56,
  tag_interoffice = 68,
  tag_keep_alive = 70,
  tag_packet = 73,  // trunk status: code, blank, reason
  tag_minimum = 76,
  tag_detail = 77,
  tag_name = 85,  // the trunk's row id in decimal
  tag_other_headers = 89,
  tag_outbound_proxy = 91,
  tag_password = 95,
  tag_port = 101,
  tag_require = 105,
  tag_access_list = 107,
  tag_registrar = 114,
  tag_comment = 117,  // the metrics text in kind 80
  tag_request_timeout = 118,
  tag_rfcrtp = 120,
  tag_rtcpxr = 123,
  tag_rtp_begin = 124,
  tag_rtp_end = 125,
  tag_sip_port = 129,
  tag_contact_hdr = 130,
  tag_prefix_bits = 139,
  tag_subject = 140,
  tag_prack = 143,
  tag_trunk = 146,
  tag_trunk_name = 147,
  tag_record_type = 149,  // trunk type, notification type or certificate kind
  tag_user_name = 153,
  tag_use_history = 156,
  tag_use_uuid = 157,
  tag_uuid = 158,
  tag_reregister_dns = 163,
  tag_ice = 166,
  tag_glob = 167,
  tag_use_sdes = 168,
  tag_ignore_18x_sdp = 170,
  tag_sdpreq = 171,
  tag_line = 172,  // the trunk's secret line value (column line)
};

}  // namespace trunk_msg

// The configuration of one trunk as kind 61 carries it: the cells of its
// row in table trunks and the values derived from its domain. Texts are
// sent as they are; see trunk_setup_rows for which are left out when empty.
struct trunk_setup {
  int32_t domain_id = 0;
  str name;  // the row id in decimal
  str trunk_name;
  str display;
  str record_type;
  str account;
  str registrar;
  str user_name;
  str password;
  str outbound_proxy;
  str expires;
  str fraction;
  str minimum;
  str keep_alive;
  str request_timeout;
  str rfcrtp;
  str analog;
  str dial_extension;
  str prack;
  str sdpreq;
  str ice;
  str dtmf;
  str use_uuid;
  str reregister_dns;
  str use_history;
  str uuid;
  str interoffice;
  str dir;
  str disabled;
  str require;
  str other_headers;
  str aadr;
  str domain_aliases;  // names joined by single blanks
  str trunk_aliases;   // names joined by single blanks
  str area_code;
  str country_code;
  str glob;
  str cid_update;
  str rtp_begin;
  str rtp_end;
  str rtcpxr;
  str behind_nat;
  int32_t sip_port = 0;
  str contact_hdr;
  str use_sdes;
  str ignore_18x_sdp;
  str line;  // secret Contact line parameter; requests naming it are the trunk's
};

// One text field of kind 61, in the order the message carries it.
struct trunk_setup_row {
  int32_t tag;
  str trunk_setup::*field;
  bool when_not_empty;  // left out of the message when empty
};
extern const trunk_setup_row trunk_setup_rows[];
extern const int trunk_setup_row_count;

str build_setup_trunk(const trunk_setup& trunk);
void post_setup_trunk(const trunk_setup& trunk);

// Kinds 13 and 48: one field, the trunk's row id in decimal.
str build_delete_trunk(const str& trunk_id);
void post_delete_trunk(const str& trunk_id);
str build_reregister_trunk(const str& trunk_id);
void post_reregister_trunk(const str& trunk_id);

// Observer of post_delete_trunk, called first; null unless a test sets it.
extern void (*on_post_delete_trunk)(const str& trunk_id);
