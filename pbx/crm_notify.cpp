// CRM call notification and the call events of a closed call phase.
#include "pbx/crm_notify.h"

#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/name_addr.h"
#include "integrations/crm_standin.h"
#include "scripting/call_events_standin.h"
#include "web/http_connection_standin.h"
#include "web/websocket_send_standin.h"

str name_addr_number(const str& text) {
  name_addr address(text);
  return address.get_uri().user_or_number();
}

namespace {

void send_crm_frames(const str& domain, const str& account, const str& direction, const str& number) {
  int32_t user = account.to_int();
  if (user <= 0 || users.get(user, col_users_domain) != domain) return;
  str frame = str::format("{ \"action\": \"crmcall\", \"direction\":%j, \"number\":%j }", fmt_str(direction),
                          fmt_str(number));
  for (auto& [id, connection] : connection_table)
    if (connection.protocol == websocket_protocol && connection.user_id == user) websocket_send_text(connection, frame);
}

}  // namespace

void notify_crm_call(int32_t, const str& domain, const str& account, bool outbound, const str& from, const str& to,
                     const str& duration, const str& cmc, bool flag, const str& kind) {
  str caller = name_addr_number(from);
  str callee = name_addr_number(to);
  if (account.empty()) return;
  str direction(outbound ? "Outbound" : "Inbound");
  const str& other = outbound ? callee : caller;
  if (kind.equals_cstring("dr") && duration.equals_cstring("0")) send_crm_frames(domain, account, direction, other);
  int32_t user = account.to_int();
  if (is_extension(user) && !get_account_setting(user, col_extensions_crm_address).empty())
    crm_log_call(account, other, domain, direction, duration, cmc, flag);
}

void crm_log_call(const str& account, const str& number, const str& domain, const str& direction,
                  const str& duration, const str& cmc, bool flag) {
  if (account.empty()) return;
  int32_t user = account.to_int();
  str username = get_account_setting(user, col_extensions_crm_username);
  str password = get_account_setting(user, col_extensions_crm_password);
  str address = get_account_setting(user, col_extensions_crm_address);
  str type = get_account_setting(user, col_extensions_crm_type);
  if (username.empty() || password.empty() || address.empty()) return;
  str key = str::format("%s:%s", fmt_str(domain), fmt_str(account));
  std::shared_ptr<crm_session> session = crm_find_session(key);
  if (!session) {
    session = std::make_shared<crm_session>();
    session->key = key;
  }
  crm_log_call_record(session, domain, account, number, str(), direction, duration, cmc, flag, username, password,
                      address, type);
}

void notify_call_event(int32_t cobj, const str& domain, const str& from, const str& to, const str& kind,
                       const str& account, const str& duration, const str& cmc, bool flag, const str& stage) {
  str caller = name_addr_number(from);
  int32_t alias = caller.empty() ? 0 : user_alias.find2(col_user_alias_domain, domain, col_user_alias_name, caller);
  bool duration_set = duration.to_int() != 0;
  bool extcall = kind.equals_cstring("extcall");
  if (!extcall && alias == 0) {
    if (!stage.empty() || !duration_set) return;
    notify_crm_call(cobj, domain, account, false, from, to, duration, cmc, flag, stage);
    if (!kind.equals_cstring("mailbox") && !cobjs.get(cobj, col_cobjs_tr).equals_cstring("missed"))
      emit_call_event(str("call-hungup"), cobj, 0, account.to_int());
  } else if (extcall && alias != 0) {
    str user = user_alias.get(alias, col_user_alias_user);
    bool closed = stage.empty() && duration_set;
    if (closed || stage.equals_cstring("dr"))
      notify_crm_call(cobj, domain, user, true, from, to, duration, cmc, flag, stage);
    if (closed) emit_call_event(str("call-dialed"), cobj, 0, user.to_int());
  }
}
