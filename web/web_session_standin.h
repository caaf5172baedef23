// The state of one logged-in web session as the account pages use it: the
// caller's role and the page variables that the templates read.
//
// Stand-in until the web interface exists: a session is a plain value that
// its creator owns; nothing here keeps sessions or expires them. Control
// side only (ctrl_run_mutex held), like the form handlers that fill it.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

struct web_session {
  // Roles 0 and 1 are system administrators; a new session has no role.
  int32_t role = -1;
  std::map<str, str> variables;

  // The empty str for a variable that was never set.
  str get(const str& name) const;
  void set(const str& name, const str& value);
};

bool is_system_admin_role(int32_t role);
