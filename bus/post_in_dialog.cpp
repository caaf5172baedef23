#include "bus/post_in_dialog.h"

#include "bus/dialog_tags.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"

namespace t = dialog_tag;
namespace k = dialog_kind;

namespace {

void post_if_any(const str& message) {
  if (!message.empty()) kadmel_post(message);
}

// Tag 153 then tag 95 for each pair, in order.
str pair_fields(const credential_pairs& pairs) {
  str m;
  for (const auto& [user, password] : pairs) {
    m += soap_tlv(t::user_name, user);
    m += soap_tlv(t::password, password);
  }
  return m;
}

}  // namespace

str build_send_refer(const str& call_id, const str& refer_to) {
  return soap_tlv(k::send_refer, soap_tlv(t::call_id, call_id) + soap_tlv(t::to, refer_to));
}
void post_send_refer(const str& call_id, const str& refer_to) { post_if_any(build_send_refer(call_id, refer_to)); }

str build_send_refer_to_registration(const str& call_id, const str& request_target, const str& from,
                                     const str& refer_to, const str& outbound_proxy,
                                     const str& registration_call_id) {
  str m = soap_tlv(t::call_id, call_id);
  m += soap_tlv(t::request_target, request_target);
  m += soap_tlv(t::from, from);
  m += soap_tlv(t::to, refer_to);
  m += soap_tlv(t::outbound_proxy, outbound_proxy);
  if (!registration_call_id.empty()) m += soap_tlv(t::registration_call_id, registration_call_id);
  return soap_tlv(k::send_refer, m);
}
void post_send_refer_to_registration(const str& call_id, const str& request_target, const str& from,
                                     const str& refer_to, const str& outbound_proxy,
                                     const str& registration_call_id) {
  post_if_any(build_send_refer_to_registration(call_id, request_target, from, refer_to, outbound_proxy,
                                               registration_call_id));
}

str build_send_reinvite(const str& call_id, const str& identity) {
  str m = soap_tlv(t::call_id, call_id);
  if (!identity.empty()) m += soap_tlv(t::identity, identity);
  return soap_tlv(k::send_reinvite, m);
}
void post_send_reinvite(const str& call_id, const str& identity) {
  post_if_any(build_send_reinvite(call_id, identity));
}

str build_refer_response(const str& call_id, uint32_t cseq, int32_t code, const str& reason) {
  if (cseq == 0) return str();
  str m = soap_tlv(t::call_id, call_id);
  m += soap_tlv_unsigned(t::cseq, cseq);
  m += soap_tlv_int(t::code, code);
  m += soap_tlv(t::reason, reason);
  return soap_tlv(k::refer_response, m);
}
void post_refer_response(const str& call_id, uint32_t cseq, int32_t code, const str& reason) {
  post_if_any(build_refer_response(call_id, cseq, code, reason));
}

str build_refer_notify(const str& call_id, const str& fragment) {
  return soap_tlv(k::refer_notify, soap_tlv(t::call_id, call_id) + soap_tlv(t::body, fragment));
}
void post_refer_notify(const str& call_id, const str& fragment) {
  post_if_any(build_refer_notify(call_id, fragment));
}

str build_send_info(const str& call_id, const str& content_type, const str& body) {
  return soap_tlv(k::send_info, soap_tlv(t::call_id, call_id) + soap_tlv(t::content_type, content_type) +
                                    soap_tlv(t::body, body));
}
void post_send_info(const str& call_id, const str& content_type, const str& body) {
  post_if_any(build_send_info(call_id, content_type, body));
}

str build_send_aoc(const str& call_id, const str& document) {
  return soap_tlv(k::send_aoc, soap_tlv(t::call_id, call_id) + soap_tlv(t::aoc_body, document));
}
void post_send_aoc(const str& call_id, const str& document) { post_if_any(build_send_aoc(call_id, document)); }

str build_send_notify(const str& registration_call_id, const str& event, const str& content_type,
                      const str& body) {
  return soap_tlv(k::send_notify, soap_tlv(t::call_id, registration_call_id) + soap_tlv(t::event, event) +
                                      soap_tlv(t::content_type, content_type) + soap_tlv(t::body, body));
}
void post_send_notify(const str& registration_call_id, const str& event, const str& content_type,
                      const str& body) {
  post_if_any(build_send_notify(registration_call_id, event, content_type, body));
}

str build_send_notify_talk(const str& call_id, const str& event) {
  return soap_tlv(k::send_notify_talk, soap_tlv(t::call_id, call_id) + soap_tlv(t::event, event));
}
void post_send_notify_talk(const str& call_id, const str& event) {
  post_if_any(build_send_notify_talk(call_id, event));
}

