#include "pbx/trunks/trunk_record.h"

#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "foundation/str_util.h"
#include "pbx/user_accessors.h"
#include "web/web_session_standin.h"

namespace {

// The form keys written into columns of the same name, in the order they
// are written; the three header templates get a default.
const char* const form_columns[] = {
    "type", "reg_pass", "dir", "dis", "reg_global", "reg_display", "code", "regular_ani_rules",
    "emergency_ani_rules", "reg_account", "reg_registrar", "wrtc_dest_name", "wrtc_dest_number", "reg_keep",
    "reg_user", "icid", "require", "other_headers", "outbound_proxy", "remote_party", "dial_extension", "prefix",
    "trusted", "redirect", "rfcrtp", "behind_nat", "rtcpxr", "analog", "rtp_begin", "rtp_end", "sip_port",
    "prack", "sdpreq", "ice", "send_email", "use_uuid", "pidflo", "reregister_dns", "use_history", "use_epid",
    "ring180", "t38_enabled", "earlymedia", "failover", "hru", "hf", "ht", "hpai", "hppi", "hrpi", "hpr", "hcv",
    "bcp", "glob", "country_code", "area_code", "request_timeout", "codecs", "codec_lock", "codec_count",
    "pcap", "spam", "stir", "dtmf_mode", "expires", "fraction", "minimum", "from_user", "from_source", "tel",
    "dtmf", "use_sdes", "aadr", "interoffice", "dialplan", "cid_update", "ignore_18x_sdp", "user_defined_hdr",
    "hd", "cobusy", "codest",
};

// Form keys whose column has another name.
const char* column_of_key(const char* key) {
  static const struct {
    const char* key;
    const char* column;
  } renamed[] = {
      {"reg_global", "global"},
      {"regular_ani_rules", "ani_regular"},
      {"emergency_ani_rules", "ani_emergency"},
  };
  for (const auto& r : renamed)
    if (str(r.key).equals_cstring(key)) return r.column;
  return key;
}

const char* default_of_key(const char* key) {
  const str k(key);
  if (k.equals_cstring("hru") || k.equals_cstring("ht")) return "{request-uri}";
  if (k.equals_cstring("hf")) return "{trunk}";
  return "";
}

void log_trunk(int level, int32_t domain_id, const str& text) {
  if (should_log(log_cat_trunk, level)) log_add_message_global(log_cat_trunk, level, domain_id, text, empty_str);
  if (domain_id > 0 && should_log_domain(log_cat_trunk, level, domain_id))
    log_add_message_domain(log_cat_trunk, level, domain_id, text, empty_str);
}

str form_value(const std::map<str, str>& form, const char* key) {
  auto it = form.find(str(key));
  return it == form.end() ? str() : it->second;
}

}  // namespace

bool is_allowed_trunk_name(const str& name) {
  if (name.empty()) return false;
  for (int32_t i = 0; i < name.length(); ++i)
    if (!is_name_char(static_cast<unsigned char>(name.at(i)))) return false;
  return true;
}

int32_t create_trunk_row(std::map<str, str>& form, const str& name, int32_t domain_id) {
  const int32_t id = trunks.create_row(false);
  if (id <= 0) return 0;
  ensure_default_dial_plan(domain_id, id);
  log_trunk(7, domain_id,
            str::format("Adding new trunk %s (id=%d, type=%s) in domain %s", fmt_str(name), fmt_int(id),
                        fmt_str(form_value(form, "type")), fmt_str(domain_name(domain_id))));
  form[str("trunk")] = str::str_int(id);
  trunks.set(id, col_trunks_uuid, new_uuid_urn(), false, true);
  trunks.set(id, col_trunks_domain, str::str_int(domain_id), false, true);
  trunks.set(id, col_trunks_line, new_trunk_line(), false, true);
  return id;
}

void set_trunk_form_value(int32_t trunk_id, const str& column, const std::map<str, str>& form,
                          const str& key, const str& default_value) {
  auto it = form.find(key);
  if (it != form.end())
    trunks.set(trunk_id, column, it->second, false, true);
  else if (!default_value.empty())
    trunks.set(trunk_id, column, default_value, false, true);
}

void save_trunk(web_session& session, std::map<str, str>& form) {
  session.variables.erase(str("dom_exists"));
  session.variables.erase(str("dom_name"));
  const str name = form_value(form, "name").trim_set(str(" \t\r\n"));
  if (!is_allowed_trunk_name(name)) {
    session.set(str("dom_name"), str("true"));
    session.set(str("tname"), name);
    return;
  }
  const str given = form_value(form, "trunk");
  const str domain_text = session.get(str("domain"));
  const int32_t domain_id = domain_text.to_int();
  const int32_t same_name = trunks.find2(col_trunks_domain, domain_text, col_trunks_name, name);
  if (same_name > 0 && (given.empty() || given.to_int() != same_name)) {
    session.set(str("dom_exists"), str("true"));
    session.set(str("name"), name);
    log_trunk(7, domain_id,
              str::format("Trunk %s in domain %s already exists", fmt_str(name), fmt_str(domain_name(domain_id))));
    return;
  }
  int32_t id = 0;
  if (given.empty()) {
    id = create_trunk_row(form, name, domain_id);
  } else {
    id = given.to_int();
    if (id <= 0 || !trunks.row_exists(id) || trunks.get(id, col_trunks_domain) != domain_text) return;
  }
  if (id == 0) return;
  trunks.set(id, col_trunks_name, name, false, true);
  for (const char* key : form_columns)
    set_trunk_form_value(id, str(column_of_key(key)), form, str(key), str(default_of_key(key)));
  trunks.save_row(id, true);
  session.variables.erase(str("name"));
}

void ensure_default_dial_plan(int32_t domain_id, int32_t trunk_id) {
  const str domain_text = str::str_int(domain_id);
  if (dial_plan.find(col_dial_plan_domain, domain_text) > 0) return;
  const int32_t current = domains.get(domain_id, col_domains_default_dialplan).to_int();
  if (current > 0 && dial_plan.row_exists(current)) return;
  const int32_t plan = dial_plan.create_row(false);
  dial_plan.set(plan, col_dial_plan_domain, domain_text, false, true);
  dial_plan.set(plan, col_dial_plan_name, str("Default"), true, true);
  domains.set(domain_id, col_domains_default_dialplan, str::str_int(plan), true, true);
  const int32_t entry = dial_plan_entry.create_row(false);
  dial_plan_entry.set(entry, col_dial_plan_entry_id, str::str_int(plan), false, true);
  dial_plan_entry.set(entry, col_dial_plan_entry_preference, str("100"), false, true);
  dial_plan_entry.set(entry, col_dial_plan_entry_trunk, str::str_int(trunk_id), false, true);
  dial_plan_entry.set(entry, col_dial_plan_entry_pattern, str("*"), true, true);
}

str random_hex16(uint32_t mask, uint32_t bits) {
  const uint32_t value = (random_range(0, 0x10000) & mask) | bits;
  const char bytes[2] = {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
  return hex_encode(str(bytes, 2), false);
}

str new_uuid_urn() {
  str out("urn:uuid:");
  out += random_hex16(0xFFFF, 0);
  out += random_hex16(0xFFFF, 0);
  out += "-";
  out += random_hex16(0xFFFF, 0);
  out += "-";
  out += random_hex16(0x0FFF, 0x4000);
  out += "-";
  out += random_hex16(0x3FFF, 0x8000);
  out += "-";
  for (int i = 0; i < 3; ++i) out += random_hex16(0xFFFF, 0);
  return out;
}

str new_trunk_line() { return random_id(16); }
