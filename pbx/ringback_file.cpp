#include "pbx/ringback_file.h"

#include <sys/stat.h>

#include <string>

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/text_constants.h"
#include "pbx/user_accessors.h"

namespace {

// Optional blanks, an optional "-", at least one digit, optional blanks.
bool is_integer_cell(const str& cell) {
  int32_t i = 0;
  const int32_t n = cell.length();
  while (i < n && cell.at(i) == ' ') ++i;
  if (i < n && cell.at(i) == '-') ++i;
  const int32_t digits = i;
  while (i < n && cell.at(i) >= '0' && cell.at(i) <= '9') ++i;
  if (i == digits) return false;
  while (i < n && cell.at(i) == ' ') ++i;
  return i == n;
}

bool non_empty_file(const str& name) {
  if (name.empty()) return false;
  const std::string path(name.data(), static_cast<size_t>(name.length()));
  if (path.find('\0') != std::string::npos) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// The file the cell names when it is there to play; empty otherwise.
str accepted(const str& cell) {
  if (cell.empty()) return str();
  const str file = is_integer_cell(cell) ? audiofiles.get(cell.to_int(), col_audiofiles_name) : cell;
  return non_empty_file(file) ? file : str();
}

}  // namespace

str get_ringback_file(int32_t account) {
  const int32_t domain = user_domain(account);
  const bool in_call = legs.find2(col_legs_ext, str::str_int(account), col_legs_state, state_connected) > 0;
  if (in_call) {
    str file = accepted(users.get(account, col_users_rb));
    if (file.empty()) file = accepted(domains.get(domain, col_domains_rbb));
    if (!file.empty()) return file;
  }
  str file = accepted(users.get(account, col_users_rf));
  if (file.empty()) file = accepted(domains.get(domain, col_domains_rb));
  return file.empty() ? str("$t/ringback.wav") : file;
}
