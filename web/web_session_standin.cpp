#include "web/web_session_standin.h"

str web_session::get(const str& name) const {
  auto it = variables.find(name);
  return it == variables.end() ? str() : it->second;
}

void web_session::set(const str& name, const str& value) { variables[name] = value; }

bool is_system_admin_role(int32_t role) { return role == 0 || role == 1; }
