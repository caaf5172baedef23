#include "pbx/registration_requests_standin.h"

void (*registration_credentials_observer)(const register_policy_request& record) = nullptr;
void (*registration_request_observer)(const registration_request_data& record) = nullptr;
void (*registration_update_observer)(const str& call_id, uint32_t cseq, const str& expires,
                                     const str& body) = nullptr;

void registration_credentials(const register_policy_request& record) {
  if (registration_credentials_observer) registration_credentials_observer(record);
  post_register_policy_set(false, 0, record, str(), str(), credential_pairs(), false);
}

void registration_request(const registration_request_data& record) {
  if (registration_request_observer) registration_request_observer(record);
  post_register_response(record, record.cseq, 404, str("Registration Not Possible"), 0);
}

void registration_request_update(const str& call_id, uint32_t cseq, const str& expires,
                                 const str& body) {
  if (registration_update_observer) registration_update_observer(call_id, cseq, expires, body);
}
