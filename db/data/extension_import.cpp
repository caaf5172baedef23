#include "db/data/extension_import.h"

#include <set>

#include "db/accounts/account_settings.h"
#include "db/data/domain_import.h"
#include "db/data/domain_rows.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/file_util.h"
#include "foundation/log.h"
#include "foundation/str_util.h"
#include "mail/account_email_standin.h"
#include "pbx/mailbox_list_standin.h"
#include "pbx/mailbox_standin.h"
#include "pbx/user_macs.h"

namespace {

using row_map = std::map<str, str>;

const str k_user("user");
const str k_domain("domain");

// The bytes of the archive entry a value names; empty when it names none
// (logged) or an empty one.
str entry_bytes(const std::map<str, str>& files, const str& number, const char* what) {
  if (number.empty()) return str();
  auto entry = files.find(number);
  if (entry != files.end()) return entry->second;
  if (should_log(log_cat_general, 3))
    log_add_message_global(log_cat_general, 3, 0,
                           str::format("Domain import: archive entry %s of %s not found",
                                       fmt_str(number), fmt_cstring(what)),
                           empty_str);
  return str();
}

void restore_recorded_name(int32_t account, row_map& row, const std::map<str, str>& files) {
  static const str name_use("name_use");
  str bytes = entry_bytes(files, row_value(row, name_use), "a recorded name");
  if (bytes.empty()) return;
  write_file(bytes, recorded_name_file(account));
  row[name_use] = true_str;
}

// The greetings get the names 1, 2, 3 ... by their place in the list; a
// greeting whose entry is missing leaves a gap.
void restore_greetings(int32_t account, row_map& row, const std::map<str, str>& files) {
  static const str personal_greetings("personal_greetings");
  str numbers = row_value(row, personal_greetings);
  str restored;
  for (int32_t i = 0;; ++i) {
    str number = numbers.field(i, ' ');
    if (number.empty()) break;
    str bytes = entry_bytes(files, number, "a personal greeting");
    if (bytes.empty()) continue;
    str greeting = str::str_int(i + 1);
    write_file(bytes, personal_greeting_file(account, greeting));
    if (!restored.empty()) restored.append_char(' ');
    restored += greeting;
  }
  row[personal_greetings] = restored;
}

void restore_picture(int32_t account, row_map& row, const std::map<str, str>& files) {
  static const str picture("picture");
  str old = row_value(row, picture);
  if (old.empty()) return;
  str file = str::format("extensions%d.bmp", fmt_int(account));
  row[picture] = "http://{x-pre-http}/images/" + file;
  // Only an entry number can name a picture in the archive; a URL or any
  // other value is not looked up.
  str bytes = old.is_number() ? entry_bytes(files, old, "a picture") : str();
  if (!bytes.empty()) write_file(bytes, "recordings/" + file);
}

void import_messages(const str& account_text, const std::vector<str>& contents,
                     const std::map<str, str>& files) {
  static const str filename("filename"), mp3("mp3");
  row_map row;
  for (const str& content : contents) {
    read_row_element(content, row);
    int32_t id = messages.create_row(false);
    restore_row_file(filename, row, files, str::format("recordings/msg%d.wav", fmt_int(id)));
    restore_row_file(mp3, row, files, str::format("recordings/msg%d.mp3", fmt_int(id)));
    row[k_user] = account_text;
    messages.set_row_map(id, row, true);
    messages.save_row(id, true);
  }
}

void update_vm_indicator(int32_t account) {
  static const str vm_indicator("vm_indicator");
  str list;
  int32_t fresh = 0, old = 0, fresh_urgent = 0, old_urgent = 0, fresh_private = 0, old_private = 0;
  mailbox_message_list(list, account, fresh, old, fresh_urgent, old_urgent, fresh_private,
                       old_private);
  set_account_setting(account, vm_indicator,
                      str::format("%d/%d (%d/%d)", fmt_int(fresh), fmt_int(old),
                                  fmt_int(fresh_urgent), fmt_int(old_urgent)));
}

// The phones of the extension: a new address gets a row of its own with a
// fresh provisioning password; an address of the same domain gets the
// account added; an address of another domain stays that domain's.
void import_macs(int32_t domain_id, const str& account_text, const str& mac_text) {
  static const str adr("adr"), pass("pass");
  for (const str& word : split_to_vector_str(mac_text, blank)) {
    if (word.length() != 12) continue;
    int32_t id = macs.find(adr, word);
    if (!id) {
      id = macs.create_row(false);
      macs.set(id, adr, word, false, true);
      macs.set(id, pass, random_id(16), false, true);
      macs.set(id, k_user, account_text, false, true);
      macs.set(id, k_domain, str::str_int(domain_id), true, true);
      set_user_macs(id, str(), account_text);
    } else if (macs.get(id, k_domain).to_int() == domain_id) {
      str old_users = macs.get(id, k_user);
      std::set<str> accounts = split_to_set(old_users, ' ');
      accounts.insert(account_text);
      str new_users = join_set(accounts, ' ');
      macs.set(id, k_user, new_users, true, true);
      set_user_macs(id, old_users, new_users);
    }
  }
}

// Address-book entries and web pages of the extension belong to it and its
// domain, whatever the document says.
void import_owned_rows(table& rows, int32_t domain_id, const str& account_text,
                       const std::vector<str>& contents) {
  row_map row;
  for (const str& content : contents) {
    read_row_element(content, row);
    int32_t id = rows.create_row(false);
    row[k_user] = account_text;
    row[k_domain] = str::str_int(domain_id);
    rows.set_row_map(id, row, true);
    rows.save_row(id, true);
  }
}

}  // namespace

void import_extension(int32_t domain_id, int32_t account_id, int32_t extension_row,
                      std::map<str, str>& row, const std::vector<str>& messages_list,
                      const std::vector<str>& adrbook_list, const std::vector<str>& webpages_list,
                      const std::map<str, str>& files) {
  static const str mac("mac"), pnp_open("pnp_open"), email_address("email_address");
  const str account_text = str::str_int(account_id);

  restore_recorded_name(account_id, row, files);
  restore_greetings(account_id, row, files);
  restore_picture(account_id, row, files);
  str mac_text = row_value(row, mac);
  row.erase(mac);
  row.erase(pnp_open);

  extensions.set_row_map(extension_row, row, true);
  extensions.save_row(extension_row, true);

  str email = row_value(row, email_address);
  if (!email.empty()) register_account_email_addresses(account_id, email);

  import_messages(account_text, messages_list, files);
  update_vm_indicator(account_id);
  for (const str* setting :
       {&col_extensions_cell_dis, &col_extensions_cell_in, &col_extensions_wakeup})
    set_account_setting(account_id, *setting, extensions.get(extension_row, *setting));

  if (!mac_text.empty()) import_macs(domain_id, account_text, mac_text);
  import_owned_rows(adrbook, domain_id, account_text, adrbook_list);
  import_owned_rows(webpages, domain_id, account_text, webpages_list);
}
