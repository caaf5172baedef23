#include "server/core/start_dialog.h"

#include <cstdlib>
#include <vector>

#include "bus/setting_numbers.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "bus/call_event_tags.h"
#include "foundation/log.h"
#include "foundation/name_addr.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/codecs/codec_state.h"
#include "server/core/call_events.h"
#include "server/transport/known_callids.h"
#include "server/trunks/trunk.h"
#include "server/core/kadmel_dispatch.h"
#include "server/core/server_settings.h"

namespace {

bool flag_text(const str& value) { return value.equals_nocase_cstring("true"); }

// A short run of decimal digits and nothing else.
bool small_number(const str& text, int32_t max_digits) {
  if (text.empty() || text.length() > max_digits) return false;
  for (int32_t i = 0; i < text.length(); ++i)
    if (text.at(i) < '0' || text.at(i) > '9') return false;
  return true;
}

void log_failure(int32_t domain_id, const str& text) {
  if (should_log(log_cat_general, 5)) log_add_message_global(log_cat_general, 5, 0, text, empty_str);
  if (domain_id > 0 && should_log_domain(log_cat_general, 5, domain_id))
    log_add_message_domain(log_cat_general, 5, domain_id, text, empty_str);
}

// The control side learns that the leg never started, as if the far end had
// refused it; the leg is named as the control side knows it at this point.
void report_unavailable(const str& leg_name) {
  out_post(build_call_response(leg_name, 503, str("Service Unavailable"), 0, str("INVITE"), str(), str(), false,
                               str(), str(), str()));
}

// Frees a leg that never started without telling the control side, which
// learns of the failure from the caller.
void release_leg(int32_t index, const str& from_tag) {
  call_port& leg = *call_port_at(index);
  const str call_id = leg.call_id;
  auto range = callid_ports.equal_range(call_id);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == index) {
      callid_ports.erase(it);
      break;
    }
  leg.clear();
  remove_known_callid(call_id, from_tag);
}

// Steps shared by SIP and paging legs: the leg starts clean, in no
// conference, playing and recording nothing, without capture.
void prepare_leg(call_port& leg, const start_dialog_request& r) {
  if (r.max_duration > 0) leg.max_duration = r.max_duration;
  set_max_duration(leg, r.max_duration);
  leg.domain_id = r.domain_id;
  leg.connection_key = r.connection;
  leg.controlled = true;
  leg.play_spec = str();
  leg.set_conference(0);
  leg.set_play_loop(false);
  leg.set_play_end_notice(false);
  leg.set_trunk(r.trunk);
  auto t = r.trunk.empty() ? trunk_table.end() : trunk_table.find(r.trunk);
  if (t != trunk_table.end() && t->second.ice) leg.srtp_suite = str("AES_CM_128_HMAC_SHA1_80");
  leg.set_force_savp(r.secure_media);
  if (!r.ring_melody.empty()) {
    leg.ring_tone = r.ring_melody;
    leg.call_info_urls = r.web_addresses;
  }
  leg.diversion = r.diversion;
  leg.history_info = r.history_info;
  leg.geolocation = r.geolocation;
  leg.spam_score = r.spam_score;
  leg.codec_list_text = r.codecs;
  leg.set_codecs(r.codecs, r.codec_lock, r.dtmf_mode, r.codec_count);
  leg.auth_credentials = r.credentials;
  leg.follow_redirects = r.follow_redirect;
  leg.pcap_id = 0;
}

// Takes over the proxy mode and stored session description of the caller's
// leg; a number that names no other leg in use is ignored.
void take_proxy_peer(call_port& leg, const start_dialog_request& r) {
  if (!small_number(r.proxy_peer, 4)) return;
  int32_t n = r.proxy_peer.to_int();
  call_port* peer = call_port_at(n);
  if (!peer || peer->is_free() || peer == &leg) return;
  leg.proxy_peer = n;
  set_connected_port(leg, n);
  leg.media_sdp_text = peer->media_sdp_text;
  leg.proxy_mode = peer->proxy_mode;
  if (!r.trunk.empty() && !peer->trunk_id.empty()) leg.in_reply_to = peer->call_id;
}

bool start_paging(call_port& leg, const start_dialog_request& r) {
  ip_endpoint destination;
  int32_t payload_type = 0;
  if (!parse_media_target(r.media_target, destination, payload_type)) return false;
  leg.set_rtp_destination(destination);
  leg.tx_codec = default_codec_of_payload_type(payload_type);
  leg.tx_payload_type = payload_type;
  leg.clear_srtp();  // a paging destination takes plain RTP
  leg.set_multicast();
  leg.set_rtcp_name(r.to);
  leg.sending = true;
  int32_t timeout = srv_read_registry(reg_timeout_conference).to_int();
  leg.set_rtp_timeout(timeout < 10 ? 10 : timeout);
  return true;
}

void start_sip_leg(call_port& leg, int32_t index, const start_dialog_request& r, const str& from_tag) {
  std::vector<str> routes{r.request_target};
  ::uri proxy(r.outbound_proxy);
  if (!r.outbound_proxy.empty() && proxy.has_parameter(str("lr"))) routes.push_back("<" + r.outbound_proxy + ">");
  name_addr from(r.from);
  from.set_tag(from_tag);
  leg.local_party = from;
  name_addr to(r.to);
  to.set_tag(str());
  leg.remote_party = to;
  leg.ppi = r.p_preferred_identity;
  leg.response_pai = r.p_asserted_identity;
  leg.rpid = r.remote_party_id;
  leg.privacy = r.privacy;
  leg.charging_vector = r.charging_vector;
  leg.referred_by = r.referred_by;
  leg.extra_header_lines = r.extra_headers;
  leg.route_set = routes;
  leg.registration_call_id = r.registration_call_id;
  leg.state_given = true;
  // The record under the empty tag is what the INVITE is routed by.
  std::vector<name_addr> initial;
  for (const str& route : routes) initial.emplace_back(route);
  leg.set_initial_route(initial, r.outbound_proxy, r.registration_call_id);
  set_port_state(index, 100, str("Trying"));
  leg.sending = true;
}

}  // namespace

