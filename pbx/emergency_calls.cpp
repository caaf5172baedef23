#include "pbx/emergency_calls.h"

#include "db/accounts/account_kinds.h"
#include "db/accounts/account_settings.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/name_addr.h"
#include "integrations/action_url_standin.h"
#include "mail/notification_standin.h"
#include "pbx/attendant_support_standin.h"
#include "pbx/call_object.h"
#include "pbx/user_accessors.h"
#include "pbx/paging_standin.h"
#include "pbx/soap/dialog_state.h"
#include "system/domain_time_standin.h"
#include "system/local_time_standin.h"
#include "web/phone_number_standin.h"

namespace {

constexpr int setting_email_emergency_call = 53;

// Entry i of a blank-separated list (runs of blanks separate like one).
str list_entry(const str& list, int32_t i) { return i < 0 ? str() : list.field(i, ' '); }

str choose_destination(int32_t domain, int32_t user, int32_t index, const str& dialled) {
  const str own = user != 0 ? get_account_setting(user, str("edest")) : str();
  const str shared = domains.get(domain, col_domains_edest);
  for (const str& candidate :
       {list_entry(own, index), list_entry(shared, index), list_entry(own, 0), list_entry(shared, 0)})
    if (!candidate.empty()) return candidate;
  return dialled;
}

// The ten columns of a location row with the action-URL variable each fills.
struct location_field {
  const str* column;
  const char* variable;
};
const location_field location_fields[] = {
    {&col_locations_name, "location-name"},         {&col_locations_comment, "location-comment"},
    {&col_locations_street, "location-street"},     {&col_locations_apartment, "location-apartment"},
    {&col_locations_city, "location-city"},         {&col_locations_state, "location-state"},
    {&col_locations_zip, "location-zip"},           {&col_locations_country, "location-country"},
    {&col_locations_latitude, "location-latitude"}, {&col_locations_longitude, "location-longitude"},
};

// The location lines of the notification body; empty when the row has no
// name.
str location_lines(int32_t location, const str& caller_name) {
  const str name = locations.get(location, col_locations_name);
  if (name.empty()) return str();
  str out = caller_name.empty() ? str("Set location:\n") : str::format("Set location for %s:\n", fmt_str(caller_name));
  out += str::format("Caller Name: %s\n", fmt_str(name));
  out += str::format("Comment: %s\n", fmt_str(locations.get(location, col_locations_comment)));
  static const struct {
    const str* column;
    const char* format;
  } optional[] = {{&col_locations_street, "Street: %s\n"},   {&col_locations_apartment, "Additional Info: %s\n"},
                  {&col_locations_city, "City: %s\n"},       {&col_locations_state, "State: %s\n"},
                  {&col_locations_zip, "Zip code: %s\n"},    {&col_locations_country, "Country: %s\n"}};
  for (const auto& line : optional) {
    const str value = locations.get(location, *line.column);
    if (!value.empty()) out += str::format(line.format, fmt_str(value));
  }
  const str latitude = locations.get(location, col_locations_latitude);
  const str longitude = locations.get(location, col_locations_longitude);
  if (!latitude.empty() && !longitude.empty())
    out += str::format("Coordinates: %s,%s\n", fmt_str(latitude), fmt_str(longitude));
  return out;
}

void play_announcement(int32_t domain) {
  const int32_t hoot = domains.get(domain, col_domains_epage).to_int();
  const int32_t file = domains.get(domain, col_domains_efile).to_int();
  if (!account_is_hoot(hoot) || !audiofiles.row_exists(file)) return;
  hoot_play_request(hoot, domain, user_name(hoot), audiofiles.get(file, col_audiofiles_name), 0);
}

}  // namespace

bool find_emergency_number(int32_t domain, const str& number, int32_t& index) {
  const str list = domains.get(domain, col_domains_e911);
  for (int32_t i = 0;; ++i) {
    const str entry = list.field(i, ' ');
    if (entry.empty()) return false;
    if (clean_phone_number(domain, entry) == number) {
      index = i;
      return true;
    }
  }
}

void handle_emergency_call(int32_t cobj, int32_t leg, int32_t domain, int32_t user, int32_t index,
                           str& destination) {
  const str dialled = name_addr(cobjs.get(cobj, col_cobjs_to)).get_uri().user_or_number();
  name_addr from(cobjs.get(cobj, col_cobjs_from));
  const str caller = from.get_uri().user_or_number();
  const str chosen = choose_destination(domain, user, index, dialled);

  int32_t location = user != 0 ? users.get(user, col_users_location).to_int() : 0;
  if (location == 0) location = domains.get(domain, col_domains_default_location).to_int();

  const uint32_t seconds = static_cast<uint32_t>(now_ms() / 1000);
  const str when = local_time_text(seconds, domain_timezone(domain));
  const str year = when.field(0, ' '), month = when.field(1, ' '), day = when.field(2, ' '),
            time = when.field(3, ' ');

  str subject = domains.get(domain, col_domains_display);
  if (!subject.empty()) subject += str(": ");
  subject += str::format("%s is calling %s", fmt_str(caller), fmt_str(dialled));

  const str account_name = user_name(user);
  str body;
  if (user != 0) {
    body = str::format("Account %s (%s %s) is calling the emergency number %s at %s/%s/%s %s.\n",
                       fmt_str(account_name), fmt_str(get_account_setting(user, str("first_name"))),
                       fmt_str(get_account_setting(user, str("display_name"))), fmt_str(dialled), fmt_str(year),
                       fmt_str(month), fmt_str(day), fmt_str(time));
  } else {
    body = str::format("Someone is calling the emergency number %s at %s/%s/%s %s.\n", fmt_str(dialled),
                       fmt_str(year), fmt_str(month), fmt_str(day), fmt_str(time));
  }
  body += location_lines(location, account_name);

  action_variables variables;
  const bool located = !locations.get(location, col_locations_name).empty();
  for (const location_field& f : location_fields)
    variables[str(f.variable)] = located ? locations.get(location, *f.column) : str();

  send_domain_notification_email(domain, subject, body, str());
  send_system_notification(domain, setting_email_emergency_call, subject, body, str());

  variables[str("epoch")] = str::str_unsigned(seconds);
  variables[str("emergencynumber")] = dialled;
  variables[str("domain")] = domain_name(domain);
  variables[str("extension")] = account_name;
  variables[str("parm1")] = users.get(user, col_users_param1);
  variables[str("parm2")] = users.get(user, col_users_param2);
  variables[str("parm3")] = users.get(user, col_users_param3);
  send_action_url(domain, users.get(user, col_users_acturl_emergency), variables);
  send_action_url(domain, domains.get(domain, col_domains_acturl_emergency), variables);

  if (!chosen.empty()) {
    log_call(domain, log_cat_app, 4,
             str::format("Calling emergency number %s from extension %s", fmt_str(dialled), fmt_str(caller)));
    if (chosen != dialled) {
      str scheme = from.get_uri().get_scheme();
      if (scheme.empty()) scheme = str("sip");
      name_addr shown(uri::uri_from_fields(scheme, chosen, domain_name(domain), str()));
      shown.set_display_name(chosen);
      post_dialog_cid_set(legs.get(leg, col_legs_id), shown.compose());
    }
    destination = chosen;
  }
  cobjs.set(cobj, col_cobjs_priority, str("911"), true, true);

  if (user != 0) {
    set_dnd(user, str("false"));
    set_account_setting(user, str("cfa"), str());
  }
  play_announcement(domain);
}
