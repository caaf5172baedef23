#include "server/core/registration.h"

#include <vector>

#include "bus/post_registration.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "server/core/kadmel_dispatch.h"
#include "server/registrar/registrar.h"

using namespace reg_msg;

namespace {

// Unsigned decimal text; 0 when it does not parse or does not fit.
uint32_t read_unsigned(const str& value) {
  int64_t n = value.to_int64();
  return n >= 0 && n <= UINT32_MAX ? static_cast<uint32_t>(n) : 0;
}

void log_soap(int level, const str& text) {
  if (should_log(log_cat_soap, level)) log_add_message_global(log_cat_soap, level, 0, text, empty_str);
}

void add_when_not_empty(str& inner, int32_t tag, const str& value) {
  if (!value.empty()) inner += soap_tlv(tag, value);
}

}  // namespace

void soap_register_policy_set(const str& payload) {
  srv_run_mutex.must_own("soap_register_policy_set", 1);
  bool accept = false, no_auth = false;
  int32_t domain_id = 0;
  str call_id, networks, realm;
  std::vector<str> users, passwords;
  str rest = payload;
  int32_t tag;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case tag_call_id: call_id = value; break;
      case tag_accept: accept = soap_bool(value); break;
      case tag_auth_addresses: networks = value; break;
      case tag_realm: realm = value; break;
      case tag_user_name: users.push_back(value); break;
      case tag_password: passwords.push_back(value); break;
      case tag_domain_id: domain_id = value.to_int(); break;
      case tag_no_auth: no_auth = soap_bool(value); break;
      default: break;
    }
  }
  auto found = reg_ins.find(call_id);
  if (found == reg_ins.end()) {
    if (should_log(log_cat_sip, 4))
      log_add_message_global(log_cat_sip, 4, 0, str("SetRegisterPolicy: Call-ID not found"), empty_str);
    return;
  }
  reg_instance& record = found->second;
  record.policy_known = true;
  record.allowed = accept;
  record.log_domain = domain_id;
  if (no_auth) record.auth_countdown = -1;
  if (accept) {
    record.networks = networks;
    record.realm = realm;
    zip_pairs(record.credentials, users, passwords);
  }
  // The held requests are handed over in arrival order. The list is taken
  // off the record first, and the record looked up again for each request,
  // because handling one may change the record's lists or drop the record.
  std::vector<sip_message> held;
  held.swap(record.security_pending);
  for (const sip_message& request : held) {
    auto again = reg_ins.find(call_id);
    if (again == reg_ins.end()) break;
    handle_register_request(again->second, request);
  }
}

void soap_register_response(const str& payload) {
  srv_run_mutex.must_own("soap_register_response", 1);
  str call_id, reason, code_text;
  bool has_code = false;
  uint32_t cseq = 0;
  int32_t expires = 0;
  str rest = payload;
  int32_t tag;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case tag_call_id: call_id = value; break;
      case tag_cseq: cseq = read_unsigned(value); break;
      case tag_code: code_text = value; has_code = true; break;
      case tag_reason: reason = value; break;
      case tag_expires: expires = value.to_int(); break;
      default: break;
    }
  }
  // Without a valid code the control side's decision is unknown: granting
  // the registration would let a device in that nobody accepted.
  const int32_t code = code_text.to_int();
  if (!has_code || !code_text.is_number() || code_text.length() > 8 || code < 100 || code > 699) {
    log_soap(2, str::format("RegisterResponse: no valid response code for Call-ID %s",
                            fmt_str(call_id)));
    return;
  }
  auto found = reg_ins.find(call_id);
  if (found == reg_ins.end()) {
    log_soap(7, str::format("RegisterResponse: Can't find Call-ID %s", fmt_str(call_id)));
    return;
  }
  register_response(found->second, cseq, code, reason, expires);
}

str build_register_policy_request(const str& call_id, const str& transport_endpoint, const str& from,
                                  const str& to, const str& connection) {
  str inner = soap_tlv(tag_call_id, call_id);
  inner += soap_tlv(tag_from, from);
  inner += soap_tlv(tag_to, to);
  inner += soap_tlv(tag_transport, transport_endpoint);
  inner += soap_tlv(tag_connection, connection);
  return soap_tlv(kind_register_policy_request, inner);
}

void out_register_policy_request(const str& call_id, const str& transport_endpoint, const str& from,
                                 const str& to, const str& connection) {
  out_post(build_register_policy_request(call_id, transport_endpoint, from, to, connection));
}

str build_register_request(const register_request_fields& r) {
  str inner = soap_tlv(tag_connection, r.connection);
  inner += soap_tlv(tag_event, r.event);
  inner += soap_tlv(tag_from, r.from);
  inner += soap_tlv(tag_to, r.to);
  inner += soap_tlv(tag_call_id, r.call_id);
  add_when_not_empty(inner, tag_event_params, r.event_params);
  inner += soap_tlv_unsigned(tag_cseq, r.cseq);
  inner += soap_tlv(tag_expires, r.expires);
  inner += soap_tlv(tag_contact, r.contact);
  inner += soap_tlv(tag_address, r.source.address);
  inner += soap_tlv_int(tag_port, r.source.port);
  inner += soap_tlv(tag_transport, r.transport);
  add_when_not_empty(inner, tag_instance, r.instance);
  add_when_not_empty(inner, tag_www_contact, r.www_contact);
  add_when_not_empty(inner, tag_user_agent, r.user_agent);
  add_when_not_empty(inner, tag_supported, r.supported);
  add_when_not_empty(inner, tag_proxy_require, r.proxy_require);
  add_when_not_empty(inner, tag_body, r.body);
  inner += soap_tlv(tag_user_name, r.user_name);
  return soap_tlv(kind_register_request, inner);
}

void out_register_request(const register_request_fields& request) {
  out_post(build_register_request(request));
}

str build_register_refresh(const str& call_id, uint32_t cseq, const str& expires, const str& body,
                           const ip_endpoint& source, const str& transport) {
  str inner = soap_tlv(tag_call_id, call_id);
  inner += soap_tlv_unsigned(tag_cseq, cseq);
  inner += soap_tlv(tag_expires, expires);
  inner += soap_tlv(tag_body, body);
  inner += soap_tlv(tag_address, source.address);
  inner += soap_tlv_int(tag_port, source.port);
  inner += soap_tlv(tag_transport, transport);
  return soap_tlv(kind_register_refresh, inner);
}

void out_register_refresh(const str& call_id, uint32_t cseq, const str& expires, const str& body,
                          const ip_endpoint& source, const str& transport) {
  out_post(build_register_refresh(call_id, cseq, expires, body, source, transport));
}

str build_registration_ended(const str& call_id) {
  return soap_tlv(kind_registration_ended, soap_tlv(tag_call_id, call_id));
}

void out_registration_ended(const str& call_id) { out_post(build_registration_ended(call_id)); }

str build_ua_profile(const str& ip, const str& mac, const str& vendor, const str& model,
                     const str& version) {
  str inner = soap_tlv(tag_address, mac);
  inner += soap_tlv(tag_ip, ip);
  inner += soap_tlv(tag_vendor, vendor);
  inner += soap_tlv(tag_model, model);
  inner += soap_tlv(tag_version, version);
  return soap_tlv(kind_ua_profile, inner);
}

void out_ua_profile(const str& ip, const str& mac, const str& vendor, const str& model,
                    const str& version) {
  out_post(build_ua_profile(ip, mac, vendor, model, version));
}
