// A domain exported and imported into an empty domain of the same system
// comes back whole: accounts of every kind with their names and display
// names, groups, voicemail messages with their files, conversations.

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "db/accounts/lookup.h"
#include "db/data/domain_export.h"
#include "db/data/domain_import.h"
#include "foundation/clock.h"
#include "pbx/mailbox_standin.h"
#include "pbx/registrations_standin.h"
#include "tests/db/data/domain_import_fixture.h"

namespace import_test {
namespace {

class domain_roundtrip_test : public import_tables {
 protected:
  int32_t account(int32_t domain, const char* type, std::initializer_list<const char*> names,
                  const cells& type_cells = {}) {
    int32_t id = add_account(domain, type, names, type_cells);
    for (int32_t a : user_alias.select(s("user"), str::str_int(id)))
      user_alias.set(a, s("display"), from_std("Display of " + cell(user_alias, a, "name")), true,
                     false);
    return id;
  }
  static str name_of(const str& id_text) { return user_name(id_text.to_int()); }

  // Everything compared, keyed by names so that ids may differ.
  struct picture {
    std::set<std::tuple<std::string, std::string>> accounts;               // primary name, type
    std::set<std::tuple<std::string, std::string, std::string>> aliases;   // account, name, display
    std::set<std::tuple<std::string, std::string, std::string>> groups;    // name, owner, scope
    std::set<std::tuple<std::string, std::string, std::string>> members;   // group, user, sort
    std::set<std::tuple<std::string, std::string>> permissions;            // group, permission
    std::set<std::tuple<std::string, std::string, std::string>> messages;  // account, file, comment
    std::set<std::tuple<std::string, std::string, std::string, std::string>>
        chats;                                                  // u, n, e, msgs
    std::set<std::tuple<std::string, std::string>> type_files;  // account, bytes of its prompt
    bool operator==(const picture& o) const {
      return accounts == o.accounts && aliases == o.aliases && groups == o.groups &&
             members == o.members && permissions == o.permissions && messages == o.messages &&
             chats == o.chats && type_files == o.type_files;
    }
  };

  static std::string party(const str& value) {
    if (value.at(0) != '@') return to_std(value);
    return "@" + to_std(name_of(value.substr_from(1)));
  }

