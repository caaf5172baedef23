#include "bus/post_registration.h"

#include "bus/soap_message.h"
#include "bus/soap_queues.h"

using namespace reg_msg;

str build_register_response(const registration_request_data& record, uint32_t cseq, int32_t code,
                            const str& reason, int32_t expires) {
  str inner = soap_tlv(tag_call_id, record.call_id);
  inner += soap_tlv_unsigned(tag_cseq, cseq);
  inner += soap_tlv_int(tag_code, code);
  inner += soap_tlv(tag_reason, reason);
  inner += soap_tlv_int(tag_expires, expires);
  return soap_tlv(kind_register_response, inner);
}

void post_register_response(const registration_request_data& record, uint32_t cseq, int32_t code,
                            const str& reason, int32_t expires) {
  kadmel_post(build_register_response(record, cseq, code, reason, expires));
}

str build_register_policy_set(bool accept, int32_t domain_id, const register_policy_request& record,
                              const str& auth_addresses, const str& realm,
                              const credential_pairs& credentials, bool no_auth) {
  str inner = soap_tlv(tag_call_id, record.call_id);
  inner += soap_tlv_bool(tag_accept, accept);
  if (accept) {
    inner += soap_tlv(tag_auth_addresses, auth_addresses);
    inner += soap_tlv(tag_realm, realm);
    for (const auto& [user, password] : credentials) {
      inner += soap_tlv(tag_user_name, user);
      inner += soap_tlv(tag_password, password);
    }
    inner += soap_tlv_int(tag_domain_id, domain_id);
    if (no_auth) inner += soap_tlv_bool(tag_no_auth, true);
  }
  return soap_tlv(kind_register_policy_set, inner);
}

void post_register_policy_set(bool accept, int32_t domain_id, const register_policy_request& record,
                              const str& auth_addresses, const str& realm,
                              const credential_pairs& credentials, bool no_auth) {
  kadmel_post(build_register_policy_set(accept, domain_id, record, auth_addresses, realm, credentials,
                                        no_auth));
}
