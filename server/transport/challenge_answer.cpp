#include "server/transport/challenge_answer.h"

#include "foundation/log.h"
#include "server/auth/digest_answer.h"
#include "server/transport/send_path.h"

namespace {

// Each header's whole value: a challenge holds commas of its own.
std::vector<str> whole_values(const sip_message& m, const char* name) {
  std::vector<str> out;
  for (const sip_header& h : m.get_header_entries(str(name), str())) out.push_back(h.value);
  return out;
}

}  // namespace

bool resend_with_credentials(sip_message& response, pending_packet& packet) {
  if (response.status < 400 || response.status > 499) return false;
  std::vector<str> www = whole_values(response, "WWW-Authenticate");
  std::vector<str> proxy = whole_values(response, "Proxy-Authenticate");
  sip_message& q = packet.message;
  if ((www.empty() && proxy.empty()) || q.auth_attempts > 0 || q.credentials.empty()) return false;
  const sip_credential& credential = q.credentials.front();
  if (should_log(log_cat_sip, 8))
    log_add_message_global(log_cat_sip, 8, 0,
                           str::format("Answer challenge with username %s", fmt_str(credential.user)),
                           empty_str);
  sip_message r = q;
  r.via.clear();
  r.via_params.clear();
  r.remove_header(str("Authorization"), str());
  r.remove_header(str("Proxy-Authorization"), str());
  q.auth_attempts++;
  r.auth_attempts = q.auth_attempts;
  if (!answer_challenge(r, www, proxy, credential.user, credential.password, r.port)) return false;
  str preset;
  if (transport_type::is_set(packet.transport)) preset = resolved_destination_line(packet);
  r.resolve_preset = preset;
  if (r.cseq_method != method_cancel) r.cseq++;
  if (r.method == method_invite) {
    sip_message ack(method_ack, response.from, response.to, response.call_id, method_ack);
    ack.route = q.route;
    ack.strict_route = q.strict_route;
    ack.request_uri = q.request_uri;
    ack.port = q.port;
    ack.domain = q.domain;
    ack.connection = q.connection;
    ack.invite_branch = true;
    ack.resolve_preset = preset;
    send_packet(ack);
  }
  send_packet(r);
  return true;
}
