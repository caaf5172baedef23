#include "server/auth/digest.h"

#include "bus/setting_numbers.h"
#include "crypto/hmac.h"
#include "foundation/passwords.h"
#include "foundation/quoted.h"
#include "foundation/str_util.h"
#include "server/call_port/signalling.h"
#include "server/core/server_settings.h"
#include "server/registrar/publishers.h"
#include "server/registrar/reg_instance.h"
#include "server/transport/send_path.h"
#include "server/trunks/trunk.h"

namespace {

const str scheme_separators(" \t\r\n");

bool empty_passwords_allowed() { return srv_read_registry(reg_allow_empty_passwords).equals_cstring("true"); }

str parameter(const str& list, const char* name) { return get_list_parameter(list, str(name), ','); }

sip_message response_to(const sip_message& request, int32_t status, const char* reason) {
  sip_message response(status, str(reason), request);
  const str agent = user_agent_value();
  if (!agent.empty()) response.add_header(str("User-Agent"), agent);
  return response;
}

void answer_forbidden(const sip_message& request) { send_packet(response_to(request, 403, "Forbidden")); }

// A new challenge when the client showed no usable nonce; a plain warning
// when it did and only the digest was wrong, so it does not retry forever
// with fresh nonces.
void answer_unauthorized(const sip_message& request, nonce_table& nonces, const str& realm, bool nonce_known) {
  sip_message response = response_to(request, 401, "Authentication Required");
  if (!nonce_known) {
    while (nonces.size() > nonce_table_limit) nonces.erase(nonces.begin());
    const str nonce = random_nonce();
    nonces.emplace(nonce, std::pair<str, str>());
    uri target = request.request_uri;
    response.add_header(str("WWW-Authenticate"),
                        str::format("Digest realm=%s,nonce=%s,domain=%s,algorithm=MD5", fmt_str(quote_string(realm)),
                                    fmt_str(quote_string(nonce)), fmt_str(quote_string(target.to_string()))));
  } else {
    response.add_header(str("Warning"), str::format("399 %s Password does not match", fmt_str(realm)));
  }
  send_packet(response);
}

// One Authorization value per header line: a digest value holds commas of
// its own, so the lines are not split.
std::vector<str> authorization_values(const sip_message& request) {
  return request.get_header_list(str("Authorization"), str(), false, ',');
}

bool any_value_matches(const sip_message& request, const std::vector<str>& values, nonce_table& nonces,
                       const str& realm, const str& user, const str& password, bool& nonce_known) {
  uri target = request.request_uri;
  const str uri_text = target.to_string();
  for (const str& value : values)
    if (check_authorization_value(value, request.method, uri_text, realm, user, password, nonces, nonce_known))
      return true;
  return false;
}

}  // namespace

str random_nonce() { return random_hex_digits(32); }

bool check_authorization_value(const str& value, const str& method, const str& uri_text, const str& realm,
                               const str& user, const str& password, nonce_table& nonces, bool& nonce_known) {
  const str list = value.field_rest_by_set(1, scheme_separators);
  const str username = parameter(list, "username");
  str digest_uri = parameter(list, "uri");
  if (digest_uri.empty()) digest_uri = uri_text;
  if (!username.empty() && username != user) return false;
  const str nonce = parameter(list, "nonce");
  auto entry = nonce.empty() ? nonces.end() : nonces.find(nonce);
  nonce_known = entry != nonces.end();
  if (!nonce_known) return false;
  const str response = parameter(list, "response");
  const str qop = parameter(list, "qop");
  if (qop.empty()) {
    const str expected = digest_response(nonce, user, realm, password, method, digest_uri, str(), str(), str());
    if (expected != response) return false;
    // Without qop a nonce serves one request.
    nonces.erase(entry);
    return true;
  }
  const str nc = parameter(list, "nc");
  const str cnonce = parameter(list, "cnonce");
  auto& [used_cnonce, used_nc] = entry->second;
  const bool first_use = used_cnonce.empty() && !cnonce.empty() && !nc.empty();
  const bool later_use = !used_cnonce.empty() && used_cnonce == cnonce && used_nc < nc;
  if (!first_use && !later_use) {
    // A replayed count or another client nonce: the client has to start
    // again from a fresh challenge.
    nonce_known = false;
    return false;
  }
  const str expected = digest_response(nonce, user, realm, password, method, digest_uri, qop, nc, cnonce);
  if (expected != response) return false;
  used_cnonce = cnonce;
  used_nc = nc;
  return true;
}

bool check_allowed_networks(sip_message& request, const str& networks) {
  const str list = networks.trim_set(scheme_separators);
  if (list.empty()) return false;
  if (address_in_networks(request.source.address, list)) return false;
  answer_forbidden(request);
  return true;
}

bool check_credentials(sip_message& request, nonce_table& nonces, const str& realm,
                       const credential_list& credentials) {
  const std::vector<str> values = authorization_values(request);
  bool nonce_known = false;
  bool found = false;
  for (const auto& [user, password] : credentials) {
    if (password.empty()) {
      if (empty_passwords_allowed()) found = true;
    } else {
      found = any_value_matches(request, values, nonces, realm, user, password, nonce_known);
    }
    if (found) return false;
  }
  if (credentials.size() == 1 && credentials[0].second.empty()) {
    answer_forbidden(request);
    return true;
  }
  answer_unauthorized(request, nonces, realm, nonce_known);
  return true;
}

bool check_user_password(sip_message& request, nonce_table& nonces, const str& realm, const str& user,
                         const str& password) {
  if (password.empty()) {
    if (empty_passwords_allowed()) return false;
    answer_forbidden(request);
    return true;
  }
  bool nonce_known = false;
  if (any_value_matches(request, authorization_values(request), nonces, realm, user, password, nonce_known))
    return false;
  answer_unauthorized(request, nonces, realm, nonce_known);
  return true;
}

// The allowed networks only narrow who may register; a source inside them
// still has to prove the password.
bool check_register_request(reg_instance& record, sip_message& request) {
  if (request.authenticated) return false;
  if (check_allowed_networks(request, record.networks)) return true;
  return check_credentials(request, record.nonces, record.realm, record.credentials);
}

bool check_trunk_request(trunk& t, sip_message& request) {
  if (request.authenticated) return false;
  uri target = request.request_uri;
  return check_user_password(request, t.auth_nonces, target.get_host(), t.reg_user, t.reg_pass);
}

bool check_publisher_request(publisher& entry, sip_message& request) {
  if (request.authenticated) return false;
  uri target = request.request_uri;
  return check_user_password(request, entry.auth_nonces, target.get_host(), entry.user, entry.password);
}

// A request on a trunk's leg is never challenged: the trunk does not
// answer challenges of its own calls. Nor is one on a leg that the control
// side gave no credentials: nobody could answer that challenge. The
// networks still restrict both, and a source inside them still has to
// prove the password where there is one.
bool check_port_request(const port_auth_fields& leg, nonce_table& nonces, sip_message& request) {
  if (request.authenticated) return false;
  if (leg.answer_applied && !leg.challenge_answered) return false;
  const str& method = request.method;
  if (method.equals_cstring("ACK")) return false;
  if (method.equals_cstring("CANCEL") && !leg.challenge_cancel) return false;
  if (method.equals_cstring("BYE") && !leg.challenge_bye) return false;
  if (check_allowed_networks(request, leg.networks)) return true;
  if (!leg.trunk_key.empty() || leg.credentials.empty()) return false;
  return check_credentials(request, nonces, leg.realm, leg.credentials);
}
