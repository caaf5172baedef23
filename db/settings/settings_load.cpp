// The settings load and the first-start path.
#include "db/settings/settings_load.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "crypto/digest.h"
#include "db/record_hooks.h"
#include "db/row_file.h"
#include "db/schema/catalogue.h"
#include "db/settings/audio_languages.h"
#include "db/settings/registry.h"
#include "db/settings/settings_file.h"
#include "foundation/encoding.h"
#include "foundation/file_util.h"
#include "foundation/log.h"
#include "foundation/str_util.h"
#include "foundation/xml.h"

str retired_record_start;
str retired_record_end;
str retired_mailbox_call;
bool retired_recording_migration = false;

const char admin_password_file[] = "admin-password.txt";

namespace {

// Message to the person starting the program: the log may not be open yet.
void tell_operator(const str& line) {
  str text = line + str("\n");
  size_t n = static_cast<size_t>(text.length());
  if (fwrite(text.data(), 1, n, stderr) != n) return;
  fflush(stderr);
}

bool file_system_works() {
  const str probe_name("tellmar-test.txt");
  str probe = random_id(10);
  write_file(probe, probe_name);
  str back = read_file(probe_name, true);
  remove_file(probe_name, true);
  return back == probe;
}

// Whether the working directory holds a directory of any table, even an
// empty one: it belongs to an installation whose settings file is gone, and
// new key material would leave its encrypted cells unreadable.
bool holds_tables() {
  for (const schema_table& t : schema_catalogue)
    if (is_directory(*t.name)) return true;
  return false;
}

str absolute_path(const str& name) {
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) return name;
  return str(here) + str("/") + name;
}

// The administrator would otherwise log in with an empty password. The
// setting holds the MD5 hex that the web login compares with; the clear
// text goes only to an owner-only file.
void make_admin_password() {
  if (!read_registry_unchecked(reg_pw_pass).empty()) return;
  str password = random_id(20);
  // The password is set even when its file cannot be written: an empty
  // administrator password must never let anybody in.
  set_registry_value(reg_pw_pass, md5_hex(password));
  if (!write_file(password + str("\n"), str(admin_password_file))) {
    tell_operator(str("Could not write the administrator password file; the administrator password "
                      "is set but unknown"));
    return;
  }
  // Standard error may lead nowhere (a daemon), so the log says it too.
  str where = str::format("The administrator password is in %s", fmt_str(absolute_path(str(admin_password_file))));
  tell_operator(where);
  if (should_log(log_cat_general, 1)) log_add_message_global(log_cat_general, 1, 0, where, empty_str);
}

void first_start() {
  make_admin_password();
  // 16 bytes from the secure source: with the cell key mask, the key of every
  // encrypted cell and secret setting of this installation.
  ctrl_write_registry(reg_random, base64_encode(random_bytes(16), 65536), true);
}

}  // namespace

bool load_settings_text(const str& text) {
  xml_node root(text, true);
  if (!root.name().equals_cstring("pbx-config")) return false;
  str rest = root.raw_content();
  std::vector<int> encrypted;
  const str encrypted_attribute("encrypted");
  while (!rest.empty()) {
    xml_node element(xml_take_element(rest), false);
    str name = element.name();
    if (name.empty()) continue;
    int index = find_registry_index(name);
    if (index >= 0 && index < registry_size) {
      if (element.attribute(encrypted_attribute).equals_cstring("true")) encrypted.push_back(index);
      set_registry_value(index, element.text());
    } else if (name.equals_cstring("record_start")) {
      retired_record_start = element.text();
      retired_recording_migration = true;
    } else if (name.equals_cstring("record_end")) {
      retired_record_end = element.text();
      retired_recording_migration = true;
    } else if (name.equals_cstring("mailbox_call")) {
      retired_mailbox_call = element.text();
    }
  }
  // Only now: the key depends on random, which may stand anywhere in the file.
  for (int index : encrypted)
    set_registry_value(index, decrypt_cell(base64_decode(read_registry_unchecked(index))));
  return true;
}

registry_load_result try_load_registry() {
  // A later load must not hand the upgrade the values of an earlier file.
  retired_record_start.clear();
  retired_record_end.clear();
  retired_mailbox_call.clear();
  retired_recording_migration = false;

  init_registry();
  str text = read_file(settings_file, true);
  if (text.empty()) {
    if (!file_system_works()) return registry_load_result::file_system_failed;
    if (holds_tables()) return registry_load_result::settings_missing;
    first_start();
  } else if (!load_settings_text(text)) {
    // A foreign or damaged file: running on defaults would leave random empty
    // (encrypted cells unreadable, nothing saved), and starting afresh would
    // overwrite a file that may still be repaired.
    return registry_load_result::settings_missing;
  }
  scan_audio_languages();
  replication_enabled = !read_registry_unchecked(reg_replication_server).empty();
  return registry_load_result::loaded;
}

void load_registry() {
  switch (try_load_registry()) {
    case registry_load_result::loaded:
      return;
    case registry_load_result::file_system_failed:
      tell_operator(str("FATAL: File system access failed"));
      break;
    case registry_load_result::settings_missing:
      tell_operator(str("FATAL: Cannot read initialization file"));
      break;
  }
  exit(1);
}