str build_send_message(const std::set<str>& registrations, const str& method, const str& from,
                       const str& to, const str& call_id, const str& content_type, const str& body,
                       const std::map<str, str>& headers) {
  str m;
  for (const str& r : registrations) m += soap_tlv(t::registration, r);
  m += soap_tlv(t::call_id, call_id);
  m += soap_tlv(t::from, from);
  m += soap_tlv(t::to, to);
  m += soap_tlv(t::method, method);
  m += soap_tlv(t::content_type, content_type);
  m += soap_tlv(t::body, body);
  for (const auto& [name, value] : headers)
    m += soap_tlv(t::header, soap_tlv(t::header_name, name) + soap_tlv(t::header_value, value));
  return soap_tlv(k::send_message, m);
}
void post_send_message(const std::set<str>& registrations, const str& method, const str& from,
                       const str& to, const str& call_id, const str& content_type, const str& body,
                       const std::map<str, str>& headers) {
  post_if_any(build_send_message(registrations, method, from, to, call_id, content_type, body, headers));
}

str build_ua_profile_answer(const str& mac, const str& url, bool to_contact) {
  return soap_tlv(k::ua_profile_answer,
                  soap_tlv(t::mac, mac) + soap_tlv(t::profile_url, url) + soap_tlv_bool(t::to_contact, to_contact));
}
void post_ua_profile_answer(const str& mac, const str& url, bool to_contact) {
  post_if_any(build_ua_profile_answer(mac, url, to_contact));
}

str build_set_dialog_credentials(const str& call_id, const credential_pairs& pairs) {
  return soap_tlv(k::set_dialog_credentials, soap_tlv(t::call_id, call_id) + pair_fields(pairs));
}
void post_set_dialog_credentials(const str& call_id, const credential_pairs& pairs) {
  post_if_any(build_set_dialog_credentials(call_id, pairs));
}

str build_set_registration_credentials(const str& registration_call_id, const credential_pairs& pairs) {
  return soap_tlv(k::set_registration_credentials,
                  soap_tlv(t::registration, registration_call_id) + pair_fields(pairs));
}
void post_set_registration_credentials(const str& registration_call_id, const credential_pairs& pairs) {
  post_if_any(build_set_registration_credentials(registration_call_id, pairs));
}

str build_send_password(const str& publication_key, const str& user_name, const str& password) {
  str m = soap_tlv(t::publication_key, publication_key);
  if (!user_name.empty()) m += soap_tlv(t::user_name, user_name);
  if (!password.empty()) m += soap_tlv(t::password, password);
  return soap_tlv(k::send_password, m);
}
void post_send_password(const str& publication_key, const str& user_name, const str& password) {
  post_if_any(build_send_password(publication_key, user_name, password));
}

str build_set_codecs(const str& call_id, const str& codecs, bool codec_lock, int32_t codec_count,
                     const str& dtmf_mode) {
  str m = soap_tlv(t::call_id, call_id);
  if (!codecs.empty()) m += soap_tlv(t::codecs, codecs);
  m += soap_tlv_bool(t::codec_lock, codec_lock);
  m += soap_tlv_int(t::codec_count, codec_count);
  if (!dtmf_mode.empty()) m += soap_tlv(t::dtmf_mode, dtmf_mode);
  return soap_tlv(k::set_codecs, m);
}
void post_set_codecs(const str& call_id, const str& codecs, bool codec_lock, int32_t codec_count,
                     const str& dtmf_mode) {
  post_if_any(build_set_codecs(call_id, codecs, codec_lock, codec_count, dtmf_mode));
}

str build_call_leg_policy(bool accept, bool from_trunk, int32_t domain_id, int32_t max_duration,
                          const str& call_id, const str& auth_addresses, const str& realm,
                          const credential_pairs& pairs) {
  str m = soap_tlv(t::call_id, call_id);
  m += soap_tlv_bool(t::accept, accept);
  if (accept) {
    m += soap_tlv(t::auth_addresses, auth_addresses);
    m += soap_tlv(t::realm, realm);
    m += pair_fields(pairs);
    m += soap_tlv_bool(t::from_trunk, from_trunk);
    m += soap_tlv_int(t::domain_id, domain_id);
    m += soap_tlv_int(t::max_duration, max_duration);
  }
  return soap_tlv(k::call_leg_policy, m);
}

str build_move_ivr(const str& from, const str& to) {
  return soap_tlv(k::move_ivr, soap_tlv(t::from, from) + soap_tlv(t::to, to));
}
void post_move_ivr(const str& from, const str& to) { post_if_any(build_move_ivr(from, to)); }

str build_delete_callport(int32_t port_index) {
  return soap_tlv(k::delete_callport, soap_tlv_int(t::port_index, port_index));
}
void post_delete_callport(int32_t port_index) { post_if_any(build_delete_callport(port_index)); }
