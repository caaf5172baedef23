#include "pbx/user_calls.h"

#include "db/accounts/account_ref_standin.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/log.h"
#include "pbx/adrbook_standin.h"
#include "pbx/call_authentication.h"
#include "pbx/call_routing.h"
#include "pbx/caller_identity.h"
#include "pbx/default_destination.h"
#include "pbx/number_context.h"
#include "pbx/user_accessors.h"
#include "pbx/soap/dialog_state.h"
#include "provisioning/phone_display_standin.h"
#include "scripting/lookup_scripts_standin.h"

namespace {

// What the identification found; the caller's name-addr is the one the
// rewrite of an anonymous number changes when its source is the From.
struct caller_facts {
  int32_t domain = 0;
  int32_t user = 0;
  int32_t trunk = 0;
  bool loopback = false;
  name_addr caller;
  str source;
};

void answer_leg(const incoming_call_info& call, int32_t code, const char* reason) {
  post_dialog_state_set(0, call.leg_id, str(), false, false, false, str(), code, str(reason), false, str());
}

str user_part(const name_addr& address) {
  name_addr a = address;
  return a.get_uri().user_or_number();
}

str header_user_part(const str& header) { return header.empty() ? str() : user_part(name_addr(header)); }

// Euse words that keep an extension from placing calls from a phone: a
// mailbox-only or unregistered extension never, an app user only over the
// system's WebSocket connections.
bool may_place_call(int32_t user, const incoming_call_info& call) {
  const str euse = get_account_setting(user, str("euse"));
  if (euse == str("mailbox") || euse == str("noreg")) return false;
  if (euse == str("app")) return is_websocket_connection(call.connection);
  return true;
}

// The rewritten number goes where the caller's identity came from.
void store_anonymous_number(incoming_call_info& call, const str& source, const str& number) {
  str* header = source == str("pai") ? &call.pai : source == str("ppi") ? &call.ppi : source == str("rpi") ? &call.rpi : nullptr;
  if (header == nullptr) {
    set_user_part(call.from, number);
    return;
  }
  name_addr identity(*header);
  set_user_part(identity, number);
  *header = identity.to_string();
}

// The destination's own score word when it is an extension, else the
// domain's.
str score_setting(int32_t domain, int32_t destination, const str& column) {
  str word;
  if (is_extension(destination)) word = get_account_setting(destination, column);
  if (word.empty()) word = domains.get(domain, column);
  return word;
}

// Steps of a trunk call: address book of the destination, then the SPAM
// lookup. Answers false when a lookup script took the call over.
bool score_trunk_call(incoming_call_info& call, const caller_facts& f, const str& called, const str& calling,
                      str& score, str& melody) {
  const name_addr from = put_number_into_context(f.domain, f.trunk, f.caller);
  const name_addr to = put_number_into_context(f.domain, f.trunk, call.to);
  const name_addr diversion = put_number_into_context(f.domain, f.trunk, call.diversion);
  name_addr request = put_number_into_context(f.domain, f.trunk, name_addr(call.request_uri));
  int32_t unused_domain = 0;
  account_alias_ids unused_ref;
  str destination;
  find_default_destination(f.trunk, request.get_uri(), to, from, diversion, unused_domain,
                           unused_ref, destination);
  const int32_t target = find_account_ref(f.domain, destination, false).user;
  const int32_t entry = find_adrbook_entry(f.domain, target, calling);
  if (entry != 0) {
    score = adrbook.get(entry, col_adrbook_type);
    if (score != str("black") && score != str("white")) {
      score = score_setting(f.domain, target, str("score_found"));
      if (score.empty()) score = "adrbook";
    }
    melody = adrbook.get(entry, col_adrbook_melody);
    return true;
  }
  if (domains.get(f.domain, col_domains_spamreject) != str("true")) return true;
  const str provider = ctrl_read_registry(reg_spam_provider);
  if (provider == str("adrbook")) {
    score = score_setting(f.domain, target, str("score_not_found"));
    return true;
  }
  if (provider.empty() || trunks.get(f.trunk, col_trunks_spam) == str("false")) return true;
  name_addr shown_from = call.from, shown_to = call.to;
  return !js_lookup(f.domain, call.raw_message, provider, call.request_uri.to_string(), shown_from.get_display_name(),
                    calling, shown_to.get_display_name(), called);
}

}  // namespace

