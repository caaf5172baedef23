#include "db/accounts/account_list.h"

#include <climits>

#include "db/accounts/passwords.h"
#include "db/resultset.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/clock.h"
#include "foundation/escape.h"
#include "foundation/text_buffer.h"
#include "foundation/time_text.h"
#include "pbx/account_state_standin.h"
#include "pbx/dial_number.h"
#include "pbx/user_accessors.h"

namespace {

const str col_domain("domain");
const str col_type("type");
const str col_disabled("disabled");
const str col_visible("visible");
const str col_ani("ani");
const str col_user("user");
const str col_name("name");
const str col_id("id");
const str col_department("department");
const str col_building("building");
const str col_default_dialplan("default_dialplan");
const str col_tuser("tuser");
const str col_event("event");
const str col_pnp_open("pnp_open");
const str col_euse("euse");
const str col_password("password");
const str col_web_pass("web_pass");
const str col_mb_pin("mb_pin");
const str word_extensions("extensions");
const str word_srvflags("srvflags");
const str word_hotel("hotel");

void put_string(text_buffer& out, const char* member, const str& value) {
  out.push(',');
  out.push('"');
  out.append_cstring(member);
  out.append("\":\"", 3);
  json_escape_append(value, out);
  out.push('"');
}

void put_number(text_buffer& out, const char* member, int64_t value) {
  out.push(',');
  out.push('"');
  out.append_cstring(member);
  out.append("\":", 2);
  out.append_decimal(static_cast<uint64_t>(value < 0 ? -value : value), value < 0);
}

void put_bool(text_buffer& out, const char* member, bool value) {
  out.push(',');
  out.push('"');
  out.append_cstring(member);
  out.append("\":", 2);
  out.append_cstring(value ? "true" : "false");
}

void put_extension_cell(text_buffer& out, const char* member, int32_t ext, const char* column) {
  put_string(out, member, extensions.get(ext, str(column)));
}

// Whole seconds, rounded half up, until the plug-and-play window closes; 0
// when it is closed or the cell holds no time.
int32_t pnp_seconds_left(const str& cell, uint64_t now) {
  if (cell.empty()) return 0;
  const uint64_t closes = time_from_hex(cell);
  if (closes <= now) return 0;
  // Rounded half up without the signed overflow that a damaged cell (a time
  // centuries ahead) would cause in the usual helper.
  const uint64_t ahead = closes - now;
  const uint64_t seconds = ahead / 1000000000 + (ahead % 1000000000 >= 500000000 ? 1 : 0);
  return seconds > INT32_MAX ? INT32_MAX : static_cast<int32_t>(seconds);
}

void put_extension_members(text_buffer& out, int32_t account, const str& account_text,
                           uint64_t now, int32_t default_plan) {
  const int32_t ext = users.get(account, col_id).to_int();
  put_number(out, "pnp", pnp_seconds_left(extensions.get(ext, col_pnp_open), now));
  put_extension_cell(out, "position", ext, "position");
  put_string(out, "department", users.get(account, col_department));
  put_string(out, "building", users.get(account, col_building));
  const str euse = extensions.get(ext, col_euse);
  put_string(out, "euse", euse);
  if (euse == word_hotel) {
    put_extension_cell(out, "checkedin", ext, "checked_in");
    put_extension_cell(out, "accesslevel", ext, "access_level");
  }
  const int32_t plan = get_dial_plan_for_user(account);
  if (plan != 0 && plan != default_plan) {
    put_string(out, "dialplan", dial_plan.get(plan, col_name));
  }
  put_number(out, "regs", registrations.count2(col_tuser, account_text, col_event, empty_str));
  put_extension_cell(out, "cell", ext, "cell_dis");
  put_extension_cell(out, "callin", ext, "cell_in");
  put_extension_cell(out, "email", ext, "email_address");
  put_bool(out, "dnd", extension_dnd_active(account, 0));
  put_extension_cell(out, "cfa", ext, "cfa");
  put_extension_cell(out, "last", ext, "lastcall");
  put_extension_cell(out, "vm", ext, "vm_indicator");
  if (!check_password_strength(extensions.get(ext, col_password))) {
    put_bool(out, "secure_sip_pass", false);
  }
  if (!check_password_strength(extensions.get(ext, col_web_pass))) {
    put_bool(out, "secure_web_pass", false);
  }
  const str pin = extensions.get(ext, col_mb_pin);
  if (!pin.empty() && !check_pin_strength(pin)) put_bool(out, "secure_pin", false);
}

}  // namespace

str domain_list_json(int32_t domain_id, const str& type_filter) {
  text_buffer out;
  out.append_cstring("{\"action\":\"domain-list\",\"accounts\":[");
  const resultset ids = users.select(col_domain, str::str_int(domain_id));
  const uint64_t now = now_ns();
  const int32_t default_plan = domains.get(domain_id, col_default_dialplan).to_int();
  const bool with_extension = type_filter == word_extensions;
  const bool with_flag = type_filter == word_srvflags;
  bool first = true;
  for (const int32_t account : ids) {
    const str type = users.get(account, col_type);
    if (!type_filter.empty() && type != type_filter) continue;
    const str account_text = str::str_int(account);
    if (!first) out.append(",\r\n", 3);
    first = false;
    out.append_cstring("{\"id\":");
    out.append_decimal(static_cast<uint64_t>(account));
    put_string(out, "account", user_name(account));
    out.append_cstring(",\"alias\":[");
    const resultset aliases = user_alias.select(col_user, account_text);
    bool first_alias = true;
    for (const int32_t alias : aliases) {
      if (!first_alias) out.push(',');
      first_alias = false;
      out.push('"');
      json_escape_append(user_alias.get(alias, col_name), out);
      out.push('"');
    }
    out.push(']');
    put_string(out, "ani", users.get(account, col_ani));
    put_string(out, "type", type);
    put_string(out, "disabled", users.get(account, col_disabled));
    put_string(out, "visible", users.get(account, col_visible));
    put_string(out, "name", user_display_name(account));
    if (with_extension) {
      put_extension_members(out, account, account_text, now, default_plan);
    } else if (with_flag) {
      put_string(out, "state", service_flag_active(account));
    }
    out.push('}');
  }
  out.append_cstring("],\"change\":\"");
  json_escape_append(ctrl_read_registry(reg_ac_dom_admin), out);
  out.append_cstring("\"}");
  return out.to_str();
}
