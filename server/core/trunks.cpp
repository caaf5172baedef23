#include "server/core/trunks.h"

#include "bus/post_trunk.h"
#include "bus/setting_numbers.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "crypto/digest.h"
#include "foundation/encoding.h"
#include "foundation/run_mutexes.h"
#include "server/core/server_settings.h"
#include "server/transport/known_callids.h"
#include "server/trunks/trunk_standin.h"

using namespace trunk_msg;

namespace {

std::set<str> split_at_blanks(const str& text) {
  std::set<str> out;
  for (int32_t i = 0;; ++i) {
    str word = text.field(i, ' ');
    if (word.empty()) break;
    out.insert(word);
  }
  return out;
}

// Everything kind 61 sets, starting from the defaults of a message without
// the field.
struct setup_values {
  trunk t;
  str account;           // tag 1, also the user when tag 153 is empty
  str user;              // tag 153
  str use_uuid;          // tag 157: only a non-empty value changes the trunk
  str keep_alive;        // tag 70
  str request_timeout;   // tag 118
};

setup_values read_setup(const str& payload) {
  setup_values v;
  trunk& t = v.t;
  t.expires = str("3600");
  t.fraction = str("128");
  t.minimum = str("10");
  t.use_history = 1000;
  t.rtp_begin = srv_read_registry(reg_port_begin).to_int();
  t.rtp_end = srv_read_registry(reg_port_end).to_int();
  str rest = payload;
  int32_t tag;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case tag_domain_id: t.domain = value.to_int(); break;
      case tag_name: t.id = value; break;
      case tag_record_type: t.type = value; break;
      case tag_trunk_name: t.name = value; break;
      case tag_display: t.reg_display = value; break;
      case tag_account: v.account = value; break;
      case tag_registrar: t.reg_registrar = value; break;
      case tag_user_name: v.user = value; break;
      case tag_password: t.reg_pass = value; break;
      case tag_expires: t.expires = value; break;
      case tag_fraction: t.fraction = value; break;
      case tag_minimum: t.minimum = value; break;
      case tag_aadr: t.aadr = value; break;
      case tag_dir: t.dir = value; break;
      case tag_disabled: t.dis = soap_bool(value); break;
      case tag_require: t.require = value; break;
      case tag_other_headers: t.other_headers = value; break;
      case tag_rtcpxr: t.rtcpxr = soap_bool(value); break;
      case tag_use_sdes: t.use_sdes = value; break;
      case tag_use_uuid: v.use_uuid = value; break;
      case tag_reregister_dns: t.reregister_dns = soap_bool(value); break;
      case tag_use_history:
        t.use_history = value.equals_cstring("true") ? 0 : value.is_number() ? value.to_int() : 1000;
        break;
      case tag_ignore_18x_sdp: t.ignore_18x_sdp = value.equals_cstring("early"); break;
      case tag_uuid: t.uuid = value; break;
      case tag_sip_port: t.sip_port = value.to_int(); break;
      case tag_contact_hdr: t.contact_hdr = value; break;
      case tag_keep_alive: v.keep_alive = value; break;
      case tag_request_timeout: v.request_timeout = value; break;
      case tag_rfcrtp: t.rfcrtp = soap_bool(value); break;
      case tag_rtp_begin: t.rtp_begin = value.to_int(); break;
      case tag_rtp_end: t.rtp_end = value.to_int(); break;
      case tag_analog: t.analog = soap_bool(value); break;
      case tag_prack: t.prack = !value.equals_cstring("false"); break;
      case tag_sdpreq: t.sdpreq = value; break;
      case tag_ice: t.ice = soap_bool(value); break;
      case tag_behind_nat: t.behind_nat = soap_bool(value); break;
      case tag_dtmf: t.dtmf = soap_bool(value); break;
      case tag_outbound_proxy: t.outbound_proxy = value; break;
      case tag_domain_aliases: t.domain_names = split_at_blanks(value); break;
      case tag_trunk_aliases: t.alias_names = split_at_blanks(value); break;
      case tag_dial_extension: t.dial_extension = value; break;
      case tag_country_code: t.country_code = value; break;
      case tag_area_code: t.area_code = value; break;
      case tag_glob: t.glob = value; break;
      case tag_cid_update: t.cid_update = value; break;
      default: break;  // tag 68 (interoffice) among them
    }
  }
  t.reg_account = v.account;
  t.reg_user = v.user.empty() ? v.account : v.user;
  t.request_timeout = v.request_timeout.is_number()
                          ? v.request_timeout.to_int()
                          : srv_read_registry(reg_max_ring_duration).to_int() + 32;
  return v;
}

