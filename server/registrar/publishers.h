// The publisher password table: entries that each hold a SIP request
// waiting for its sender's password. When the control side sends the user
// and password of an entry's key (kind 55), the stored request's digest
// credentials are checked with them and, when they pass, the request is
// accepted with 200 "Ok", the entry's entity tag and its expiry; the entry
// lives until that expiry.
//
// Server side only, srv_run_mutex held; the expiry runs on the SIP timer
// thread.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"
#include "foundation/timer.h"
#include "server/auth/digest.h"
#include "server/sip/sip_message.h"

// A request without Expires is kept this long once accepted.
constexpr int32_t publisher_default_expiry = 3600;

struct publisher {
  str key;          // the entry's own key; the expiry removes the entry by it
  str entity_tag;   // sent in the SIP-ETag header of the acceptance
  ::timer expiry;   // removes the entry when it runs
  nonce_table auth_nonces;
  str user;         // set by kind 55
  str password;     // set by kind 55
  sip_message request;  // waiting for its password

  // Arms the removal after that many seconds, replacing a pending run.
  void arm_expiry(int32_t seconds);
};

extern std::map<str, publisher> publishers;

// The user part (the number of a tel URI), "@" and the host of the To URI.
str publisher_key(const sip_message& request);
// Keeps the request in the entry of its key (made when missing) to wait
// for its password, with a new entity tag from the secure random source;
// gives the key.
str publisher_store(const sip_message& request);
// Kind 55: the user and password for the entry of the key. A key without a
// stored request is ignored.
void publisher_set_password(const str& key, const str& user, const str& password);
int32_t publishers_count();
