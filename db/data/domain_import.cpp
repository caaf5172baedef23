#include "db/data/domain_import.h"

#include <map>
#include <set>
#include <vector>

#include "db/accounts/account_kinds.h"
#include "db/accounts/lookup.h"
#include "db/data/account_import.h"
#include "db/data/domain_export.h"
#include "db/data/domain_rows.h"
#include "db/data/tar.h"
#include "db/disk_table.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/file_util.h"
#include "foundation/log.h"
#include "foundation/str_util.h"
#include "foundation/xml.h"
#include "pbx/mailbox_events_standin.h"
#include "pbx/presence_standin.h"
#include "pbx/user_macs.h"
#include "pbx/user_accessors.h"
#include "provisioning/button_defaults_standin.h"
#include "provisioning/phone_redirect_standin.h"

namespace {

using row_map = std::map<str, str>;

const str k_domain("domain");
const str k_user("user");
const str k_name("name");
const str k_trunk("trunk");
const str k_global("global");
const str k_ref("ref");

void log_import(int level, const str& line) {
  if (should_log(log_cat_general, level))
    log_add_message_global(log_cat_general, level, 0, line, empty_str);
}

// Whether the root's content takes apart into complete elements: every "<"
// that opens a tag is closed again before the content ends. A document cut
// short (or with a stray closing tag) is refused before anything is written.
bool content_is_balanced(const str& content) {
  const char* p = content.data();
  int32_t n = content.length();
  int64_t depth = 0;
  char prev = 0;
  for (int32_t i = 0; i < n; i++) {
    char c = p[i];
    if (prev == '<') depth += c == '/' ? -1 : 1;
    if (c == '>' && (prev == '/' || prev == '?' || prev == '-')) --depth;
    if (depth < 0) return false;
    prev = c;
  }
  return depth == 0;
}

// The document, checked whole: false (logged) when the archive holds no
// domain document or one cut short.
bool document_is_usable(const std::map<str, str>& files, const xml_node& root) {
  auto entry = files.find(domain_xml_file);
  if (entry == files.end()) {
    log_import(1, str("Domain import: the archive holds no domain.xml"));
    return false;
  }
  if (!root.name().equals_cstring("domain")) {
    log_import(1, str("Domain import: domain.xml is not a domain document"));
    return false;
  }
  str whole = entry->second.trim_set(white_space);
  if (whole.right(9) != str("</domain>") || !content_is_balanced(root.raw_content())) {
    log_import(1, str("Domain import: domain.xml is incomplete"));
    return false;
  }
  return true;
}

// Id text of the trunk named so: the domain's own first, then (when allowed)
// a global one; empty when none carries the name.
str trunk_id(const str& name, const str& domain_text, bool allow_global) {
  int32_t id = trunks.find2(k_name, name, k_domain, domain_text);
  if (!id && allow_global) id = trunks.find2(k_name, name, k_global, true_str);
  return id ? str::str_int(id) : str();
}

str dial_plan_id(const str& name, const str& domain_text) {
  int32_t id = dial_plan.find2(k_name, name, k_domain, domain_text);
  if (!id) id = dial_plan.find2(k_name, name, k_global, true_str);
  return id ? str::str_int(id) : str();
}

struct import_job {
  int32_t domain = 0;
  str domain_text;
  const std::map<str, str>& files;
  row_map row;
  resultset entries;               // dial_plan_entry rows created here
  resultset coline_rows;           // colines rows created by the account import
  std::vector<str> conversations;  // imported once every account exists

  import_job(int32_t id, const std::map<str, str>& archive_files)
      : domain(id), domain_text(str::str_int(id)), files(archive_files) {}

