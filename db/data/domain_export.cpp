#include "db/data/domain_export.h"

#include <set>

#include "db/accounts/account_settings.h"
#include "db/data/tar.h"
#include "db/schema/tables.h"
#include "foundation/encoding.h"
#include "foundation/escape.h"
#include "foundation/file_util.h"
#include "foundation/log.h"
#include "foundation/program_info.h"
#include "foundation/str_util.h"
#include "foundation/text_buffer.h"
#include "pbx/mailbox_standin.h"
#include "pbx/user_accessors.h"

const str domain_xml_file("domain.xml");

namespace {

using row_map = std::map<str, str>;

// Column and element names the export reads and writes.
const str k_domain("domain");
const str k_user("user");
const str k_name("name");
const str k_id("id");
const str k_alias("alias");
const str k_type("type");
const str k_trunk("trunk");
const str k_wav("wav");
const str k_ref("ref");
const str k_desc("desc");
const str k_dial_plan("dial_plan");
const str k_location("location");
const str k_system_prefix("$s/");
const str k_picture_url("http://{x-pre-http}/images");
const str k_recordings("recordings");

// The directories below the working directory that hold the files rows may
// refer to: recordings, greetings, messages and pictures live in
// "recordings", uploaded audio files in "audio_upload".
const char* const media_directories[] = {"recordings", "audio_upload"};

// Row id in a cell: decimal digits only, at least 1, fitting 31 bits; else 0.
int32_t cell_id(const str& text) {
  int32_t n = text.length();
  if (n == 0 || n > 10) return 0;
  int64_t v = 0;
  for (int32_t i = 0; i < n; ++i) {
    unsigned char c = text.at(i);
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v > 0 && v <= INT32_MAX ? static_cast<int32_t>(v) : 0;
}

// The `name` (or other column) of the row the cell points to; empty when the
// cell names no row.
str referenced(const table& t, const str& id_text, const str& column) {
  int32_t id = cell_id(id_text);
  if (id == 0 || !t.row_exists(id)) return str();
  return t.get(id, column);
}

str value_of(const row_map& row, const str& column) {
  auto it = row.find(column);
  return it == row.end() ? str() : it->second;
}

// Replaces an id cell by the name of the row it names; a cell naming no row
// becomes empty, which write_row leaves out.
void id_to_name(row_map& row, const str& column, const table& t, const str& name_column) {
  auto it = row.find(column);
  if (it == row.end()) return;
  it->second = referenced(t, it->second, name_column);
}

void put_escaped(text_buffer& out, const str& text) { xml_escape_append(text, out); }

void put(text_buffer& out, const char* text) { out.append_cstring(text); }

void write_row(text_buffer& out, const row_map& row, const str& name) {
  if (!name.empty()) {
    out.push('<');
    out.append(name);
    out.push('>');
  }
  for (const auto& [column, value] : row) {
    if (value.empty()) continue;
    out.push('<');
    out.append(column);
    out.push('>');
    xml_escape_append(value, out);
    out.append("</", 2);
    out.append(column);
    out.push('>');
  }
  if (!name.empty()) {
    out.append("</", 2);
    out.append(name);
    out.push('>');
  }
}

// The bytes of a file a cell names. A cell can hold any text (a restored or
// hand-edited backup, a REST write), so only media files are read: any other
// path is refused with one log line and reads as a missing file.
str read_media_file(const str& path) {
  if (path.empty()) return str();
  if (!is_exportable_media_path(path)) {
    if (should_log(log_cat_general, 2))
      log_add_message_global(
          log_cat_general, 2, 0,
          str::format("Domain export: file \"%s\" is not in a media directory, left out",
                      fmt_str(path)),
          empty_str);
    return str();
  }
  return read_file(path, true);
}

str next_number(std::map<str, str>& files, int32_t& counter, const str& bytes) {
  str key = str::str_int(counter);
  files[key] = bytes;
  ++counter;
  return key;
}

struct export_job {
  int32_t domain = 0;
  str domain_text;
  text_buffer doc;
  row_map row;
  std::map<str, str> files;
  int32_t counter = 1;

  void file_column(const str& column) {
    export_row_file(value_of(row, column), column, row, files, counter);
  }
  void domain_rows(table& t, const char* element, bool shared_only, bool drop_user);
  void write_dids();
  void write_account(int32_t account);
  void write_chats(int32_t account);
  bool write_body(int32_t account, const str& type, int32_t type_id);
  void write_extension_extras(int32_t account);
  void write_macs();
  void write_images();
  void write_audiofiles();
  void write_dial_plans();
  void write_groups();
  void run();
};

// One element per row of the domain, without `domain` (and `user`): the rows
// of the shared book or pages have an empty `user`.
void export_job::domain_rows(table& t, const char* element, bool shared_only, bool drop_user) {
  const str name(element);
  for (int32_t id : t.select(k_domain, domain_text)) {
    if (shared_only && !t.get(id, k_user).empty()) continue;
    t.get_row_map(id, row);
    row.erase(k_domain);
    if (drop_user) row.erase(k_user);
    write_row(doc, row, name);
  }
}

void export_job::write_dids() {
  static const str did("did");
  for (int32_t id : user_alias.select2(k_type, did, k_domain, domain_text)) {
    if (!user_alias.get(id, k_user).empty()) continue;  // written with its account
    user_alias.get_row_map(id, row);
    id_to_name(row, k_trunk, trunks, k_name);
    file_column(k_wav);
    row.erase(k_user);
    row.erase(k_domain);
    write_row(doc, row, did);
  }
}

void export_job::write_chats(int32_t account) {
  static const str c_n("n"), c_e("e"), c_u("u"), c_l("l"), c_r("r"), c_s("s");
  static const str c_i("i"), c_c("c"), c_t("t"), c_p("p"), c_m("m");
  str account_text = str::str_int(account);
  for (int32_t conversation : chist.select(c_u, account_text)) {
    str remote = chist.get(conversation, c_n);
    str local = chist.get(conversation, c_e);
    if (remote.at(0) == '@') remote = "@" + user_name(remote.substr_from(1).to_int());
    if (local.at(0) == '@') local = "@" + user_name(local.substr_from(1).to_int());
    put(doc, "<chat><remote>");
    put_escaped(doc, remote);
    put(doc, "</remote><local>");
    put_escaped(doc, local);
    put(doc, "</local><user>");
    put_escaped(doc, user_name(cell_id(chist.get(conversation, c_u))));
    put(doc, "</user><last>");
    put_escaped(doc, user_name(cell_id(chist.get(conversation, c_l))));
    put(doc, "</last><new>");
    put_escaped(doc, chist.get(conversation, c_r));
    put(doc, "</new><stamp>");
    put_escaped(doc, chist.get(conversation, c_s));
    put(doc, "</stamp>");
    for (int32_t message : chat.select(c_r, str::str_int(conversation))) {
      put(doc, "<c><i>");
      put_escaped(doc, chat.get(message, c_i));
      put(doc, "</i><c>");
      put_escaped(doc, chat.get(message, c_c));
      put(doc, "</c><t>");
      doc.append(base64_encode(chat.get(message, c_t), 18));
      put(doc, "</t><p>");
      put_escaped(doc, chat.get(message, c_p));
      put(doc, "</p><m>");
      put_escaped(doc, chat.get(message, c_m));
      put(doc, "</m></c>");
    }
    put(doc, "</chat>");
  }
}

void export_job::write_extension_extras(int32_t account) {
  static const str adrbook_name("adrbook"), webpages_name("webpages"), messages_name("messages");
  static const str filename("filename"), mp3("mp3");
  str account_text = str::str_int(account);
  for (table* t : {&adrbook, &webpages}) {
    const str& name = t == &adrbook ? adrbook_name : webpages_name;
    for (int32_t id : t->select(k_user, account_text)) {
      t->get_row_map(id, row);
      row.erase(k_user);
      row.erase(k_domain);
      write_row(doc, row, name);
    }
  }
  for (int32_t id : messages.select(k_user, account_text)) {
    messages.get_row_map(id, row);
    row.erase(k_user);
    // A message keeps its number even when its file is gone, so the
    // import finds the row and the message scan can clean it up.
    str& wav = row[filename];
    wav = next_number(files, counter, read_media_file(wav));
    auto m = row.find(mp3);
    if (m != row.end() && !m->second.empty())
      m->second = next_number(files, counter, read_media_file(m->second));
    write_row(doc, row, messages_name);
  }
}

// The body of one account; false when its type has no rule.
bool export_job::write_body(int32_t account, const str& type, int32_t type_id) {
  static const str x_extensions("extensions"), x_acds("acds"), x_attendants("attendants"),
      x_colines("colines"), x_hoots("hoots"), x_ivrnodes("ivrnodes");
  static const str x_plain[] = {"callingcards", "conferences", "orbits", "hunts", "alerts",
                                "srvflags"};
  static const str name_use("name_use"), personal_greetings("personal_greetings"),
      personal("personal"), picture("picture"), wavfile("wavfile"), moh("moh");

  if (type == x_extensions) {
    static const str dropped[] = {"dial_plan", "email_status", "vm_indicator", "avail",
                                  "active_calls"};
    extensions.get_row_map(type_id, row);
    for (const str& c : dropped) row.erase(c);
    if (value_of(row, name_use).equals_cstring("true"))
      export_row_file(recorded_name_file(account), name_use, row, files, counter);
    else
      row.erase(name_use);
    str numbers;
    for (const str& greeting :
         split_to_vector(get_account_setting(account, personal_greetings), ' ')) {
      str bytes = read_media_file(personal_greeting_file(account, greeting));
      if (bytes.empty()) continue;
      if (!numbers.empty()) numbers.append_char(' ');
      numbers += next_number(files, counter, bytes);
    }
    row[personal_greetings] = numbers;
    row[personal] = get_account_setting(account, personal);
    str url = get_account_setting(account, picture);
    int32_t at = url.empty() ? -1 : url.find(k_picture_url);
    if (at >= 0) {
      str bytes = read_media_file(k_recordings + url.substr_from(at + k_picture_url.length()));
      if (!bytes.empty()) row[picture] = next_number(files, counter, bytes);
    }
    put(doc, "<body>");
    write_row(doc, row, str());
    write_extension_extras(account);
  } else if (type == x_acds) {
    static const str dropped[] = {"last_state", "usage"};
    acds.get_row_map(type_id, row);
    for (const str& c : dropped) row.erase(c);
    for (int i = 0; i <= 9; ++i) file_column(wavfile + str::str_int(i));
    id_to_name(row, moh, mohs, k_name);
    put(doc, "<body>");
    write_row(doc, row, str());
  } else if (type == x_attendants) {
    static const str files_of[] = {"wavfile", "wf1", "wf2", "wf3", "wf4", "wf5"};
    attendants.get_row_map(type_id, row);
    for (const str& c : files_of) file_column(c);
    put(doc, "<body>");
    write_row(doc, row, str());
  } else if (type == x_colines) {
    static const str dropped[] = {"user", "ts", "leg"};
    colines.get_row_map(type_id, row);
    for (const str& c : dropped) row.erase(c);
    id_to_name(row, k_trunk, trunks, k_name);
    put(doc, "<body>");
    write_row(doc, row, str());
  } else if (type == x_hoots) {
    static const str audio[] = {"start_page_audio", "end_page_audio"};
    hoots.get_row_map(type_id, row);
    for (const str& c : audio) {
      auto it = row.find(c);
      if (it == row.end()) continue;
      int32_t id = cell_id(it->second);
      if (id && audiofiles.row_exists(id))
        it->second = audiofiles.get(id, k_desc);
      else
        row.erase(it);
    }
    put(doc, "<body>");
    write_row(doc, row, str());
  } else if (type == x_ivrnodes) {
    ivrnodes.get_row_map(type_id, row);
    file_column(wavfile);
    put(doc, "<body>");
    write_row(doc, row, str());
  } else {
    bool plain = false;
    for (const str& p : x_plain) plain = plain || type == p;
    if (!plain) return false;
    find_table(type).get_row_map(type_id, row);
    put(doc, "<body>");
    write_row(doc, row, str());
  }
  // Conversations travel inside the body, where the account import reads
  // them.
  write_chats(account);
  doc.append_cstring("</body>");
  return true;
}

void export_job::write_account(int32_t account) {
  static const str primary_name("primary-name"), alias_name("alias-name");
  put(doc, "<users>");
  users.get_row_map(account, row);
  str type = value_of(row, k_type);
  int32_t type_id = cell_id(value_of(row, k_id));
  int32_t primary = cell_id(value_of(row, k_alias));
  row.erase(k_alias);
  row.erase(k_domain);
  row.erase(k_id);
  id_to_name(row, k_dial_plan, dial_plan, k_name);
  id_to_name(row, k_location, locations, k_name);
  write_row(doc, row, str());

  for (int32_t alias : user_alias.select(k_user, str::str_int(account))) {
    user_alias.get_row_map(alias, row);
    file_column(k_wav);
    auto t = row.find(k_trunk);
    if (t != row.end() && !t->second.empty()) t->second = referenced(trunks, t->second, k_name);
    row.erase(k_user);
    row.erase(k_domain);
    write_row(doc, row, alias == primary ? primary_name : alias_name);
  }

  if (!write_body(account, type, type_id)) {
    // Without a body the conversations stay where they were found.
    write_chats(account);
    if (should_log(log_cat_general, 0) || should_log_domain(log_cat_general, 0, domain)) {
      str line = str::format("Cannot serialize type %s", fmt_str(type));
      log_add_message_global(log_cat_general, 0, 0, line, empty_str);
      log_add_message_domain(log_cat_general, 0, domain, line, empty_str);
    }
  }
  put(doc, "</users>");
}

void export_job::write_macs() {
  static const str macs_name("macs"), templ("templ");
  for (int32_t id : macs.select(k_domain, domain_text)) {
    macs.get_row_map(id, row);
    row.erase(k_domain);
    std::set<str> names;
    for (const str& account : split_to_set(value_of(row, k_user), ' '))
      names.insert(user_name(cell_id(account)));
    row[k_user] = join_set(names, ' ');
    id_to_name(row, templ, btmpl, k_name);
    write_row(doc, row, macs_name);
  }
}

void export_job::write_images() {
  static const str images_name("images"), content("content");
  for (int32_t id : images.select(k_domain, domain_text)) {
    images.get_row_map(id, row);
    row.erase(k_domain);
    export_row_account(row, k_user);
    row[content] = next_number(files, counter, value_of(row, content));
    write_row(doc, row, images_name);
  }
}

void export_job::write_audiofiles() {
  static const str audiofiles_name("audiofiles");
  for (int32_t id : audiofiles.select(k_domain, domain_text)) {
    audiofiles.get_row_map(id, row);
    row.erase(k_domain);
    str path = value_of(row, k_name);
    if (path.empty()) path = str::format("audio_upload/audio-%d.wav", fmt_int(id));
    row[k_name] = next_number(files, counter, read_media_file(path));
    write_row(doc, row, audiofiles_name);
  }
}

void export_job::write_dial_plans() {
  static const str entry_name("dial_plan_entry");
  for (int32_t plan : dial_plan.select(k_domain, domain_text)) {
    dial_plan.get_row_map(plan, row);
    row.erase(k_domain);
    put(doc, "<dial_plan>");
    write_row(doc, row, str());
    for (int32_t entry : dial_plan_entry.select(k_id, str::str_int(plan))) {
      dial_plan_entry.get_row_map(entry, row);
      row.erase(k_id);
      auto t = row.find(k_trunk);
      if (t != row.end() && t->second.to_int() != 0) t->second = referenced(trunks, t->second, k_name);
      write_row(doc, row, entry_name);
    }
    put(doc, "</dial_plan>");
  }
}

void export_job::write_groups() {
  static const str owner("owner"), sort("sort"), star("*");
  for (int32_t group : groups.select(k_domain, domain_text)) {
    groups.get_row_map(group, row);
    row.erase(k_domain);
    export_row_account(row, owner);
    put(doc, "<group>");
    write_row(doc, row, str());
    str ref = str::str_int(group);
    for (int32_t member : group_members.select(k_ref, ref)) {
      str user = group_members.get(member, k_user);
      put(doc, "<member><user>");
      put_escaped(doc, user == star ? user : user_name(cell_id(user)));
      put(doc, "</user><sort>");
      put_escaped(doc, group_members.get(member, sort));
      put(doc, "</sort></member>");
    }
    for (int32_t permission : group_permissions.select(k_ref, ref)) {
      put(doc, "<permission><name>");
      put_escaped(doc, group_permissions.get(permission, k_name));
      put(doc, "</name></permission>");
    }
    for (int32_t access : group_access.select(k_ref, ref)) {
      put(doc, "<access><user>");
      put_escaped(doc, user_name(cell_id(group_access.get(access, k_user))));
      put(doc, "</user></access>");
    }
    put(doc, "</group>");
  }
}

void export_job::run() {
  static const str domains_name("domains"), default_dialplan("default_dialplan"), moh("moh"),
      default_location("default_location");
  put(doc, "<?xml version=\"1.0\"?>\r\n<domain version=\"");
  put_escaped(doc, str(tellmar_version));
  put(doc, "\">");

  domains.get_row_map(domain, row);
  id_to_name(row, default_dialplan, dial_plan, k_name);
  id_to_name(row, moh, mohs, k_name);
  id_to_name(row, default_location, locations, k_name);
  write_row(doc, row, domains_name);

  for (int32_t alias : domain_alias.select(k_domain, domain_text)) {
    put(doc, "<alias>");
    put_escaped(doc, domain_alias.get(alias, k_name));
    put(doc, "</alias>");
  }
  domain_rows(locations, "locations", false, false);
  domain_rows(admins, "admins", false, false);

  static const str weblogin_name("weblogin");
  for (int32_t id : weblogin.select(k_domain, domain_text)) {
    weblogin.get_row_map(id, row);
    row.erase(k_domain);
    write_row(doc, row, weblogin_name);
  }
  domain_rows(adrbook, "adrbook", true, true);
  domain_rows(webpages, "webpages", true, true);
  domain_rows(btmpl, "btmpl", false, false);
  write_dids();
  for (int32_t account : users.select(k_domain, domain_text)) write_account(account);
  write_macs();
  write_images();
  write_audiofiles();
  static const str trunks_name("trunks");
  static const str trunk_dropped[] = {"domain", "uuid", "status", "minor"};
  for (int32_t id : trunks.select(k_domain, domain_text)) {
    trunks.get_row_map(id, row);
    for (const str& c : trunk_dropped) row.erase(c);
    write_row(doc, row, trunks_name);
  }
  write_dial_plans();
  write_groups();
  put(doc, "</domain>");
}

}  // namespace

void write_row_element(str& out, const std::map<str, str>& row, const str& name) {
  text_buffer buffer;
  write_row(buffer, row, name);
  buffer.append_to(out);
}

bool is_exportable_media_path(const str& path) {
  int32_t n = path.length();
  if (n == 0 || path.at(0) == '/') return false;
  const char* p = path.data();
  int32_t first_end = -1;
  int32_t part_start = 0;
  for (int32_t i = 0; i <= n; ++i) {
    char c = i < n ? p[i] : '/';
    if (c == '\\' || c == '\0') return false;
    if (c != '/') continue;
    int32_t len = i - part_start;
    if (len == 0 && i == n) return false;  // names a directory
    if ((len == 1 && p[part_start] == '.') ||
        (len == 2 && p[part_start] == '.' && p[part_start + 1] == '.'))
      return false;
    if (first_end < 0) first_end = i;
    part_start = i + 1;
  }
  if (first_end >= n) return false;  // a bare directory name
  for (const char* dir : media_directories) {
    if (path.left(first_end).equals_cstring(dir)) return true;
  }
  return false;
}

void export_row_file(const str& path, const str& column, std::map<str, str>& row,
                     std::map<str, str>& files, int32_t& counter) {
  if (path.empty()) {
    row.erase(column);
    return;
  }
  if (path.left(3) == k_system_prefix) return;
  str bytes = read_media_file(path);
  if (bytes.empty()) {
    row.erase(column);
    return;
  }
  row[column] = next_number(files, counter, bytes);
}

void export_row_account(std::map<str, str>& row, const str& column) {
  auto it = row.find(column);
  int32_t id = it == row.end() ? 0 : cell_id(it->second);
  if (id && users.row_exists(id))
    row[column] = user_name(id);
  else if (it != row.end())
    row.erase(it);
}

void export_domain(int32_t domain_id, std::vector<str>& archive) {
  archive.clear();
  export_job job;
  job.domain = domain_id;
  job.domain_text = str::str_int(domain_id);
  job.run();
  str document = job.doc.to_str();
  tar_writer writer;
  writer.add_file(domain_xml_file, document);
  for (const auto& [number, bytes] : job.files) writer.add_file(number, bytes);
  writer.finish(archive);
}