// Writes the configuration of v into the existing object, keeping what the
// message does not carry (dialog identifiers, learned state, timers).
void apply_setup(trunk& t, const setup_values& v) {
  const trunk& n = v.t;
  t.name = n.name;
  t.type = n.type;
  t.reg_display = n.reg_display;
  t.reg_account = n.reg_account;
  t.reg_registrar = n.reg_registrar;
  t.reg_user = n.reg_user;
  t.reg_pass = n.reg_pass;
  t.expires = n.expires;
  t.fraction = n.fraction;
  t.minimum = n.minimum;
  t.aadr = n.aadr;
  t.dir = n.dir;
  t.require = n.require;
  t.other_headers = n.other_headers;
  t.outbound_proxy = n.outbound_proxy;
  t.uuid = n.uuid;
  t.domain_names = n.domain_names;
  t.alias_names = n.alias_names;
  t.dial_extension = n.dial_extension;
  t.glob = n.glob;
  t.country_code = n.country_code;
  t.area_code = n.area_code;
  t.rfcrtp = n.rfcrtp;
  t.rtcpxr = n.rtcpxr;
  t.use_sdes = n.use_sdes;
  t.rtp_begin = n.rtp_begin;
  t.rtp_end = n.rtp_end;
  t.analog = n.analog;
  t.prack = n.prack;
  t.sdpreq = n.sdpreq;
  t.ice = n.ice;
  t.behind_nat = n.behind_nat;
  t.dtmf = n.dtmf;
  t.request_timeout = n.request_timeout;
  if (!v.use_uuid.empty()) t.use_uuid = !v.use_uuid.equals_cstring("false");
  t.reregister_dns = n.reregister_dns;
  t.use_history = n.use_history;
  t.ignore_18x_sdp = n.ignore_18x_sdp;
  t.sip_port = n.sip_port;
  t.domain = n.domain;
  t.dis = n.dis;
  t.registered = false;
  t.cid_update = n.cid_update;
  t.contact_hdr = n.contact_hdr;
  if (v.keep_alive.is_number()) {
    t.keepalive_interval = v.keep_alive.to_int();
    t.keepalive_mode = 0;
  } else {
    t.keepalive_interval = 0;
  }
}

str read_trunk_id(const str& payload) {
  str id;
  str rest = payload;
  int32_t tag;
  str value;
  while (soap_next_tlv(rest, tag, value))
    if (tag == tag_name) id = value;
  return id;
}

}  // namespace

void soap_setup_trunk(const str& payload) {
  const setup_values v = read_setup(payload);
  srv_run_mutex.must_own("soap_setup_trunk", 1);
  trunk& t = trunk_table_find_or_add(v.t.id);
  apply_setup(t, v);
  if (t.type.equals_cstring("wrtc")) {
    // A browser trunk registers nowhere; its line is fixed by its uuid.
    t.set_line(md5_hex(t.uuid).left(8));
  } else if (v.account.empty()) {
    t.send_register();
  } else {
    t.register_if_enabled();
  }
}

