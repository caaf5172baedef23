#include "pbx/presence_standin.h"

std::map<int32_t, std::map<str, bool>> feature_code_states;
std::map<int32_t, bool> dialog_states;
std::map<str, str> user_buttons;
std::vector<std::pair<int32_t, int32_t>> pickup_group_updates;

void set_user_buttons_json(const str& key, const str& json, bool) {
  if (json.empty())
    user_buttons.erase(key);
  else
    user_buttons[key] = json;
}

void update_pickup_groups(int32_t domain, int32_t account) {
  pickup_group_updates.emplace_back(domain, account);
}

void drop_dialog_state(int32_t account) { dialog_states.erase(account); }
