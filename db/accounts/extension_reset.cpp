#include "db/accounts/extension_reset.h"

#include <set>
#include <vector>

#include "db/accounts/account_actions.h"
#include "db/accounts/account_delete.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/schema/tables.h"
#include "pbx/call_hangup.h"
#include "pbx/mailbox_standin.h"
#include "pbx/presence_standin.h"
#include "pbx/user_macs.h"
#include "pbx/user_accessors.h"
#include "web/http_connection_standin.h"
#include "web/user_caches_standin.h"

namespace {

constexpr int websocket_protocol = 6;

struct kept_setting {
  const char* column;
  str value;
};

std::vector<kept_setting> read_settings(int32_t account,
                                        std::initializer_list<const char*> columns) {
  std::vector<kept_setting> kept;
  for (const char* column : columns) kept.push_back({column, get_account_setting(account, column)});
  return kept;
}

void delete_greetings(int32_t account, int32_t domain) {
  delete_media_file(domain, recorded_name_file(account));
  str greetings = get_account_setting(account, "personal_greetings");
  for (int32_t i = 0;; ++i) {
    str word = greetings.field(i, ' ');
    if (word.empty()) break;
    delete_media_file(domain, personal_greeting_file(account, word));
  }
}

void delete_messages(int32_t account, int32_t domain) {
  for (int32_t message : messages.select("user", str::str_int(account))) {
    delete_media_file(domain, messages.get(message, "filename"));
    str mp3 = messages.get(message, "mp3");
    if (!mp3.empty()) delete_media_file(domain, mp3);
    messages.delete_row(message);
  }
  // Subscribed phones would otherwise keep showing waiting messages.
  update_mwi_state(account);
}

void delete_address_book(int32_t account) {
  adrbook.delete_where("user", str::str_int(account));
  adrbook_cache_invalidate(account);
}

// Empties the settings row and writes the kept credentials back; name_use is
// written empty after euse, as the credential writes expect.
void reset_settings(int32_t account, const std::vector<kept_setting>& kept,
                    bool keep_credentials) {
  extensions.clear_row(users.get(account, "id").to_int());
  if (!keep_credentials) return;
  for (const kept_setting& setting : kept) {
    if (str(setting.column) == "max_regs") continue;
    set_account_setting(account, setting.column, setting.value);
  }
  set_account_setting(account, "name_use", str());
  for (const kept_setting& setting : kept) {
    if (str(setting.column) == "max_regs") set_account_setting(account, "max_regs", setting.value);
  }
}

void release_phones(int32_t account) {
  resultset mac_rows;
  get_user_macs(static_cast<uint32_t>(account), mac_rows);
  for (int32_t mac : mac_rows) {
    macs.set(mac, "buttons", str(), false, true);
    macs.set(mac, "templ", str(), true, true);
    set_user_buttons_json(str::str_int(mac), str(), false);
  }
}

}  // namespace

void disconnect_extension(int32_t account) {
  str a = str::str_int(account);
  // Every call of the extension ends, not only the one of its first leg: a
  // handed-over extension must not keep a former user's second call.
  std::set<int32_t> calls;
  for (int32_t leg : legs.select("ext", a)) {
    int32_t call = legs.get(leg, "ref").to_int();
    if (call != 0) calls.insert(call);
  }
  for (int32_t call : calls) hangup_call(call, 486, "Busy Here", false);
  fcmregs.delete_where("user", a);
  apptokens.delete_where("user", a);
  std::vector<uint32_t> sockets;
  for (const auto& [id, connection] : connection_table) {
    if (connection.protocol == websocket_protocol && connection_login_account(id) == account)
      sockets.push_back(id);
  }
  for (uint32_t id : sockets) remove_tcp_connection(id);
}

void reset_extension(int32_t account, const web_session& session, bool keep_credentials) {
  if (!is_extension(account)) return;
  std::vector<kept_setting> kept =
      read_settings(account, {"password", "web_pass", "mb_pin", "euse", "max_regs"});
  int32_t domain = user_domain(account);
  delete_greetings(account, domain);
  delete_messages(account, domain);
  str a = str::str_int(account);
  cdre.delete_rows(cdre.select("u", a));
  delete_address_book(account);
  disconnect_extension(account);
  reset_settings(account, kept, keep_credentials);
  extlog_add(account, session, "Reset extension");
}

void cleanup_extension(int32_t account, const web_session& session, bool keep_credentials) {
  if (!is_extension(account)) return;
  std::vector<kept_setting> kept =
      read_settings(account, {"password", "web_pass", "ldap_pass", "mb_pin", "euse"});
  int32_t domain = user_domain(account);
  delete_greetings(account, domain);
  delete_messages(account, domain);
  delete_address_book(account);
  disconnect_extension(account);
  release_phones(account);
  reset_settings(account, kept, keep_credentials);
  extlog_add(account, session, "Cleanup extension");
}

void clear_mailbox_messages(int32_t account) {
  for (int32_t message : messages.select("user", str::str_int(account))) delete_message(message);
  update_mwi_state(account);
}

void clear_mailbox(int32_t account) {
  delete_greetings(account, user_domain(account));
  clear_mailbox_messages(account);
}
