#include "server/auth/digest_answer.h"

#include "crypto/hmac.h"
#include "foundation/passwords.h"
#include "foundation/quoted.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"
#include "server/trunks/trunk.h"

namespace {

const str blanks(" \t\r\n");

str nc_text(uint32_t nc) {
  static const char digits[] = "0123456789abcdef";
  char text[8];
  for (int i = 7; i >= 0; i--, nc >>= 4) text[i] = digits[nc & 15];
  return str(text, 8);
}

// The qop word goes bare unless it would break the list.
str qop_text(const str& qop) { return qop.contains_char(',') ? quote_string(qop) : qop; }

str header_value(const str& realm, const str& nonce, const str& user, const str& password, const str& method,
                 const str& uri_text, const str& qop, const str& nc, const str& cnonce, const str& opaque) {
  const str response = digest_response(nonce, user, realm, password, method, uri_text, qop, nc, cnonce);
  str value = str::format("Digest realm=%s,nonce=%s,response=%s,username=%s,uri=%s", fmt_str(quote_string(realm)),
                          fmt_str(quote_string(nonce)), fmt_str(quote_string(response)),
                          fmt_str(quote_string(user)), fmt_str(quote_string(uri_text)));
  if (!qop.empty())
    value += str::format(",qop=%s,nc=%s,cnonce=%s", fmt_str(qop_text(qop)), fmt_str(nc), fmt_str(quote_string(cnonce)));
  if (!opaque.empty()) value += str::format(",opaque=%s", fmt_str(quote_string(opaque)));
  value += str(",algorithm=MD5");
  return value;
}

// Whether the challenge offers qop "auth" among its tokens; the list ends
// at the first empty token.
bool offers_auth(const str& qop_list) {
  for (int32_t i = 0;; i++) {
    const str token = qop_list.field(i, ',').trim_set(blanks);
    if (token.empty()) return false;
    if (token.equals_cstring("auth")) return true;
  }
}

digest_answer kept_state(const str& realm, const str& nonce, const str& user, const str& password,
                         const str& opaque, const str& header_name) {
  digest_answer kept;
  kept.qop = str("auth");
  kept.nc = 1;
  kept.realm = realm;
  kept.nonce = nonce;
  kept.username = user;
  kept.password = password;
  kept.opaque = opaque;
  kept.auth_header_name = header_name;
  return kept;
}

// The leg keeps the answer in its own fields.
void keep_port_answer(int32_t port, const digest_answer& kept) {
  call_port* leg = call_port_at(port);
  if (!leg) return;
  leg->auth_qop = kept.qop;
  leg->auth_nc = static_cast<int32_t>(kept.nc);
  leg->auth_realm = kept.realm;
  leg->next_nonce = kept.nonce;
  leg->auth_username = kept.username;
  leg->auth_password = kept.password;
  leg->auth_opaque = kept.opaque;
  leg->auth_header_name = kept.auth_header_name;
}

}  // namespace

str random_cnonce() { return random_hex_digits(8); }

str answer_challenge_header(const str& header_name, const str& trunk_key, const std::vector<str>& challenges,
                            const str& default_realm, const str& method, const str& uri_text, const str& user,
                            const str& password, int32_t port) {
  for (const str& challenge : challenges) {
    if (!challenge.field_by_set(0, blanks).equals_nocase_cstring("Digest")) continue;
    const str list = challenge.field_rest_by_set(1, blanks);
    const str nonce = get_list_parameter(list, str("nonce"), ',');
    str realm = get_list_parameter(list, str("realm"), ',');
    const str opaque = get_list_parameter(list, str("opaque"), ',');
    if (realm.empty()) realm = default_realm;
    str qop, nc, cnonce;
    if (offers_auth(get_list_parameter(list, str("qop"), ','))) {
      qop = str("auth");
      nc = nc_text(1);
      cnonce = random_cnonce();
      const digest_answer kept = kept_state(realm, nonce, user, password, opaque, header_name);
      if (port >= 0 && port < 1024) keep_port_answer(port, kept);
      if (method.equals_cstring("REGISTER")) {
        srv_run_mutex.must_own("answer_challenge_header", 1);
        auto t = trunk_table.find(trunk_key);
        if (t != trunk_table.end()) t->second.answer = kept;
      }
    }
    return header_value(realm, nonce, user, password, method, uri_text, qop, nc, cnonce, opaque);
  }
  return str();
}

bool answer_challenge(sip_message& request, const std::vector<str>& www_authenticate,
                      const std::vector<str>& proxy_authenticate, const str& user, const str& password,
                      int32_t port) {
  uri target = request.request_uri;
  const str uri_text = target.to_string();
  name_addr from = request.from;
  const str default_realm = from.get_uri().get_host();
  str name("Authorization");
  str value = answer_challenge_header(name, request.trunk_key, www_authenticate, default_realm, request.method,
                                      uri_text, user, password, port);
  if (value.empty()) {
    name = str("Proxy-Authorization");
    value = answer_challenge_header(name, request.trunk_key, proxy_authenticate, default_realm, request.method,
                                    uri_text, user, password, port);
  }
  if (value.empty()) return false;
  request.add_header(name, value);
  return true;
}

str kept_authorization_value(digest_answer& kept, const str& method, const str& uri_text) {
  if (kept.qop.empty()) return str();
  kept.nc++;
  return header_value(kept.realm, kept.nonce, kept.username, kept.password, method, uri_text, kept.qop,
                      nc_text(kept.nc), random_cnonce(), kept.opaque);
}

str trunk_authorization_value(trunk& t, const str& method, const str& uri_text) {
  return kept_authorization_value(t.answer, method, uri_text);
}

str port_authorization_value(call_port& leg, const str& method, const str& uri_text) {
  if (leg.auth_qop.empty()) return str();
  digest_answer kept;
  kept.qop = leg.auth_qop;
  kept.nc = static_cast<uint32_t>(leg.auth_nc);
  kept.realm = leg.auth_realm;
  kept.nonce = leg.next_nonce;
  kept.username = leg.auth_username;
  kept.password = leg.auth_password;
  kept.opaque = leg.auth_opaque;
  kept.auth_header_name = leg.auth_header_name;
  const str value = kept_authorization_value(kept, method, uri_text);
  leg.auth_nc = static_cast<int32_t>(kept.nc);
  return value;
}
