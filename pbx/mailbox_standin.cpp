#include "pbx/mailbox_standin.h"

#include "db/accounts/account_delete.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/user_accessors.h"

void (*mwi_update_observer)(int32_t account) = nullptr;

str recorded_name_file(int32_t account) {
  return str::format("recordings/name%d.wav", fmt_int(account));
}

str personal_greeting_file(int32_t account, const str& greeting) {
  return str::format("recordings/personal%d-%s.wav", fmt_int(account), fmt_str(greeting));
}

void delete_message(int32_t message) {
  if (!messages.row_exists(message)) return;
  int32_t account = messages.get(message, "user").to_int();
  int32_t domain = users.get(account, "domain").to_int();
  delete_media_file(domain, messages.get(message, "filename"));
  str mp3 = messages.get(message, "mp3");
  if (!mp3.empty()) delete_media_file(domain, mp3);
  messages.delete_row(message);
  update_mwi_state(account);
}

void update_mwi_state(int32_t account) {
  if (mwi_update_observer) mwi_update_observer(account);
}

void set_unconditional_diversion(int32_t cobj, int32_t account, const str& reason) {
  const str address = str::format("sip:%s@%s", fmt_str(user_name(account)),
                                  fmt_str(domain_name(user_domain(account))));
  cobjs.set(cobj, col_cobjs_diversion,
            str::format("<%s>;reason=\"%s\"", fmt_str(address), fmt_str(reason)), true, true);
}
