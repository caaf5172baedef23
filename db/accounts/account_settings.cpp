#include "db/accounts/account_settings.h"

#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/escape.h"
#include "pbx/call_lookup.h"

namespace {

const str column_pcap("pcap");
const str column_type("type");
const str column_id("id");

str language_or_default(const str& value, int setting) {
  if (!value.empty()) return value;
  str fallback = ctrl_read_registry(setting);
  return fallback.empty() ? str("en") : fallback;
}

// The packet-capture switch runs out by itself; the first read after the
// expiry turns it off for good, so the cell never shows a dead timer.
str read_timed_flag(int32_t sub_id) {
  str cell = extensions.get(sub_id, column_pcap);
  if (capture_setting_active(cell)) return str("true");
  if (!cell.empty()) extensions.set(sub_id, column_pcap, str(), true, true);
  return str();
}

}  // namespace

table* account_type_table(const str& type) {
  struct type_entry {
    const char* name;
    table* settings;
  };
  static const type_entry entries[] = {
      {"extensions", &extensions}, {"attendants", &attendants}, {"callingcards", &callingcards},
      {"hunts", &hunts},           {"hoots", &hoots},           {"srvflags", &srvflags},
      {"ivrnodes", &ivrnodes},     {"alerts", &alerts},         {"acds", &acds},
      {"conferences", &conferences}, {"orbits", &orbits},
  };
  if (type.empty()) return nullptr;
  for (const type_entry& entry : entries) {
    if (type.equals_cstring(entry.name)) return entry.settings;
  }
  return nullptr;
}

bool table_has_column(const table& t, const str& column) { return t.column_number(column) >= 0; }

str get_account_setting(int32_t account, const str& column) {
  str type = users.get(account, column_type);
  int32_t sub_id = users.get(account, column_id).to_int();
  if (type.equals_cstring("extensions") && table_has_column(extensions, column)) {
    if (column == column_pcap) return read_timed_flag(sub_id);
    // A column that users shares with extensions (dial_plan) lives in users,
    // where it is written; the extensions cell is only a leftover of older
    // data, read while users has no value.
    if (table_has_column(users, column)) {
      str value = users.get(account, column);
      if (!value.empty()) return value;
    }
    return extensions.get(sub_id, column);
  }
  table* settings = account_type_table(type);
  if (settings != nullptr && settings != &extensions && table_has_column(*settings, column)) {
    return settings->get(sub_id, column);
  }
  if (table_has_column(users, column)) return users.get(account, column);
  return str();
}

str get_domain_audio_language(int32_t domain) {
  return language_or_default(domains.get(domain, str("lang_audio")), reg_language_audio);
}

str get_domain_tone_language(int32_t domain) {
  return language_or_default(domains.get(domain, str("lang_tones")), reg_language_tones);
}

str get_account_audio_language(int32_t account, int32_t domain) {
  if (account != 0) {
    str language = get_account_setting(account, str("lang_audio"));
    if (!language.empty()) return language;
  }
  return get_domain_audio_language(domain);
}

str account_picture_url(const str& prefix, int32_t account) {
  static const str placeholder("{x-pre-http}");
  str picture = get_account_setting(account, str("picture"));
  int32_t at = picture.find(placeholder);
  if (at < 0) return picture;
  return picture.left(at) + prefix + picture.substr_from(at + placeholder.length());
}

str account_picture_html(const str& prefix, int32_t account) {
  str url = account_picture_url(prefix, account);
  if (url.empty()) return str();
  return str::format(
      "<img src=\"%s\" class=\"tiny\" onMouseOver=\"this.className='thumbnail'\" "
      "onMouseOut=\"this.className='tiny'\">",
      fmt_str(xml_escape(url)));
}