uint32_t& anonymous_rewrite_counter() {
  static uint32_t counter = 1;
  return counter;
}

str anonymous_number(const str& pattern, uint32_t counter) {
  const int32_t n = pattern.length();
  const str digits = str::str_uint64(counter);
  str out = pattern;
  for (int32_t i = 0; i < n; ++i) {
    const unsigned char c = pattern.at(i);
    if (c != 'X' && c != 'x') continue;
    // Position i of the counter padded (or cut) on the left to n characters.
    const int32_t from_end = n - 1 - i;
    const int32_t k = digits.length() - 1 - from_end;
    out.set_at(i, k >= 0 ? static_cast<char>(digits.at(k)) : '0');
  }
  return out;
}

str strip_fill_chars(const str& number) {
  const str fill = ctrl_read_registry(reg_fill_chars);
  if (fill.empty()) return number;
  str out;
  for (int32_t i = 0; i < number.length(); ++i)
    if (!fill.contains_char(static_cast<char>(number.at(i)))) out.append_char(static_cast<char>(number.at(i)));
  return out;
}

void route_user_call(incoming_call_info& call) {
  caller_facts f;
  identify_caller(call, f.domain, f.user, f.trunk, f.loopback, f.caller, f.source);
  if (f.domain == 0) {
    if (should_log(log_cat_general, 5))
      log_add_message_global(log_cat_general, 5, 0,
                             str::format("Port %s: Received incoming call without trunk information and user has "
                                         "not been found",
                                         fmt_str(call.leg_id)),
                             empty_str);
    answer_leg(call, 404, "Not Found");
    return;
  }
  if (f.trunk == 0 && f.user != 0 && !may_place_call(f.user, call)) {
    log_routing(f.domain, log_cat_app, 5, [&] {
      return str::format("User %s is not allowed to place an outbound call", fmt_str(user_name(f.user)));
    });
    answer_leg(call, 403, "Forbidden");
    return;
  }
  str called, calling;
  if (f.trunk != 0 && !trunks.get(f.trunk, col_trunks_code).empty())
    trunk_number_script(f.trunk, call.request_uri.user_or_number(), user_part(call.to), user_part(call.from),
                        header_user_part(call.pai), header_user_part(call.ppi), header_user_part(call.rpi), called,
                        calling);
  if (called.empty() || calling.empty()) {
    called = domain_global_number_ex(f.domain, f.trunk, user_part(call.to));
    calling = domain_global_number_ex(f.domain, f.trunk, user_part(f.caller));
  }
  // "555-1234" is a number as typed, not an anonymous caller; an account
  // name keeps its dots and dashes.
  name_addr tested = f.caller;
  set_user_part(tested, strip_fill_chars(user_part(f.caller)));
  if (is_anonymous_caller(f.domain, tested) && is_anonymous_caller(f.domain, f.caller)) {
    const str pattern = ctrl_read_registry(reg_rewrite_anonymous);
    if (!pattern.empty()) {
      const str number = anonymous_number(pattern, anonymous_rewrite_counter()++);
      if (should_log(log_cat_general, 5))
        log_add_message_global(log_cat_general, 5, 0,
                               str::format("Port %s: Reformat anonymous from %j to %j", fmt_str(call.leg_id),
                                           fmt_str(user_part(f.caller)), fmt_str(number)),
                               empty_str);
      store_anonymous_number(call, f.source, number);
    }
    route_incoming_call(call, str("anonymous"), str());
    return;
  }
  str score("0"), melody;
  if (f.trunk != 0 && !score_trunk_call(call, f, called, calling, score, melody)) return;
  route_incoming_call(call, score, melody);
}