void soap_delete_trunk(const str& payload) {
  const str id = read_trunk_id(payload);
  srv_run_mutex.must_own("soap_delete_trunk", 1);
  auto found = trunk_table.find(id);
  if (found == trunk_table.end()) return;
  const trunk& t = found->second;
  auto line = trunk_lines.find(t.line);
  if (line != trunk_lines.end() && line->second == id) trunk_lines.erase(line);
  auto call = trunk_callids.find(t.call_id);
  if (call != trunk_callids.end() && call->second == id) trunk_callids.erase(call);
  if (!t.call_id.empty()) remove_known_callid(t.call_id, t.from_tag);
  trunk_table.erase(found);
}

void soap_reregister_trunk(const str& payload) {
  const str id = read_trunk_id(payload);
  srv_run_mutex.must_own("soap_reregister_trunk", 1);
  auto found = trunk_table.find(id);
  if (found == trunk_table.end()) return;
  trunk& t = found->second;
  drop_trunk_connections(id);
  if (t.reg_account.empty())
    t.send_register();
  else
    t.register_if_enabled();
}

str build_trusted_address(const ip_endpoint& endpoint, int32_t bits, int32_t list, int32_t duration,
                          const str& comment) {
  str inner = soap_tlv(tag_address, endpoint.address);
  inner += soap_tlv_int(tag_prefix_bits, bits);
  if (endpoint.port > 0) inner += soap_tlv_int(tag_port, endpoint.port);
  inner += soap_tlv_int(tag_access_list, list);
  if (duration > 0) inner += soap_tlv_int(tag_max_duration, duration);
  if (!comment.empty()) inner += soap_tlv(tag_comment, comment);
  return soap_tlv(kind_trusted_address, inner);
}

void out_trusted_address(const ip_endpoint& endpoint, int32_t bits, int32_t list, int32_t duration,
                         const str& comment) {
  out_post(build_trusted_address(endpoint, bits, list, duration, comment));
}

str build_trunk_status(const str& trunk_id, const str& status, const str& detail,
                       const str& metrics, const std::set<str>& addresses) {
  str inner = soap_tlv(tag_trunk, trunk_id);
  if (!status.empty()) inner += soap_tlv(tag_packet, status);
  if (!detail.empty()) inner += soap_tlv(tag_detail, detail);
  if (!metrics.empty()) inner += soap_tlv(tag_comment, metrics);
  for (const str& address : addresses) inner += soap_tlv(tag_address, address);
  return soap_tlv(kind_trunk_status, inner);
}

void out_trunk_status(const str& trunk_id, const str& status, const str& detail, const str& metrics,
                      const std::set<str>& addresses) {
  out_post(build_trunk_status(trunk_id, status, detail, metrics, addresses));
}

str build_admin_email(int32_t domain_id, const str& type, const str& subject, const str& body,
                      const str& attachment) {
  str inner = soap_tlv(tag_record_type, type);
  inner += soap_tlv_int(tag_domain_id, domain_id);
  inner += soap_tlv(tag_subject, subject);
  if (!body.empty()) inner += soap_tlv(tag_body, body);
  if (!attachment.empty()) inner += soap_tlv(tag_attachment, attachment);
  return soap_tlv(kind_admin_email, inner);
}

void out_admin_email(int32_t domain_id, const str& type, const str& subject, const str& body,
                     const str& attachment) {
  out_post(build_admin_email(domain_id, type, subject, body, attachment));
}

str build_rejected_certificate(const str& subject, const str& type, const str& der) {
  // RFC 7468: five dashes, 64-character lines, so that any PEM reader
  // (and the administrator's tools) take the stored text as it is.
  str pem("-----BEGIN CERTIFICATE-----\r\n");
  pem += base64_encode(der, 16);
  pem += str("\r\n-----END CERTIFICATE-----\r\n");
  str inner = soap_tlv(tag_subject, subject);
  inner += soap_tlv(tag_record_type, type);
  inner += soap_tlv(tag_certificate, pem);
  return soap_tlv(kind_rejected_certificate, inner);
}

void out_rejected_certificate(const str& subject, const str& type, const str& der) {
  out_post(build_rejected_certificate(subject, type, der));
}