  picture take_picture(int32_t domain) {
    picture p;
    const str domain_text = str::str_int(domain);
    for (int32_t a : users.select(s("domain"), domain_text)) {
      std::string name = to_std(user_name(a));
      p.accounts.insert({name, cell(users, a, "type")});
      for (int32_t al : user_alias.select(s("user"), str::str_int(a)))
        p.aliases.insert({name, cell(user_alias, al, "name"), cell(user_alias, al, "display")});
      for (int32_t m : messages.select(s("user"), str::str_int(a)))
        p.messages.insert(
            {name, file(cell(messages, m, "filename")), cell(messages, m, "comment")});
      for (int32_t c : chist.select(s("u"), str::str_int(a))) {
        std::string texts;
        for (int32_t m : chat.select(s("r"), str::str_int(c)))
          texts += to_std(chat.get(m, s("m"))) + "|";
        p.chats.insert({name, party(chist.get(c, s("n"))), party(chist.get(c, s("e"))), texts});
      }
      std::string type = cell(users, a, "type");
      if (type == "acds") p.type_files.insert({name, file(cell(acds, type_row(a), "wavfile0"))});
      if (type == "ivrnodes")
        p.type_files.insert({name, file(cell(ivrnodes, type_row(a), "wavfile"))});
    }
    for (int32_t g : groups.select(s("domain"), domain_text)) {
      std::string name = cell(groups, g, "name");
      p.groups.insert({name, to_std(name_of(groups.get(g, s("owner")))), cell(groups, g, "scope")});
      for (int32_t m : group_members.select(s("ref"), str::str_int(g))) {
        str user = group_members.get(m, s("user"));
        p.members.insert({name, user.equals_cstring("*") ? "*" : to_std(name_of(user)),
                          cell(group_members, m, "sort")});
      }
      for (int32_t perm : group_permissions.select(s("ref"), str::str_int(g)))
        p.permissions.insert({name, cell(group_permissions, perm, "name")});
    }
    return p;
  }
};

TEST_F(domain_roundtrip_test, ExportedDomainImportsWhole) {
  int32_t source = add_domain("source.example");
  std::string src = std::to_string(source);
  int32_t carrier = row(trunks, {{"name", "carrier"}, {"domain", src}});
  int32_t alice = account(source, "extensions", {"40", "alice"}, {{"name_use", "true"}});
  int32_t bob = account(source, "extensions", {"41"});
  account(source, "hunts", {"50"});
  account(source, "conferences", {"80", "8080"});
  account(source, "colines", {"90"}, {{"trunk", std::to_string(carrier)}});
  int32_t acd = account(source, "acds", {"60"}, {{"wavfile0", "recordings/acd-source.wav"}});
  account(source, "ivrnodes", {"70"}, {{"wavfile", "recordings/ivr-source.wav"}});
  ASSERT_TRUE(write_file(s("ACD PROMPT"), s("recordings/acd-source.wav")));
  ASSERT_TRUE(write_file(s("IVR PROMPT"), s("recordings/ivr-source.wav")));
  ASSERT_TRUE(write_file(s("NAME"), recorded_name_file(alice)));
  (void)acd;

  std::string now = std::to_string(now_ms() / 1000);
  for (int k = 0; k < 3; ++k) {
    int32_t m = row(messages, {{"user", std::to_string(alice)},
                               {"type", "vmail"},
                               {"start", now},
                               {"comment", "message " + std::to_string(k)},
                               {"new", k == 0 ? "true" : "false"}});
    std::string path = "recordings/msg" + std::to_string(m) + ".wav";
    messages.set(m, s("filename"), from_std(path), true, false);
    ASSERT_TRUE(write_file(from_std("VOICE " + std::to_string(k)), from_std(path)));
  }
  int32_t conversation = disk_row(chist, {{"u", std::to_string(alice)},
                                          {"n", "@" + std::to_string(bob)},
                                          {"e", "@" + std::to_string(alice)},
                                          {"l", std::to_string(bob)}});
  disk_row(chat, {{"r", std::to_string(conversation)}, {"m", "hello <bob> & co"}});
  disk_row(chat, {{"r", std::to_string(conversation)}, {"m", "second"}});
  disk_row(chist,
           {{"u", std::to_string(bob)}, {"n", "+15551234"}, {"e", "@" + std::to_string(bob)}});

  int32_t sales = row(
      groups,
      {{"name", "sales"}, {"domain", src}, {"owner", std::to_string(alice)}, {"scope", "domain"}});
  row(group_members,
      {{"ref", std::to_string(sales)}, {"user", std::to_string(bob)}, {"sort", "1"}});
  row(group_members, {{"ref", std::to_string(sales)}, {"user", "*"}, {"sort", "2"}});
  row(group_permissions, {{"ref", std::to_string(sales)}, {"name", "call"}});
  row(group_permissions, {{"ref", std::to_string(sales)}, {"name", "park"}});

  std::vector<str> chunks;
  export_domain(source, chunks);
  str archive;
  for (const str& c : chunks) archive += c;

  int32_t copy = add_domain("copy.example");
  ASSERT_TRUE(import_domain(copy, archive));

  picture before = take_picture(source);
  picture after = take_picture(copy);
  EXPECT_EQ(after.accounts, before.accounts);
  EXPECT_EQ(after.aliases, before.aliases);
  EXPECT_EQ(after.groups, before.groups);
  EXPECT_EQ(after.members, before.members);
  EXPECT_EQ(after.permissions, before.permissions);
  EXPECT_EQ(after.messages, before.messages);
  EXPECT_EQ(after.chats, before.chats);
  EXPECT_EQ(after.type_files, before.type_files);
  EXPECT_EQ(before.accounts.size(), 7u);
  EXPECT_EQ(before.messages.size(), 3u);
  EXPECT_EQ(before.chats.size(), 2u);

  // Files live under paths of the new ids, the source's stay untouched.
  int32_t new_alice = find_account(copy, s("alice"));
  ASSERT_NE(new_alice, 0);
  EXPECT_EQ(file(to_std(recorded_name_file(new_alice))), "NAME");
  EXPECT_EQ(file("recordings/acd-source.wav"), "ACD PROMPT");
  int32_t new_line = find_account(copy, s("90"));
  EXPECT_EQ(cell(colines, type_row(new_line), "trunk"),
            std::to_string(trunks.find2(s("name"), s("carrier"), s("domain"), str::str_int(copy))));
}

}  // namespace
}  // namespace import_test
