#include "db/data/account_import.h"

#include <deque>

#include "db/accounts/account_create.h"
#include "db/accounts/lookup.h"
#include "db/data/domain_import.h"
#include "db/data/domain_rows.h"
#include "db/data/extension_import.h"
#include "db/disk_table.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/encoding.h"
#include "foundation/str_util.h"
#include "foundation/xml.h"
#include "provisioning/phone_display_standin.h"

namespace {

using row_map = std::map<str, str>;

const str k_name("name");
const str k_display("display");
const str k_wav("wav");
const str k_text("text");
const str k_comment("comment");
const str k_type("type");
const str k_trunk("trunk");

// One file column of an account type's table and the path, with %d for the
// account id, its file is restored to.
struct file_column {
  const char* column;
  const char* path;
};

struct type_rule {
  const char* type;
  table* rows;
  std::vector<file_column> file_columns;
};

const std::vector<type_rule>& type_rules() {
  static const std::vector<type_rule> rules = {
      {"extensions", &extensions, {}},
      {"acds",
       &acds,
       {{"wavfile0", "recordings/acd0_%d.wav"},
        {"wavfile1", "recordings/acd1_%d.wav"},
        {"wavfile2", "recordings/acd2_%d.wav"},
        {"wavfile3", "recordings/acd3_%d.wav"},
        {"wavfile4", "recordings/acd4_%d.wav"},
        {"wavfile5", "recordings/acd5_%d.wav"},
        {"wavfile6", "recordings/acd6_%d.wav"},
        {"wavfile7", "recordings/acd7_%d.wav"},
        {"wavfile8", "recordings/acd8_%d.wav"},
        {"wavfile9", "recordings/acd9_%d.wav"}}},
      {"attendants",
       &attendants,
       {{"wavfile", "recordings/att%d.wav"},
        {"wf1", "recordings/att1_%d.wav"},
        {"wf2", "recordings/att2_%d.wav"},
        {"wf3", "recordings/att3_%d.wav"},
        {"wf4", "recordings/att4_%d.wav"},
        {"wf5", "recordings/att5_%d.wav"}}},
      {"callingcards", &callingcards, {}},
      {"colines", &colines, {}},
      {"conferences", &conferences, {}},
      {"orbits", &orbits, {}},
      {"hoots", &hoots, {}},
      {"hunts", &hunts, {}},
      {"ivrnodes", &ivrnodes, {{"wavfile", "recordings/ivr%d.wav"}}},
      {"alerts", &alerts, {}},
      {"srvflags", &srvflags, {}},
  };
  return rules;
}

// What one `users` element holds, taken apart.
struct account_element {
  row_map row;                  // the `users` columns
  std::deque<row_map> aliases;  // front: the primary name
  std::vector<str> secondary;
  std::vector<str> secondary_displays;
  str type;
  str body;
  str epid;
  std::vector<str> chats;  // conversations written directly in `users`
};

void read_account_element(const str& element, account_element& out) {
  str rest = element;
  while (!rest.empty()) {
    xml_node node(xml_take_element(rest), true);
    const str name = node.name();
    if (name.empty()) continue;
    auto is = [&](const char* n) { return name.equals_cstring(n); };
    if (is("primary-name") || is("alias-name")) {
      row_map alias;
      read_row_element(node.raw_content(), alias);
      if (is("primary-name"))
        out.aliases.push_front(alias);
      else
        out.aliases.push_back(alias);
    } else if (is("primary")) {
      row_map alias;
      alias[k_name] = node.text();
      out.aliases.push_front(alias);
    } else if (is("pd")) {
      if (!out.aliases.empty()) out.aliases.front()[k_display] = node.text();
    } else if (is("secondary") || is("alias")) {
      out.secondary = split_to_vector_str(node.text(), blank);
    } else if (is("ad")) {
      out.secondary_displays = split_to_vector_str(node.text(), blank);
    } else if (is("body")) {
      out.body = node.raw_content();
    } else if (is("epid")) {
      out.epid = node.text();
    } else if (is("chat")) {
      // Older documents carry the conversations here instead of in the body.
      out.chats.push_back(node.raw_content());
    } else {
      out.row[name] = node.text();
      if (is("type")) out.type = node.text();
    }
  }
}

// The display names of the alias rows: what the document gives, so that a
// round trip keeps them; account creation only stores the name as passed.
void write_alias_rows(const str& account_text, const std::deque<row_map>& aliases,
                      const std::map<str, str>& files) {
  for (row_map alias : aliases) {
    int32_t id =
        user_alias.find2(col_user_alias_user, account_text, k_name, row_value(alias, k_name));
    if (!id) continue;  // account creation stored the name in a cleaned form
    user_alias.set(id, k_text, row_value(alias, k_text), false, true);
    if (!row_value(alias, k_wav).empty()) {
      str path = str::format("recordings/alias%d.wav", fmt_int(id));
      restore_row_file(k_wav, alias, files, path);
      user_alias.set(id, k_wav, path, false, true);
    }
    user_alias.set(id, k_comment, row_value(alias, k_comment), false, true);
    user_alias.set(id, k_type, row_value(alias, k_type), false, true);
    str display = row_value(alias, k_display);
    if (!display.empty()) user_alias.set(id, k_display, display, false, true);
    user_alias.set(id, k_trunk, row_value(alias, k_trunk), true, true);
  }
}

// "@name" of an account of the domain becomes "@id"; anything else stays,
// except that an unknown name of digits loses its "@": "@" and digits is how
// a cell names an account id, and this one would name some other account.
str chat_party(int32_t domain_id, const str& value) {
  if (value.at(0) != '@') return value;
  str name = value.substr_from(1);
  int32_t account = find_account(domain_id, name);
  if (account && users.row_exists(account)) return str::format("@%d", fmt_int(account));
  return is_entry_number(name) ? name : value;
}

void import_chat_message(const str& conversation_text, const str& content) {
  static const str c_r("r"), c_i("i"), c_c("c"), c_t("t"), c_p("p"), c_m("m");
  int32_t id = chat.create_row(false);
  chat.set(id, c_r, conversation_text, false);
  str rest = content;
  while (!rest.empty()) {
    xml_node node(xml_take_element(rest), true);
    const str name = node.name();
    if (name == c_i || name == c_c || name == c_p || name == c_m)
      chat.set(id, name, node.text(), false);
    else if (name == c_t)
      chat.set(id, c_t, base64_decode(node.text()), false);
  }
  chat.save_row(id);
}

}  // namespace

