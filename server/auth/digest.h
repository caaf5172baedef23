// Digest checking (RFC 2617, MD5) of the SIP requests the server receives:
// the owners of credentials (a call leg, a registration record, a trunk, a
// publisher entry) each keep a realm, a credential list and a table of the
// nonces they issued, and the checks here either let a request go on or
// answer it themselves (401 with a challenge or a warning, 403).
//
// Nonces are 32 lower-case hex digits from the secure random source and
// hold no time or owner: a nonce is valid exactly while its owner's table
// holds it. Everything runs on the server side with srv_run_mutex held; the
// tables belong to their owners and no other thread touches them.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "foundation/str.h"
#include "server/sip/sip_message.h"

// Nonce text to the (cnonce, nc) it was last accepted with under a qop;
// both empty until its first use. In byte order of the nonce.
using nonce_table = std::map<str, std::pair<str, str>>;

// (user, password) pairs that a check accepts, in the order tried.
using credential_list = std::vector<std::pair<str, str>>;

// A nonce table holding more than this many entries loses its first ones
// before a new nonce goes in.
constexpr size_t nonce_table_limit = 256;

struct reg_instance;
struct trunk;
struct publisher;

// What the check of a call leg's request reads of the leg (the control
// side set them with the leg's policy).
struct port_auth_fields {
  bool answer_applied = false;      // the leg's answer is applied or its INVITE sent
  bool challenge_answered = false;  // requests after that are checked too
  bool challenge_cancel = false;
  bool challenge_bye = false;
  str trunk_key;                    // not empty while the leg belongs to a trunk
  str networks;
  str realm;
  credential_list credentials;
};

// The checks: true when a response has been sent and the caller must stop;
// false when the request may go on.
bool check_register_request(reg_instance& record, sip_message& request);
bool check_trunk_request(trunk& t, sip_message& request);
// A publisher's stored request against the entry's one user and password,
// realm the host of the request URI.
bool check_publisher_request(publisher& entry, sip_message& request);
// The call leg's check, on the leg's fields and its nonce table.
bool check_port_request(const port_auth_fields& leg, nonce_table& nonces, sip_message& request);

// The building blocks, shared by the owners' checks.
// Empty networks text: false. Source inside: marks the request
// authenticated, false. Outside: 403, true.
bool check_allowed_networks(sip_message& request, const str& networks);
bool check_credentials(sip_message& request, nonce_table& nonces, const str& realm,
                       const credential_list& credentials);
bool check_user_password(sip_message& request, nonce_table& nonces, const str& realm, const str& user,
                         const str& password);

// One Authorization value against one user and password: true when it
// proves the password. nonce_known tells whether the value named a usable
// nonce of the table (set only when the value's username fits the user).
bool check_authorization_value(const str& value, const str& method, const str& uri_text, const str& realm,
                               const str& user, const str& password, nonce_table& nonces, bool& nonce_known);

// 32 lower-case hex digits from the secure random source.
str random_nonce();
// The check of a request a call leg receives, on the leg's own fields
// (port_auth.cpp): the view of them above and the leg's nonce table.
struct call_port;
port_auth_fields port_auth_view(const call_port& leg);
// True when the check answered the request itself (challenge or refusal)
// and the caller must stop; false when the request may go on.
bool check_port_request(call_port& leg, sip_message& request);
