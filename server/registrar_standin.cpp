#include "server/registrar_standin.h"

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