void import_conversation(int32_t domain_id, const str& content) {
  static const str c_n("n"), c_e("e"), c_u("u"), c_l("l"), c_r("r"), c_s("s");
  int32_t id = chist.create_row(false);
  str id_text = str::str_int(id);
  str rest = content;
  while (!rest.empty()) {
    xml_node node(xml_take_element(rest), true);
    const str name = node.name();
    auto is = [&](const char* n) { return name.equals_cstring(n); };
    if (is("c")) {
      import_chat_message(id_text, node.raw_content());
    } else if (is("remote") || is("local")) {
      chist.set(id, is("remote") ? c_n : c_e, chat_party(domain_id, node.text()), false);
    } else if (is("user") || is("last")) {
      int32_t account = find_account(domain_id, node.text());
      if (account) chist.set(id, is("user") ? c_u : c_l, str::str_int(account), false);
    } else if (is("new")) {
      chist.set(id, c_r, node.text(), false);
    } else if (is("stamp")) {
      chist.set(id, c_s, node.text(), false);
    }
  }
  chist.save_row(id);
}

namespace {

void import_type_row(const type_rule& rule, int32_t domain_id, int32_t account, row_map& row,
                     const std::vector<str> lists[4], const std::map<str, str>& files,
                     resultset& colines_out) {
  table& rows = *rule.rows;
  int32_t id = rows.create_row(false);
  users.set(account, col_users_id, str::str_int(id), true, true);
  if (&rows == &extensions) {
    import_extension(domain_id, account, id, row, lists[0], lists[1], lists[2], files);
    return;
  }
  for (const file_column& f : rule.file_columns)
    restore_row_file(str(f.column), row, files, str::format(f.path, fmt_int(account)));
  if (&rows == &acds) {
    static const str c_moh("moh");
    str moh = row_value(row, c_moh);
    int32_t source = moh.empty() ? 0 : mohs.find(k_name, moh);
    if (source) row[c_moh] = str::str_int(source);
  }
  rows.set_row_map(id, row, true);
  rows.save_row(id, true);
  if (&rows == &colines) colines_out.push_back(id);
}

}  // namespace

void read_row_element_lists(const str& content, std::map<str, str>& row, const str& n1,
                            std::vector<str>& l1, const str& n2, std::vector<str>& l2,
                            const str& n3, std::vector<str>& l3, const str& n4,
                            std::vector<str>& l4, const str& n5, std::vector<str>& l5) {
  const str* names[] = {&n1, &n2, &n3, &n4, &n5};
  std::vector<str>* lists[] = {&l1, &l2, &l3, &l4, &l5};
  read_row_element_lists(content, row, names, lists, 5);
}

void import_account(int32_t domain_id, const str& element, const std::map<str, str>& files,
                    resultset& colines_out, std::vector<str>* later) {
  account_element in;
  read_account_element(element, in);

  for (size_t i = 0; i < in.secondary.size(); ++i) {
    const str& name = in.secondary[i];
    if (name.empty()) continue;
    row_map alias;
    alias[k_name] = name;
    str display = i < in.secondary_displays.size() ? in.secondary_displays[i] : str();
    alias[k_display] = display.empty() ? pretty_phone_number(domain_id, name) : display;
    in.aliases.push_back(alias);
  }

  std::vector<str> names;
  for (const row_map& alias : in.aliases) names.push_back(row_value(alias, k_name));
  str result = create_account(domain_id, 0, names, in.type, true, true);
  if (!result.is_number()) return;  // refused; account creation said why
  int32_t account = result.to_int();

  static const str c_alias("alias"), c_domain("domain"), c_id("id"), c_epid("epid");
  in.row.erase(c_alias);
  in.row.erase(c_domain);
  in.row.erase(c_id);
  users.set_row_map(account, in.row, true);

  write_alias_rows(result, in.aliases, files);

  if (!in.epid.empty() && !users.find(c_epid, in.epid))
    users.set(account, c_epid, in.epid, false, true);

  static const str messages_name("messages"), adrbook_name("adrbook"), webpages_name("webpages"),
      macs_name("macs"), chat_name("chat");
  std::vector<str> lists[4];
  std::vector<str> conversations;
  row_map body;
  read_row_element_lists(in.body, body, messages_name, lists[0], adrbook_name, lists[1],
                         webpages_name, lists[2], macs_name, lists[3], chat_name, conversations);

  for (const type_rule& rule : type_rules()) {
    if (!in.type.equals_cstring(rule.type)) continue;
    import_type_row(rule, domain_id, account, body, lists, files, colines_out);
    break;
  }

  // Conversations written beside the body (older documents) are taken too.
  in.chats.insert(in.chats.end(), conversations.begin(), conversations.end());
  if (later) {
    later->insert(later->end(), in.chats.begin(), in.chats.end());
    return;
  }
  for (const str& conversation : in.chats) import_conversation(domain_id, conversation);
}
