#include "pbx/replaces_call.h"

#include "db/accounts/permissions.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/name_addr.h"
#include "pbx/call_connect.h"
#include "pbx/call_control_standin.h"
#include "pbx/call_hangup.h"
#include "pbx/call_lookup.h"
#include "pbx/call_routing.h"
#include "pbx/call_takeover.h"
#include "pbx/pickup_standin.h"
#include "pbx/user_accessors.h"

namespace {

// The Replaces value: the Call-ID up to the first ";", then parameters.
str replaces_call_id(const str& replaces) {
  const int32_t cut = replaces.find_char(';');
  return (cut < 0 ? replaces : replaces.left(cut)).trim_set(str(" \t"));
}

// The named parameter (names in any case); empty when absent.
str replaces_parameter(const str& replaces, const char* name) {
  const int32_t cut = replaces.find_char(';');
  str rest = cut < 0 ? str() : replaces.substr_from(cut + 1);
  while (!rest.empty()) {
    const int32_t end = rest.find_char(';');
    const str piece = (end < 0 ? rest : rest.left(end)).trim_set(str(" \t"));
    rest = end < 0 ? str() : rest.substr_from(end + 1);
    const int32_t eq = piece.find_char('=');
    if (eq > 0 && piece.left(eq).trim_set(str(" \t")).equals_nocase_cstring(name))
      return piece.substr_from(eq + 1).trim_set(str(" \t"));
  }
  return str();
}

str tag_of(const str& header) {
  if (header.empty()) return str();
  name_addr a(header);
  return a.tag();
}

// RFC 3891: both tags must be given, and a tag the leg row records (the tag
// of its From or To) must be the one Replaces names for that side: to-tag
// our local tag, from-tag the remote one. An inbound leg's From is the
// remote side; a leg the system placed has our tag in its From.
bool tags_match(int32_t leg, const str& to_tag, const str& from_tag) {
  if (to_tag.empty() || from_tag.empty()) return false;
  const bool inbound = legs.get(leg, col_legs_inbound) == str("true");
  const str from = tag_of(legs.get(leg, col_legs_from)), to = tag_of(legs.get(leg, col_legs_to));
  const str& local = inbound ? to : from;
  const str& remote = inbound ? from : to;
  return (local.empty() || local == to_tag) && (remote.empty() || remote == from_tag);
}

// Kinds whose calls are taken over by picking them up.
bool is_service_kind(int32_t cobj) {
  const str kind = cobjs.get(cobj, col_cobjs_type);
  if (kind == str("acd") || kind == str("orbit") || kind == str("mailbox") || kind == str("ivrnode")) return true;
  return kind == str("attendant") && cobjs.get(cobj, col_cobjs_iu).to_int() != 0;
}

// A phone may take over a call it is part of; anybody else's only with the
// right to pick up the calls of the leg's extension (else the call's owner).
bool may_take_over(int32_t user, int32_t cobj, int32_t replaced, int32_t new_leg) {
  const str me = str::str_int(user);
  if (cobjs.get(cobj, col_cobjs_iu) == me) return true;
  for (int32_t leg : legs.select(col_legs_ref, str::str_int(cobj)))
    if (leg != new_leg && legs.get(leg, col_legs_ext) == me) return true;
  int32_t owner = legs.get(replaced, col_legs_ext).to_int();
  if (owner == 0) owner = cobjs.get(cobj, col_cobjs_iu).to_int();
  return owner != 0 && account_has_permission_to(user, owner, str("pickup"));
}

// The leg of an ordinary call that the new leg is to be joined with: the
// other party of a held or ringing leg, the holding leg itself.
int32_t leg_to_join(int32_t cobj, int32_t replaced) {
  const str state = legs.get(replaced, col_legs_state);
  if (state == str("onhold") || state == str("alerting")) return find_active_leg(cobj, replaced);
  return state == str("holding") ? replaced : 0;
}

}  // namespace

void route_replacing_call(int32_t domain, int32_t user, int32_t cobj, int32_t leg, const str& port,
                          const str& replaces) {
  const str call_id = replaces_call_id(replaces);
  int32_t replaced = find_replaced_leg(domain, call_id);
  if (replaced != 0 &&
      !tags_match(replaced, replaces_parameter(replaces, "to-tag"), replaces_parameter(replaces, "from-tag")))
    replaced = 0;
  if (replaced != 0) {
    const int32_t other = legs.get(replaced, col_legs_ref).to_int();
    if (is_service_kind(other)) {
      const int32_t picked = directed_pickup(user, leg, user_name(cobjs.get(other, col_cobjs_iu).to_int()), true);
      if (picked != 0) {
        disconnect_other_legs(other, picked, 486, str("Busy Here"));
        drop_call_after_connect(other, leg, picked);
        return;
      }
      replaced = 0;
    } else if (!may_take_over(user, other, replaced, leg)) {
      log_routing(domain, log_cat_app, 5, [&] {
        return str::format("Call %d: User %s may not replace call %s", fmt_int(cobj), fmt_str(user_name(user)),
                           fmt_str(call_id));
      });
      replaced = 0;
    } else {
      replaced = leg_to_join(other, replaced);
    }
  }
  if (replaced == 0) {
    hangup_call(cobj, 404, str("Not Available"), false);
    return;
  }
  call_response ok;
  ok.port = port;
  ok.code = 200;
  ok.reason = "Ok";
  handle_call_response(ok);
  take_over_replaced_call(replaced, leg);
}
