#include "pbx/call_authentication.h"

#include <cstdint>

#include "db/accounts/account_settings.h"
#include "pbx/call_lookup.h"
#include "pbx/caller_identity.h"
#include "pbx/registration_credentials.h"
#include "pbx/user_accessors.h"
#include "pbx/routing_log.h"
#include "pbx/sip_transmit/transmit_log.h"
#include "pbx/soap/call_leg_policy.h"
#include "web/http_connection_standin.h"
#include "web/websocket_send_standin.h"

namespace {

// An account whose usage allows calls from where this INVITE came.
bool may_place_calls(int32_t account, const str& connection) {
  const str usage = get_account_setting(account, str("euse"));
  if (usage.equals_cstring("mailbox") || usage.equals_cstring("noreg")) return false;
  return !usage.equals_cstring("app") || is_websocket_connection(connection);
}

}  // namespace

bool is_websocket_connection(const str& connection) {
  if (connection.length() <= 4 || connection.length() > 14) return false;
  const str scheme = connection.left(4);
  if (!scheme.equals_cstring("tcp:") && !scheme.equals_cstring("tls:")) return false;
  uint64_t number = 0;
  for (int32_t i = 4; i < connection.length(); ++i) {
    const int c = connection.at(i);
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  if (number > UINT32_MAX) return false;
  auto it = connection_table.find(static_cast<uint32_t>(number));
  return it != connection_table.end() && it->second.protocol == websocket_protocol;
}

void authenticate_incoming_call(incoming_call_info& call) {
  int32_t domain = 0, account = 0, trunk = 0;
  bool loopback = false;
  name_addr caller;
  str source;
  identify_caller(call, domain, account, trunk, loopback, caller, source);
  if (domain > 0) log_incoming_invite(domain, call.leg_id.to_int(), call.source, call.packet);
  const str host = caller.get_uri().get_host();
  credential_pairs credentials;
  if (loopback) {
    log_routing(domain, log_cat_app, 7,
                [] { return str("No authentication of call because call comes from loopback trunk"); });
    post_call_leg_policy(true, true, 0, call.leg_id, str(), host, credentials);
  } else if (trunk != 0) {
    log_routing(domain, log_cat_app, 7, [] { return str("No authentication of call because call comes from trunk"); });
    get_trunk_reg_accounts(trunk, credentials);
    post_call_leg_policy(true, true, domain, call.leg_id, str(), host, credentials);
  } else if (account == 0) {
    log_routing(domain, log_cat_general, 5, [] {
      return str("Received incoming call without trunk information and user has not been found");
    });
    post_call_leg_policy(false, false, domain, call.leg_id, str(), str(), credentials);
  } else if (may_place_calls(account, call.connection)) {
    get_user_credentials(account, caller.get_uri().user_or_number(), credentials);
    post_call_leg_policy(true, false, domain, call.leg_id, get_account_setting(account, str("auth_adr")), host,
                         credentials);
  } else {
    log_routing(domain, log_cat_app, 5, [&] {
      return str::format("User %s is not allowed to place an outbound call", fmt_str(user_name(account)));
    });
    post_call_leg_policy(false, false, domain, call.leg_id, str(), str(), credentials);
  }
}
