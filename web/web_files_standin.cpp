#include "web/web_files_standin.h"

#include "foundation/file_util.h"
#include "foundation/log.h"

str admin_dir("pbxwebai/");
str user_dir("pbxaui/");
str pnp_dir("pnp/");
str js_dir("js/");
str email_dir("email/");

namespace {

void set_web_dir(str& directory, const str& value) {
  directory = value;
  if (value.empty()) return;
  char last = static_cast<char>(value.at(value.length() - 1));
  if (last == '/' || last == '\\') return;
  directory.append_char(value.contains_char('\\') ? '\\' : '/');
}

}  // namespace

void set_admin_dir(const str& value) { set_web_dir(admin_dir, value); }
void set_user_dir(const str& value) { set_web_dir(user_dir, value); }
void set_pnp_dir(const str& value) { set_web_dir(pnp_dir, value); }
void set_js_dir(const str& value) { set_web_dir(js_dir, value); }
void set_email_dir(const str& value) { set_web_dir(email_dir, value); }

void load_dictionary(bool) {
  str content = read_file(str("tellmar.dat"), true);
  str magic = content.left(4);
  if (magic.equals_cstring("BWDT") || magic.equals_cstring("BWD2")) return;
  if (should_log(log_cat_webserver, 1))
    log_add_message_global(log_cat_webserver, 1, 0, str("Could not read dictionary"), empty_str);
}

str load_web_file(const str&, str& timestamp, int, int) {
  timestamp.clear();
  return str();
}

void load_dict_json() {}
