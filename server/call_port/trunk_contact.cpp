// A leg's trunk and the Contact it shows: set_trunk copies the trunk's
// per-call settings into the leg; the Contact holds address placeholders
// that the transmitting side fills, or the trunk's fixed address.
#include "bus/setting_numbers.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/call_port.h"
#include "server/call_port/leg_trunk.h"
#include "server/core/server_settings.h"
#include "server/sip/sip_reception.h"
#include "server/trunks/trunk.h"

namespace {

const str loopback_trunk("lo");

// sip:address:port;transport=udp for a leg that must show a fixed address.
uri fixed_contact(const ip_endpoint& endpoint) {
  bool v6 = endpoint.address.length() == 16;
  uri u = uri::uri_from_fields(str("sip"), str(), ip_adr_to_string(endpoint.address, v6), str::str_int(endpoint.port));
  u.set_parameter(str("transport"), str("udp"));
  return u;
}

int32_t setting_number(int index) { return srv_read_registry(index).to_int(); }

}  // namespace

trunk* find_leg_trunk(const str& trunk_id, const char* caller) {
  if (trunk_id.empty() || trunk_id == loopback_trunk) return nullptr;
  srv_run_mutex.must_own(caller, 1);
  auto found = trunk_table.find(trunk_id);
  return found == trunk_table.end() ? nullptr : &found->second;
}

void call_port::reset_local_contact() { local_contact = local_placeholder_uri(contact_transport); }

void call_port::set_request_contact(sip_message& message, const str& user) {
  local_contact.set_user(user);
  message.contact.clear();
  if (message.method != method_cancel) message.contact.push_back(name_addr(local_contact));
}

void call_port::set_trunk(const str& id) {
  trunk_id = id;
  if (id.empty()) {
    trunk_outbound.clear();
    reset_local_contact();
    rtp_port_begin = setting_number(reg_port_begin);
    rtp_port_end = setting_number(reg_port_end);
    tone_detect = false;
    dtmf_to_rfc4733 = false;
    xr_enabled = true;
    crypto_option.clear();
    bool symmetric = srv_read_registry(reg_symmetrical_rtp).equals_nocase_cstring("true");
    if (symmetric != symmetrical_rtp) {
      symmetrical_rtp = symmetric;
      announce_rtp();
    }
    return;
  }
  if (id == loopback_trunk) {
    if (!trunk_outbound.empty())
      local_contact = fixed_contact(trunk_outbound);
    else
      reset_local_contact();
    return;
  }
  trunk* t = find_leg_trunk(id, "set_trunk");
  if (!t) return;
  trunk_outbound = t->outbound_endpoint;
  if (t->rfcrtp) symmetrical_rtp = false;  // the trunk switches symmetric RTP off
  use_outbound_proxy = t->behind_nat;
  xr_enabled = t->rtcpxr;
  crypto_option = t->use_sdes;
  rtp_port_begin = t->rtp_begin != 0 ? t->rtp_begin : setting_number(reg_port_begin);
  rtp_port_end = t->rtp_end != 0 ? t->rtp_end : setting_number(reg_port_end);
  tone_detect = t->analog;
  dtmf_to_rfc4733 = t->dtmf;
  if (!trunk_outbound.empty())
    local_contact = fixed_contact(trunk_outbound);
  else if (!t->contact_hdr.empty())
    local_contact = uri(t->contact_hdr);
  else
    reset_local_contact();
}
