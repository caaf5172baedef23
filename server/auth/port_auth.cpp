// The digest check of a request a call leg receives, on the leg's record:
// the fields the control side set with the leg's policy, and the nonces the
// leg issued.
#include "server/auth/digest.h"
#include "server/call_port/call_port.h"

port_auth_fields port_auth_view(const call_port& leg) {
  port_auth_fields view;
  view.answer_applied = leg.answer_applied;
  view.challenge_answered = leg.challenge_answered;
  view.challenge_cancel = leg.challenge_cancel;
  view.challenge_bye = leg.challenge_bye;
  view.trunk_key = leg.trunk_id;
  view.networks = leg.auth_networks;
  view.realm = leg.auth_realm;
  view.credentials = leg.auth_credentials;
  return view;
}

bool check_port_request(call_port& leg, sip_message& request) {
  return check_port_request(port_auth_view(leg), leg.auth_nonces, request);
}