  int32_t new_row(table& t, const row_map& cells);
  void element(const xml_node& node);
  void plain_row(table& rows, const str& content);
  void shared_row(table& rows, const str& content);
  void admin_row(const str& content);
  void location_row(const str& content);
  void trunk_row(const str& content);
  void adrbook_row(const str& content);
  void webpage_row(const str& content);
  void account(const str& content);
  void own_domain_row(const str& content);
  void weblogin_row(const str& content);
  void btmpl_row(const str& content);
  void image_row(const str& content);
  void audiofile_row(const str& content);
  void mac_row(const str& content);
  void did_row(const str& content);
  void dial_plan_rows(const str& content);
  void group_rows(const str& content);
  void resolve();
  void resolve_colines();
  void resolve_accounts();
  void resolve_domain_row();
};

// A new row bound to the domain, saved.
int32_t import_job::new_row(table& t, const row_map& cells) {
  int32_t id = t.create_row(true);
  t.set_row_map(id, cells, true);
  t.set(id, k_domain, domain_text, true, true);
  return id;
}

void import_job::own_domain_row(const str& content) {
  read_row_element(content, row);
  row.erase(k_name);  // the target keeps its own name
  domains.set_row_map(domain, row, true);
  domains.save_row(domain, true);
}

void import_job::weblogin_row(const str& content) {
  read_row_element(content, row);
  int32_t id = weblogin.create_row(false);
  weblogin.set_row_map(id, row);
  weblogin.set(id, k_domain, domain_text, false);
  weblogin.save_row(id);
}

void import_job::btmpl_row(const str& content) {
  static const str buttons("buttons"), defaults("defaults");
  read_row_element(content, row);
  int32_t id = new_row(btmpl, row);
  set_button_list_json(id, row_value(row, buttons));
  set_button_defaults(domain, id, row_value(row, defaults));
}

void import_job::image_row(const str& content) {
  static const str c_content("content");
  read_row_element(content, row);
  import_row_account(domain, row, k_user);
  str number = row_value(row, c_content);
  auto entry = files.find(number);
  if (entry != files.end()) {
    row[c_content] = entry->second;
  } else if (!number.empty()) {
    log_import(
        3, str::format("Domain import: archive entry %s of an image not found", fmt_str(number)));
  }
  new_row(images, row);
}

void import_job::audiofile_row(const str& content) {
  read_row_element(content, row);
  int32_t id = audiofiles.create_row(true);
  str path = str::format("audio_upload/audio-%d.wav", fmt_int(id));
  str number = row_value(row, k_name);
  auto entry = files.find(number);
  if (entry != files.end())
    write_file(entry->second, path);
  else if (!number.empty())
    log_import(3, str::format("Domain import: archive entry %s of an audio file not found",
                              fmt_str(number)));
  row[k_domain] = domain_text;
  row[k_name] = path;
  audiofiles.set_row_map(id, row, true);
  audiofiles.save_row(id, true);
}

void import_job::mac_row(const str& content) {
  static const str adr("adr"), templ("templ"), buttons("buttons");
  read_row_element(content, row);
  if (macs.find(adr, row_value(row, adr))) return;  // the phone already lives somewhere
  std::set<str> ids;
  for (const str& name : split_to_set(row_value(row, k_user), ' ')) {
    int32_t account = find_account(domain, name);
    if (account) ids.insert(str::str_int(account));
  }
  str user_list = join_set(ids, ' ');
  row[k_user] = user_list;
  row[k_domain] = domain_text;
  str template_name = row_value(row, templ);
  str template_id;
  for (int32_t t : btmpl.select(k_domain, domain_text))
    if (btmpl.get(t, k_name) == template_name) template_id = str::str_int(t);
  row[templ] = template_id;
  int32_t id = new_row(macs, row);
  rps_update_device(domain, row_value(row, adr), true);
  set_user_buttons_json(id, row_value(row, buttons), template_id.to_int());
  set_user_macs(id, str(), user_list);
}

void import_job::did_row(const str& content) {
  static const str wav("wav");
  read_row_element(content, row);
  int32_t id = user_alias.create_row(false);
  row[k_domain] = domain_text;
  // A number of the domain's own list belongs to no account: a `user` in
  // the document could only tie it to an account of another domain.
  row[k_user] = str();
  if (!row_value(row, wav).empty()) {
    str path = str::format("recordings/alias%d.wav", fmt_int(id));
    restore_row_file(wav, row, files, path);
    row[wav] = path;
  }
  user_alias.set_row_map(id, row, true);
  user_alias.save_row(id, true);
}

void import_job::dial_plan_rows(const str& content) {
  static const str entry_name("dial_plan_entry"), c_id("id");
  std::vector<str> entry_list;
  read_row_element_lists(content, row, entry_name, entry_list);
  int32_t plan = new_row(dial_plan, row);
  str plan_text = str::str_int(plan);
  row_map cells;
  for (const str& entry : entry_list) {
    read_row_element(entry, cells);
    int32_t id = dial_plan_entry.create_row(true);
    dial_plan_entry.set_row_map(id, cells, true);
    dial_plan_entry.set(id, c_id, plan_text, true, true);
    entries.push_back(id);
  }
}

void import_job::group_rows(const str& content) {
  static const str member("member"), permission("permission"), access("access"), owner("owner"),
      star("*");
  std::vector<str> members, permissions, accesses;
  read_row_element_lists(content, row, member, members, permission, permissions, access, accesses);
  import_row_account(domain, row, owner);
  int32_t group = new_row(groups, row);
  str group_text = str::str_int(group);
  row_map cells;
  auto add = [&](table& t) {
    int32_t id = t.create_row(true);
    t.set_row_map(id, cells, true);
    t.set(id, k_ref, group_text, true, true);
  };
  for (const str& m : members) {
    read_row_element(m, cells);
    if (row_value(cells, k_user) != star) import_row_account(domain, cells, k_user);
    add(group_members);
  }
  for (const str& a : accesses) {
    read_row_element(a, cells);
    import_row_account(domain, cells, k_user);
    add(group_access);
  }
  for (const str& p : permissions) {
    read_row_element(p, cells);
    add(group_permissions);
  }
}

void import_job::plain_row(table& rows, const str& content) {
  read_row_element(content, row);
  new_row(rows, row);
}

// The domain's shared book and pages: a `user` in the document could only
// tie the row to an account of another domain.
void import_job::shared_row(table& rows, const str& content) {
  read_row_element(content, row);
  row[k_user] = str();
  new_row(rows, row);
}

void import_job::admin_row(const str& content) { plain_row(admins, content); }
void import_job::location_row(const str& content) { plain_row(locations, content); }
void import_job::trunk_row(const str& content) { plain_row(trunks, content); }
void import_job::adrbook_row(const str& content) { shared_row(adrbook, content); }
void import_job::webpage_row(const str& content) { shared_row(webpages, content); }
void import_job::account(const str& content) {
  import_account(domain, content, files, coline_rows, &conversations);
}

struct element_handler {
  const char* name;
  void (import_job::*handle)(const str& content);
};

// Every element kind the document may hold; anything else (the domain's own
// `alias` names included) is not taken.
const element_handler element_handlers[] = {
    {"domains", &import_job::own_domain_row},
    {"admins", &import_job::admin_row},
    {"locations", &import_job::location_row},
    {"adrbook", &import_job::adrbook_row},
    {"webpages", &import_job::webpage_row},
    {"weblogin", &import_job::weblogin_row},
    {"btmpl", &import_job::btmpl_row},
    {"images", &import_job::image_row},
    {"audiofiles", &import_job::audiofile_row},
    {"macs", &import_job::mac_row},
    {"users", &import_job::account},
    {"did", &import_job::did_row},
    {"dial_plan", &import_job::dial_plan_rows},
    {"group", &import_job::group_rows},
    {"trunks", &import_job::trunk_row},
};

void import_job::element(const xml_node& node) {
  const str name = node.name();
  for (const element_handler& h : element_handlers) {
    if (!name.equals_cstring(h.name)) continue;
    (this->*h.handle)(node.raw_content());
    return;
  }
}

void import_job::resolve_colines() {
  static const str coline_type("colines"), c_id("id");
  for (int32_t line : coline_rows) {
    str name = colines.get(line, k_trunk);
    str id = name.empty() ? str() : trunk_id(name, domain_text, false);
    if (!id.empty()) {
      colines.set(line, k_trunk, id, true, true);
      continue;
    }
    int32_t owner = users.find2(c_id, str::str_int(line), col_users_type, coline_type);
    str text = str::format("Trunk %s not found, removing CO-line %s", fmt_str(name),
                           fmt_str(user_name(owner)));
    if (should_log(log_cat_general, 3))
      log_add_message_global(log_cat_general, 3, 0, text, empty_str);
    if (should_log_domain(log_cat_general, 3, domain))
      log_add_message_domain(log_cat_general, 3, domain, text, empty_str);
    colines.delete_row(line);
  }
}

void import_job::resolve_accounts() {
  static const str c_desc("desc");
  for (int32_t account : users.select(k_domain, domain_text)) {
    // Both names are resolved before the row is saved once.
    bool changed = false;
    str plan = users.get(account, col_users_dial_plan);
    if (!plan.empty()) {
      str id = dial_plan_id(plan, domain_text);
      if (!id.empty()) {
        users.set(account, col_users_dial_plan, id, false, true);
        changed = true;
      }
    }
    str location = users.get(account, col_users_location);
    if (!location.empty()) {
      int32_t id = locations.find2(k_name, location, k_domain, domain_text);
      if (id) {
        users.set(account, col_users_location, str::str_int(id), false, true);
        changed = true;
      }
    }
    if (changed) users.save_row(account, true);
    if (is_extension(account)) {
      update_pickup_groups(domain, account);
    } else if (account_is_hoot(account)) {
      int32_t hoot = users.get(account, col_users_id).to_int();
      for (const str* column : {&col_hoots_start_page_audio, &col_hoots_end_page_audio}) {
        str desc = hoots.get(hoot, *column);
        if (desc.empty()) continue;
        int32_t id = audiofiles.find2(c_desc, desc, k_domain, domain_text);
        if (id) hoots.set(hoot, *column, str::str_int(id), true, true);
      }
    }
  }
}

void import_job::resolve_domain_row() {
  auto resolve = [&](const str& column, auto lookup) {
    str name = domains.get(domain, column);
    if (name.empty()) return;
    str id = lookup(name);
    if (!id.empty()) domains.set(domain, column, id, false, true);
  };
  resolve(col_domains_default_dialplan,
          [&](const str& name) { return dial_plan_id(name, domain_text); });
  resolve(col_domains_moh, [&](const str& name) {
    int32_t id = mohs.find(k_name, name);
    return id ? str::str_int(id) : str();
  });
  resolve(col_domains_default_location, [&](const str& name) {
    int32_t id = locations.find2(k_name, name, k_domain, domain_text);
    return id ? str::str_int(id) : str();
  });
  domains.save_row(domain, true);
}

void import_job::resolve() {
  for (int32_t entry : entries) {
    str name = dial_plan_entry.get(entry, k_trunk);
    str id = name.empty() ? str() : trunk_id(name, domain_text, true);
    if (!id.empty()) dial_plan_entry.set(entry, k_trunk, id, true, true);
  }
  static const str did("did");
  for (int32_t alias : user_alias.select2(col_user_alias_type, did, k_domain, domain_text)) {
    str name = user_alias.get(alias, k_trunk);
    str id = name.empty() ? str() : trunk_id(name, domain_text, true);
    if (!id.empty()) user_alias.set(alias, k_trunk, id, true, true);
  }
  resolve_colines();
  resolve_accounts();
  resolve_domain_row();
  rebuild_sani_index();
}

}  // namespace

