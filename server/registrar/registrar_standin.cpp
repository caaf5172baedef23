#include "server/registrar/registrar_standin.h"

#include "server/standin_observer_standin.h"

void (*handle_register_request_observer)(reg_instance& record, const sip_message& request) = nullptr;
void (*register_response_observer)(reg_instance& record, uint32_t cseq, int32_t code,
                                   const str& reason, int32_t expires) = nullptr;

void handle_register_request(reg_instance& record, const sip_message& request) {
  standin_report("handle_register_request", {record.call_id, request.method});
  if (handle_register_request_observer) handle_register_request_observer(record, request);
}

void register_response(reg_instance& record, uint32_t cseq, int32_t code, const str& reason,
                       int32_t expires) {
  if (register_response_observer) register_response_observer(record, cseq, code, reason, expires);
}

bool (*answer_challenge_hook)(sip_message& request, const std::vector<str>& www_authenticate,
                              const std::vector<str>& proxy_authenticate, const str& user,
                              const str& password, int32_t port) = nullptr;
bool (*authenticated_flow_hook)(const str& connection, const transport_type& transport,
                                const ip_endpoint& address) = nullptr;

bool answer_challenge(sip_message& request, const std::vector<str>& www_authenticate,
                      const std::vector<str>& proxy_authenticate, const str& user,
                      const str& password, int32_t port) {
  if (!answer_challenge_hook) return false;
  return answer_challenge_hook(request, www_authenticate, proxy_authenticate, user, password, port);
}

bool authenticated_registration_flow(const str& connection, const transport_type& transport,
                                     const ip_endpoint& address) {
  if (!authenticated_flow_hook) return false;
  return authenticated_flow_hook(connection, transport, address);
}