void read_start_dialog(const str& payload, start_dialog_request& r) {
  namespace t = soap_tag;
  std::vector<str> names, passwords;
  str rest = payload, value;
  int32_t tag = 0;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case t::call_id: r.call_id = value; break;
      case t::domain_id: r.domain_id = value.to_int(); break;
      case t::trunk: r.trunk = value; break;
      case t::registration_call_id: r.registration_call_id = value; break;
      case t::proxy_peer: r.proxy_peer = value; break;
      case t::secure_media: r.secure_media = flag_text(value); break;
      case t::user_name: names.push_back(value); break;
      case t::password: passwords.push_back(value); break;
      case t::request_target: r.request_target = value; break;
      case t::connection: r.connection = value; break;
      case t::from: r.from = value; break;
      case t::to: r.to = value; break;
      case t::outbound_proxy: r.outbound_proxy = value; break;
      case t::p_preferred_identity: r.p_preferred_identity = value; break;
      case t::p_asserted_identity: r.p_asserted_identity = value; break;
      case t::remote_party_id: r.remote_party_id = value; break;
      case t::privacy: r.privacy = value; break;
      case t::charging_vector: r.charging_vector = value; break;
      case t::referred_by: r.referred_by = value; break;
      case t::geolocation: r.geolocation = value; break;
      case t::spam_score: r.spam_score = value; break;
      case t::ring_melody: r.ring_melody = value; break;
      case t::web_addresses: r.web_addresses = value; break;
      case t::diversion: r.diversion = value; break;
      case t::history_info: r.history_info.push_back(value); break;
      case t::follow_redirect: r.follow_redirect = flag_text(value); break;
      case t::codecs: r.codecs = value; break;
      case t::codec_lock: r.codec_lock = flag_text(value); break;
      case t::codec_count: r.codec_count = value.to_int(); break;
      case t::dtmf_mode: r.dtmf_mode = value; break;
      case t::extra_headers: r.extra_headers = value; break;
      case t::media_target: r.media_target = value; break;
      case t::max_duration: r.max_duration = value.to_int(); break;
      default: break;  // capture fields included: a new leg starts without capture
    }
  }
  zip_pairs(r.credentials, names, passwords);
}

bool parse_media_target(const str& target, ip_endpoint& destination, int32_t& payload_type) {
  if (!target.field(0, ':').equals_cstring("ip")) return false;
  str rest = target.field_rest(1, ':');
  // The host ends at the first colon outside square brackets.
  int32_t split = -1;
  bool bracket = false;
  for (int32_t i = 0; i < rest.length() && split < 0; ++i) {
    char c = static_cast<char>(rest.at(i));
    if (c == '[') bracket = true;
    else if (c == ']') bracket = false;
    else if (c == ':' && !bracket) split = i;
  }
  if (split <= 0) return false;
  str host = rest.left(split), ports = rest.substr_from(split + 1);
  str address;
  if (host.at(0) == '[') {
    if (host.at(host.length() - 1) != ']') return false;
    address = parse_ip_adr(host);
    if (address.length() != 16) return false;
  } else {
    if (!is_dotted_quad(host)) return false;
    address = parse_ip_adr(host);
  }
  str port_text = ports.field(0, ':'), type_text = ports.field(1, ':');
  if (!small_number(port_text, 5)) return false;
  int32_t port = port_text.to_int();
  if (port < 1 || port > 65535) return false;
  int32_t type = 0;
  if (!type_text.empty()) {
    if (!small_number(type_text, 3)) return false;
    type = type_text.to_int();
  }
  if (default_codec_of_payload_type(type) < 0) return false;
  destination = ip_endpoint(address, port);
  payload_type = type;
  return true;
}

void soap_start_dialog_set(const str& payload) {
  srv_run_mutex.must_own("soap_start_dialog_set", 1);
  start_dialog_request r;
  read_start_dialog(payload, r);
  if (r.call_id.empty()) {
    // A leg without Call-ID could neither send a valid INVITE nor be named
    // to the control side.
    log_failure(r.domain_id, str("Start-dialog request without Call-ID ignored"));
    return;
  }
  str from_tag = str::str_int(rand());
  int32_t index = allocate_call_port(r.call_id, from_tag);
  call_port* leg = call_port_at(index);
  if (!leg) {
    log_failure(r.domain_id, str::format("Cannot allocate Call-ID %s", fmt_str(r.call_id)));
    report_unavailable(r.call_id);
    return;
  }
  str port_text = str::str_int(index);
  out_port_allocated(r.call_id, port_text);
  leg->setup(r.call_id);
  prepare_leg(*leg, r);
  take_proxy_peer(*leg, r);
  if (r.media_target.empty()) {
    start_sip_leg(*leg, index, r, from_tag);
    return;
  }
  if (!start_paging(*leg, r)) {
    log_failure(r.domain_id, str::format("Port %d: Cannot send to media target %s", fmt_int(index),
                                         fmt_str(r.media_target)));
    release_leg(index, from_tag);
    report_unavailable(port_text);
  }
}