bool restore_row_file(const str& column, std::map<str, str>& row, const std::map<str, str>& files,
                      const str& new_path) {
  if (import_row_file(column, row, files, new_path)) return true;
  str value = row_value(row, column);
  if (value.empty()) return false;
  bool prompt = value.left(3).equals_cstring("$s/");
  if (prompt && value.find(dot_dot) < 0 && !value.contains_char('\\')) return false;
  if (!prompt && files.find(value) == files.end())
    log_import(3, str::format("Domain import: archive entry %s for %s not found", fmt_str(value),
                              fmt_str(column)));
  // Only an entry number or a plain prompt-set name may stay behind: any
  // other text would be a path chosen by the document.
  if (!is_entry_number(value)) {
    log_import(3, str::format("Domain import: file reference %s for %s dropped", fmt_str(value),
                              fmt_str(column)));
    row.erase(column);
  }
  return false;
}

bool import_domain(int32_t domain_id, const str& archive) {
  if (!domains.row_exists(domain_id)) {
    log_import(1, str::format("Domain import: domain %d does not exist", fmt_int(domain_id)));
    return false;
  }
  // Everything is read and checked before the first row is written, so a
  // damaged upload changes nothing.
  std::map<str, str> files;
  if (!read_tar_files(archive, files)) return false;
  auto document = files.find(domain_xml_file);
  xml_node root(document == files.end() ? str() : document->second, true);
  if (!document_is_usable(files, root)) return false;

  import_job job(domain_id, files);
  str rest = root.raw_content();
  while (!rest.empty()) {
    xml_node node(xml_take_element(rest), true);
    if (!node.name().empty()) job.element(node);
  }
  for (const str& conversation : job.conversations) import_conversation(domain_id, conversation);
  job.resolve();
  return true;
}

str row_value(const std::map<str, str>& row, const str& column) {
  auto it = row.find(column);
  return it == row.end() ? str() : it->second;
}

bool is_entry_number(const str& text) {
  if (text.empty()) return false;
  for (int32_t i = 0; i < text.length(); ++i)
    if (text.at(i) < '0' || text.at(i) > '9') return false;
  return true;
}
