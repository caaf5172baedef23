#include "pbx/presence_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"

std::map<int32_t, std::map<str, bool>> feature_code_states;
std::map<int32_t, bool> dialog_states;
std::map<str, str> user_buttons;
void (*pickup_group_update_observer)(int32_t domain, int32_t account) = nullptr;
std::map<int32_t, int32_t> user_button_templates;
std::map<int32_t, str> button_lists;

void set_user_buttons_json(const str& key, const str& json, bool) {
  if (json.empty())
    user_buttons.erase(key);
  else
    user_buttons[key] = json;
}

void set_user_buttons_json(int32_t mac_row, const str& json, int32_t template_id) {
  set_user_buttons_json(str::str_int(mac_row), json, false);
  if (json.empty())
    user_button_templates.erase(mac_row);
  else
    user_button_templates[mac_row] = template_id;
}

void set_button_list_json(int32_t template_row, const str& json) {
  if (json.empty())
    button_lists.erase(template_row);
  else
    button_lists[template_row] = json;
}

void update_pickup_groups(int32_t domain, int32_t account) {
  if (pickup_group_update_observer) pickup_group_update_observer(domain, account);
}

void drop_dialog_state(int32_t account) { dialog_states.erase(account); }

void (*dialog_state_dirty_observer)(int32_t account) = nullptr;
void (*call_state_publish_observer)(int32_t domain) = nullptr;

void mark_dialog_state_dirty(int32_t account) {
  if (dialog_state_dirty_observer) dialog_state_dirty_observer(account);
}

void publish_call_state(int32_t domain) {
  if (call_state_publish_observer) call_state_publish_observer(domain);
}

void cobj_assign_user(int32_t cobj, int32_t user, const str& kind, int32_t alias) {
  const int32_t old_owner = cobjs.get(cobj, col_cobjs_iu).to_int();
  cobjs.set(cobj, col_cobjs_iu, user != 0 ? str::str_int(user) : str(), false, false);
  cobjs.set(cobj, col_cobjs_il, alias != 0 ? str::str_int(alias) : str(), false, false);
  if (kind.equals_cstring("mailbox")) cobjs.set(cobj, col_cobjs_ia, str(), false, false);
  cobjs.set(cobj, col_cobjs_type, kind, true, true);
  if (old_owner == user) return;
  if (old_owner != 0) mark_dialog_state_dirty(old_owner);
  if (user != 0) mark_dialog_state_dirty(user);
}
