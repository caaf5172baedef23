// Digest answers (RFC 2617, MD5, qop "auth" or none) to the 401 and 407
// challenges that peers send to requests of this system, and the kept
// answer state with which a call leg or a trunk authorizes its later
// requests with the next nonce count, without waiting for a new challenge.
//
// A digest_answer is embedded in every call leg and trunk and belongs to
// it. Everything runs on the server side with srv_run_mutex held.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"
#include "server/sip/sip_message.h"

struct call_port;
struct trunk;

struct digest_answer {
  str qop;          // "auth" while an answer is kept; empty: nothing kept
  uint32_t nc = 0;  // the nonce count last used
  str realm;
  str nonce;
  str username;
  str password;
  str opaque;            // of the challenge; empty when it had none
  str auth_header_name;  // "Authorization" or "Proxy-Authorization"
};

// Adds the answer to the first Digest challenge, from the WWW-Authenticate
// values or else the Proxy-Authenticate values, under the matching header
// name; true when it added one. port: the call leg the request belongs to,
// or a number outside 0-1023 for none.
bool answer_challenge(sip_message& request, const std::vector<str>& www_authenticate,
                      const std::vector<str>& proxy_authenticate, const str& user, const str& password,
                      int32_t port);

// The header value answering the first Digest challenge of the list; empty
// when the list holds none. A challenge offering qop "auth" is kept for the
// leg (port 0-1023) and, for a REGISTER, for the trunk of trunk_key.
str answer_challenge_header(const str& header_name, const str& trunk_key, const std::vector<str>& challenges,
                            const str& default_realm, const str& method, const str& uri_text, const str& user,
                            const str& password, int32_t port);

// The Authorization value of the trunk's next REGISTER from its kept answer
// with the next nonce count; empty when it keeps none.
str trunk_authorization_value(trunk& t, const str& method, const str& uri_text);

// The Authorization value of the leg's next request from its kept answer
// with the next nonce count; empty when it keeps none.
str port_authorization_value(call_port& leg, const str& method, const str& uri_text);

// The same from a kept answer, for the owners that embed one.
str kept_authorization_value(digest_answer& kept, const str& method, const str& uri_text);

// 8 lower-case hex digits from the secure random source.
str random_cnonce();

