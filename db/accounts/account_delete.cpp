#include "db/accounts/account_delete.h"

#include <set>

#include "bus/post_media.h"
#include "db/accounts/account_actions.h"
#include "db/accounts/account_macs.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/accounts/registrations.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "mail/email_index_standin.h"
#include "pbx/conference_schedule_standin.h"
#include "pbx/mailbox_standin.h"
#include "pbx/presence_standin.h"
#include "pbx/user_accessors.h"
#include "provisioning/provisioning_history_standin.h"
#include "scripting/account_scripts_standin.h"
#include "web/user_caches_standin.h"

namespace {

bool is_media_directory(const str& part) {
  return part == "recordings" || part == "pcap" ||
         (part.length() > 6 && part.left(6) == "audio_");
}

bool is_clean_part(const str& part) {
  if (part.empty() || part == "." || part == "..") return false;
  for (int32_t i = 0; i < part.length(); ++i) {
    unsigned char c = part.at(i);
    if (c < 32 || c == 127 || c == '\\') return false;
  }
  return true;
}

}  // namespace

bool is_media_file_name(const str& name) {
  if (name.empty() || name.at(0) == '/') return false;
  int32_t parts = 0;
  int32_t from = 0;
  while (from <= name.length()) {
    int32_t slash_at = name.substr_from(from).find_char('/');
    int32_t to = slash_at < 0 ? name.length() : from + slash_at;
    str part = name.substr(from, to - from);
    if (!is_clean_part(part)) return false;
    if (parts == 0 && !is_media_directory(part)) return false;
    ++parts;
    from = to + 1;
  }
  return parts >= 2;
}

bool delete_media_file(int32_t domain, const str& name) {
  if (name.empty()) return false;
  if (!is_media_file_name(name)) {
    if (should_log(log_cat_general, 1))
      log_add_message_global(log_cat_general, 1, domain,
                             str::format("Refusing to delete file %s outside the media "
                                         "directories",
                                         fmt_str(name)),
                             empty_str);
    return false;
  }
  post_delete_file(domain, name, false);
  return true;
}

void delete_group(int32_t group) {
  str g = str::str_int(group);
  group_permissions.delete_where("ref", g);
  group_members.delete_where("ref", g);
  groups.delete_row(group);
}

namespace {

void delete_disk_rows(disk_table& t, const str& column, const str& value) {
  t.delete_rows(t.select(column, value));
}

void delete_extension_data(int32_t account, int32_t domain, const str& a) {
  update_account_macs(account, domain, std::set<str>());
  unregister_account_email_addresses(account, get_account_setting(account, "email_address"));
  delete_media_file(domain, recorded_name_file(account));
  str greetings = get_account_setting(account, "personal_greetings");
  while (!greetings.empty()) {
    str word = greetings.field(0, ' ');
    greetings = greetings.field_rest(1, ' ');
    if (!word.empty()) delete_media_file(domain, personal_greeting_file(account, word));
  }
  for (int32_t history : chist.select("u", a)) {
    delete_disk_rows(chat, "r", str::str_int(history));
    chist.delete_row(history);
  }
}

void delete_file_cells(int32_t domain, table& t, int32_t row,
                       std::initializer_list<const char*> columns) {
  for (const char* column : columns) delete_media_file(domain, t.get(row, column));
}

void delete_type_data(int32_t account, int32_t domain, const str& a) {
  str type = users.get(account, "type");
  int32_t row = users.get(account, "id").to_int();
  if (type == "extensions") {
    delete_extension_data(account, domain, a);
    extensions.delete_row(row);
  } else if (type == "attendants") {
    delete_file_cells(domain, attendants, row, {"wavfile", "wf1", "wf2", "wf3", "wf4", "wf5"});
    attendants.delete_row(row);
  } else if (type == "hoots") {
    if (hoots.get(row, "record") == "static") delete_file_cells(domain, hoots, row, {"wavfile"});
    hoots.delete_row(row);
  } else if (type == "ivrnodes") {
    delete_file_cells(domain, ivrnodes, row, {"wavfile"});
    ivrnodes.delete_row(row);
  } else if (type == "acds") {
    delete_file_cells(domain, acds, row,
                      {"wavfile0", "wavfile1", "wavfile2", "wavfile3", "wavfile4", "wavfile5",
                       "wavfile6", "wavfile7", "wavfile8", "wavfile9"});
    acds.delete_row(row);
  } else if (type == "conferences") {
    for (int32_t schedule : schedules.select("id", a)) delete_scheduled_conference(schedule);
    conferences.delete_row(row);
  } else if (type == "colines" || type == "callingcards" || type == "hunts" ||
             type == "srvflags" || type == "alerts" || type == "orbits") {
    find_table(type).delete_row(row);
  }
}

void delete_messages_of(int32_t domain, const str& a) {
  for (int32_t message : messages.select("user", a)) {
    delete_media_file(domain, messages.get(message, "filename"));
    str mp3 = messages.get(message, "mp3");
    if (!mp3.empty()) delete_media_file(domain, mp3);
    messages.delete_row(message);
  }
}

}  // namespace

void delete_account(int32_t account) {
  int32_t domain = user_domain(account);
  str a = str::str_int(account);
  bool extension = is_extension(account);
  delete_registrations_by("tuser", a);
  delete_registrations_by("fuser", a);
  delete_disk_rows(login, "e", a);
  adrbook.delete_where("user", a);
  if (extension) adrbook_cache_invalidate(account);
  webpages.delete_where("user", a);
  revoke_user_location(domain, account);
  delete_disk_rows(extlog, "u", a);
  images.delete_where("user", a);
  apptokens.delete_where("user", a);
  for (int32_t group : groups.select("owner", a)) delete_group(group);
  group_members.delete_rows(group_members.select("user", a));
  group_access.delete_rows(group_access.select("user", a));
  delete_type_data(account, domain, a);
  delete_messages_of(domain, a);
  auto history = provisioning_history.find(domain);
  if (history != provisioning_history.end()) history->second.erase(account);
  fcmregs.delete_where("user", a);
  users.delete_row(account);
  user_alias.delete_where("user", a);
  feature_code_states.erase(account);
  update_pickup_groups(domain, account);
  log_account_line(log_cat_config, 1, domain,
                   str::format("Deleted user with id %d", fmt_int(account)));
  drop_dialog_state(account);
}
