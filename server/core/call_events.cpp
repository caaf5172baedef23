#include "server/core/call_events.h"

#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "bus/call_event_tags.h"

namespace {

void add_if_set(str& out, int32_t tag, const str& value) {
  if (!value.empty()) out += soap_tlv(tag, value);
}

// The fields that open kinds 31 and 32 alike.
str leg_identity(const incoming_leg_request& r) {
  using namespace soap_tag;
  return soap_tlv(from, r.from) + soap_tlv(to, r.to);
}

str port_and(int32_t kind, int32_t port, int32_t tag, const str& value) {
  return soap_tlv(kind, soap_tlv_int(soap_tag::call_id, port) + soap_tlv(tag, value));
}

}  // namespace

str build_port_allocated(const str& call_id, const str& port) {
  return soap_tlv(soap_kind::port_allocated,
                  soap_tlv(soap_tag::sip_call_id, call_id) + soap_tlv(soap_tag::allocated_port, port));
}

str build_call_leg_policy_request(const incoming_leg_request& r) {
  using namespace soap_tag;
  str f = soap_tlv_int(call_id, r.port) + leg_identity(r) + soap_tlv(request_target, r.request_target) +
          soap_tlv(transport, r.transport) + soap_tlv(connection, r.connection);
  add_if_set(f, trunk, r.trunk);
  add_if_set(f, preferred_identity, r.p_preferred_identity);
  add_if_set(f, registration, r.registration);
  add_if_set(f, p_asserted_identity, r.p_asserted_identity);
  add_if_set(f, remote_party_id, r.remote_party_id);
  f += soap_tlv(body, r.body) + soap_tlv(address, r.source.address) + soap_tlv_int(port, r.source.port);
  return soap_tlv(soap_kind::call_leg_policy_request, f);
}

str build_incoming_call(const incoming_leg_request& r) {
  using namespace soap_tag;
  str f = soap_tlv_int(call_id, r.port) + soap_tlv(incoming_call_id, r.call_id) + leg_identity(r) +
          soap_tlv(contact, r.contact) + soap_tlv(request_target, r.request_target) +
          soap_tlv(transport, r.transport) + soap_tlv(connection, r.connection) +
          soap_tlv_int(codec, r.codec);
  add_if_set(f, trunk, r.trunk);
  add_if_set(f, replaces, r.replaces);
  add_if_set(f, preferred_identity, r.p_preferred_identity);
  add_if_set(f, registration, r.registration);
  if (r.privacy) f += soap_tlv_bool(privacy, true);
  add_if_set(f, auto_answer, r.auto_answer);
  add_if_set(f, p_asserted_identity, r.p_asserted_identity);
  add_if_set(f, remote_party_id, r.remote_party_id);
  add_if_set(f, diversion, r.diversion);
  add_if_set(f, user_agent, r.user_agent);
  for (const str& entry : r.history_info) f += soap_tlv(history_info, entry);
  return soap_tlv(soap_kind::incoming_call, f);
}

str build_call_response(int32_t port, int32_t code, const str& reason, uint32_t cseq,
                        const str& method, const str& media_direction, const str& contact,
                        bool has_sdp, const str& early_media, const str& body,
                        const str& user_agent) {
  return build_call_response(str::str_int(port), code, reason, cseq, method, media_direction, contact, has_sdp,
                             early_media, body, user_agent);
}

str build_call_response(const str& leg, int32_t code, const str& reason, uint32_t cseq,
                        const str& method, const str& media_direction, const str& contact,
                        bool has_sdp, const str& early_media, const str& body,
                        const str& user_agent) {
  namespace t = soap_tag;
  bool provisional = code >= 180 && code <= 199;
  str f = soap_tlv(t::call_id, leg) + soap_tlv_unsigned(t::cseq, cseq) + soap_tlv_int(t::code, code) +
          soap_tlv(t::method, method) + soap_tlv(t::media_direction, media_direction) +
          soap_tlv(t::response_contact, contact) + soap_tlv(t::reason, reason) +
          soap_tlv_bool(t::has_sdp, has_sdp) + soap_tlv(t::p_early_media, provisional ? early_media : str()) +
          soap_tlv(t::body, body) + soap_tlv(t::user_agent, user_agent);
  return soap_tlv(soap_kind::call_response, f);
}

str build_hangup(int32_t port, const str& hangup_type, const str& quality_report) {
  return soap_tlv(soap_kind::hangup, soap_tlv_int(soap_tag::call_id, port) +
                                         soap_tlv(soap_tag::hangup_type, hangup_type) +
                                         soap_tlv(soap_tag::quality_report, quality_report));
}

str build_terminate_call(int32_t port) {
  return soap_tlv(soap_kind::terminate_call, soap_tlv_int(soap_tag::call_id, port));
}

str build_end_of_play_list(int32_t port, const str& play_list) {
  return port_and(soap_kind::end_of_play_list, port, soap_tag::file_name, play_list);
}

str build_dtmf(int32_t port, char digit) {
  return port_and(soap_kind::dtmf, port, soap_tag::dtmf, str(&digit, 1));
}

str build_media_direction(int32_t port, const str& direction) {
  return port_and(soap_kind::media_direction, port, soap_tag::media_direction, direction);
}

str build_client_code(int32_t port, const str& code) {
  return port_and(soap_kind::client_code, port, soap_tag::client_code, code);
}

str build_refer(int32_t port, const str& refer_to, const str& referred_by, const str& user_agent,
                uint32_t cseq) {
  namespace t = soap_tag;
  return soap_tlv(soap_kind::refer, soap_tlv_unsigned(t::cseq, cseq) + soap_tlv_int(t::call_id, port) +
                                        soap_tlv(t::refer_to, refer_to) + soap_tlv(t::referred_by, referred_by) +
                                        soap_tlv(t::user_agent, user_agent));
}

str build_codec_change(int32_t port, const str& codec_name) {
  return port_and(soap_kind::codec_change, port, soap_tag::codec, codec_name);
}

void out_port_allocated(const str& call_id, const str& port) { out_post(build_port_allocated(call_id, port)); }

void out_call_leg_policy_request(const incoming_leg_request& request) {
  out_post(build_call_leg_policy_request(request));
}

void out_incoming_call(const incoming_leg_request& request) { out_post(build_incoming_call(request)); }

void post_call_response(int32_t port, int32_t code, const str& reason, uint32_t cseq,
                        const str& method, const str& media_direction, const str& contact,
                        bool has_sdp, const str& early_media, const str& body,
                        const str& user_agent) {
  out_post(build_call_response(port, code, reason, cseq, method, media_direction, contact, has_sdp,
                               early_media, body, user_agent));
}

void out_hangup(int32_t port, const str& hangup_type, const str& quality_report) {
  out_post(build_hangup(port, hangup_type, quality_report));
}

void out_terminate_call(int32_t port) { out_post(build_terminate_call(port)); }

void out_end_of_play_list(int32_t port, const str& play_list) {
  out_post(build_end_of_play_list(port, play_list));
}

void out_dtmf(int32_t port, char digit) { out_post(build_dtmf(port, digit)); }

void out_media_direction(int32_t port, const str& direction) {
  out_post(build_media_direction(port, direction));
}

void out_client_code(int32_t port, const str& code) { out_post(build_client_code(port, code)); }

void out_refer(int32_t port, const str& refer_to, const str& referred_by, const str& user_agent,
               uint32_t cseq) {
  out_post(build_refer(port, refer_to, referred_by, user_agent, cseq));
}

void out_codec_change(int32_t port, const str& codec_name) { out_post(build_codec_change(port, codec_name)); }
