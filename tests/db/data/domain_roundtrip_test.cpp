// A domain exported and imported into an empty domain of the same system
// comes back whole: accounts of every kind with their names and display
// names, groups, voicemail messages with their files, conversations, and the
// rows of every other table the export writes, bound to the copy.

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "db/accounts/lookup.h"
#include "db/data/domain_export.h"
#include "db/data/domain_import.h"
#include "foundation/clock.h"
#include "foundation/str_util.h"
#include "pbx/mailbox_standin.h"
#include "pbx/user_macs.h"
#include "pbx/user_accessors.h"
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


// Every table the export writes comes back bound to the copy: the domain's
// own references, locations, administrators, web logins, shared and personal
// books and pages, button templates, numbers, phones, images, uploaded audio
// files, trunks, dial plans with their entries, group access, the files of
// attendants, greetings and pictures, and the types without files.
TEST_F(domain_roundtrip_test, EveryExportedTableComesBack) {
  int32_t source = add_domain("source.example");
  std::string src = std::to_string(source);
  int32_t carrier = row(trunks, {{"name", "carrier"}, {"domain", src}, {"uuid", "u-1"}});
  int32_t jazz = row(mohs, {{"name", "jazz"}});
  int32_t hq = row(locations, {{"name", "HQ"}, {"domain", src}, {"city", "Bonn"}});
  int32_t plan = row(dial_plan, {{"name", "Plan"}, {"domain", src}});
  row(dial_plan_entry,
      {{"id", std::to_string(plan)}, {"pattern", "9*"}, {"trunk", std::to_string(carrier)}});
  domains.set(source, s("default_dialplan"), str::str_int(plan), false, false);
  domains.set(source, s("moh"), str::str_int(jazz), false, false);
  domains.set(source, s("default_location"), str::str_int(hq), false, false);
  domains.set(source, s("display"), s("Source & Co"), true, false);
  row(admins, {{"name", "root"}, {"domain", src}, {"email", "root@example.com"}});
  disk_row(weblogin, {{"domain", src}, {"account", "alice"}, {"url", "/admin"}});
  int32_t desk = row(btmpl, {{"name", "Desk"}, {"domain", src}, {"buttons", "[1]"}});

  int32_t alice = account(source, "extensions", {"40", "alice"},
                          {{"personal", "2"}, {"first_name", "Alice"}});
  int32_t bob = account(source, "extensions", {"41"});
  users.set(alice, s("dial_plan"), str::str_int(plan), false, false);
  users.set(alice, s("location"), str::str_int(hq), true, false);
  int32_t ext = type_row(alice);
  std::string a = std::to_string(alice);
  extensions.set(ext, s("personal_greetings"), s("day night"), false, false);
  extensions.set(ext, s("picture"), from_std("http://{x-pre-http}/images/extensions" + a + ".bmp"),
                 true, false);
  ASSERT_TRUE(write_file(s("DAY"), from_std("recordings/personal" + a + "-day.wav")));
  ASSERT_TRUE(write_file(s("NIGHT"), from_std("recordings/personal" + a + "-night.wav")));
  ASSERT_TRUE(write_file(s("BMP"), from_std("recordings/extensions" + a + ".bmp")));

  int32_t welcome = row(audiofiles, {{"domain", src}, {"desc", "Welcome"}});
  ASSERT_TRUE(write_file(s("WELCOME"),
                         from_std("audio_upload/audio-" + std::to_string(welcome) + ".wav")));
  account(source, "hoots", {"60"}, {{"start_page_audio", std::to_string(welcome)}});
  account(source, "attendants", {"61"},
          {{"wavfile", "recordings/att-source.wav"}, {"wf2", "recordings/att2-source.wav"}});
  ASSERT_TRUE(write_file(s("ATT"), s("recordings/att-source.wav")));
  ASSERT_TRUE(write_file(s("ATT2"), s("recordings/att2-source.wav")));
  account(source, "alerts", {"62"}, {{"name", "Fire"}});
  account(source, "srvflags", {"63"}, {{"display", "Night"}});
  account(source, "orbits", {"64"}, {{"name", "Park"}});
  account(source, "callingcards", {"65"}, {{"display", "Card"}});

  row(adrbook, {{"domain", src}, {"name", "Shared"}});
  row(adrbook, {{"domain", src}, {"user", a}, {"name", "Friend"}});
  row(webpages, {{"domain", src}, {"name", "front"}, {"content", "<p>hi</p>"}});
  row(webpages, {{"domain", src}, {"user", a}, {"name", "mine"}});
  row(user_alias, {{"domain", src},
                   {"type", "did"},
                   {"name", "4930123"},
                   {"trunk", std::to_string(carrier)},
                   {"wav", "recordings/did-source.wav"}});
  ASSERT_TRUE(write_file(s("DID"), s("recordings/did-source.wav")));
  int32_t phone = row(macs, {{"adr", "001122334455"},
                             {"domain", src},
                             {"user", a + " " + std::to_string(bob)},
                             {"templ", std::to_string(desk)}});
  row(images, {{"domain", src}, {"user", a}, {"content", "PNG"}, {"mime", "image/png"}});
  int32_t sales = row(groups, {{"name", "sales"}, {"domain", src}});
  row(group_access, {{"ref", std::to_string(sales)}, {"user", std::to_string(bob)}});

  std::vector<str> chunks;
  export_domain(source, chunks);
  str archive;
  for (const str& c : chunks) archive += c;
  // The phone moves: its address must be free for the copy to take it.
  set_user_macs(phone, macs.get(phone, s("user")), str());
  macs.delete_row(phone);

  int32_t copy = add_domain("copy.example");
  std::string c = std::to_string(copy);
  ASSERT_TRUE(import_domain(copy, archive));
  EXPECT_EQ(take_picture(copy).accounts, take_picture(source).accounts);

  auto only = [&](table& tb, const char* column = "domain") {
    resultset rows = tb.select(s(column), from_std(c));
    EXPECT_EQ(rows.size(), 1u) << t(tb.name);
    return rows.empty() ? 0 : rows.first_id();
  };
  int32_t new_alice = find_account(copy, s("alice"));
  int32_t new_bob = find_account(copy, s("41"));
  ASSERT_NE(new_alice, 0);
  ASSERT_NE(new_bob, 0);
  std::string na = std::to_string(new_alice);

  // The domain row: its own name, the document's settings, references bound.
  int32_t new_hq = only(locations);
  int32_t new_plan = only(dial_plan);
  int32_t new_carrier = only(trunks);
  EXPECT_EQ(cell(domains, copy, "name"), "copy.example");
  EXPECT_EQ(cell(domains, copy, "display"), "Source & Co");
  EXPECT_EQ(cell(domains, copy, "default_location"), std::to_string(new_hq));
  EXPECT_EQ(cell(domains, copy, "default_dialplan"), std::to_string(new_plan));
  EXPECT_EQ(cell(domains, copy, "moh"), std::to_string(jazz));
  EXPECT_EQ(cell(locations, new_hq, "city"), "Bonn");
  EXPECT_EQ(cell(trunks, new_carrier, "uuid"), "");
  EXPECT_EQ(cell(users, new_alice, "location"), std::to_string(new_hq));
  EXPECT_EQ(cell(users, new_alice, "dial_plan"), std::to_string(new_plan));
  int32_t entry = dial_plan_entry.find(s("id"), str::str_int(new_plan));
  EXPECT_EQ(cell(dial_plan_entry, entry, "trunk"), std::to_string(new_carrier));
  EXPECT_EQ(cell(dial_plan_entry, entry, "pattern"), "9*");

  EXPECT_EQ(cell(admins, only(admins), "email"), "root@example.com");
  resultset logins = weblogin.select(s("domain"), from_std(c));
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(t(weblogin.get(logins.first_id(), s("url"))), "/admin");
  int32_t new_desk = only(btmpl);
  EXPECT_EQ(cell(btmpl, new_desk, "buttons"), "[1]");

  // Shared and personal books and pages.
  std::set<std::pair<std::string, std::string>> book, pages, want_book, want_pages;
  for (int32_t r : adrbook.select(s("domain"), from_std(c)))
    book.insert({cell(adrbook, r, "name"), cell(adrbook, r, "user")});
  for (int32_t r : webpages.select(s("domain"), from_std(c)))
    pages.insert({cell(webpages, r, "name"), cell(webpages, r, "user")});
  want_book = {{"Shared", ""}, {"Friend", na}};
  want_pages = {{"front", ""}, {"mine", na}};
  EXPECT_EQ(book, want_book);
  EXPECT_EQ(pages, want_pages);

  // The number, its trunk and its file under the new alias id.
  int32_t did = user_alias.find2(s("domain"), from_std(c), s("name"), s("4930123"));
  ASSERT_NE(did, 0);
  EXPECT_EQ(cell(user_alias, did, "trunk"), std::to_string(new_carrier));
  EXPECT_EQ(cell(user_alias, did, "user"), "");
  EXPECT_EQ(cell(user_alias, did, "wav"), "recordings/alias" + std::to_string(did) + ".wav");
  EXPECT_EQ(file(cell(user_alias, did, "wav")), "DID");

  // The phone with its accounts and template.
  int32_t new_phone = only(macs);
  EXPECT_EQ(cell(macs, new_phone, "adr"), "001122334455");
  std::set<str> phone_users = {str::str_int(new_alice), str::str_int(new_bob)};
  EXPECT_EQ(cell(macs, new_phone, "user"), t(join_set(phone_users, ' ')));
  EXPECT_EQ(cell(macs, new_phone, "templ"), std::to_string(new_desk));

  int32_t image = only(images);
  EXPECT_EQ(cell(images, image, "content"), "PNG");
  EXPECT_EQ(cell(images, image, "user"), na);
  int32_t audio = only(audiofiles);
  EXPECT_EQ(cell(audiofiles, audio, "name"),
            "audio_upload/audio-" + std::to_string(audio) + ".wav");
  EXPECT_EQ(file(cell(audiofiles, audio, "name")), "WELCOME");
  int32_t hoot = find_account(copy, s("60"));
  EXPECT_EQ(cell(hoots, type_row(hoot), "start_page_audio"), std::to_string(audio));

  int32_t sales_copy = only(groups);
  int32_t access = group_access.find(s("ref"), str::str_int(sales_copy));
  EXPECT_EQ(cell(group_access, access, "user"), std::to_string(new_bob));

  // Files of the account types under paths of the new account ids.
  int32_t att = find_account(copy, s("61"));
  std::string at = std::to_string(att);
  EXPECT_EQ(cell(attendants, type_row(att), "wavfile"), "recordings/att" + at + ".wav");
  EXPECT_EQ(file("recordings/att" + at + ".wav"), "ATT");
  EXPECT_EQ(cell(attendants, type_row(att), "wf2"), "recordings/att2_" + at + ".wav");
  EXPECT_EQ(file("recordings/att2_" + at + ".wav"), "ATT2");
  int32_t new_ext = type_row(new_alice);
  EXPECT_EQ(cell(extensions, new_ext, "personal_greetings"), "1 2");
  EXPECT_EQ(cell(extensions, new_ext, "personal"), "2");
  EXPECT_EQ(cell(extensions, new_ext, "first_name"), "Alice");
  EXPECT_EQ(file(to_std(personal_greeting_file(new_alice, s("1")))), "DAY");
  EXPECT_EQ(file(to_std(personal_greeting_file(new_alice, s("2")))), "NIGHT");
  EXPECT_EQ(cell(extensions, new_ext, "picture"),
            "http://{x-pre-http}/images/extensions" + na + ".bmp");
  EXPECT_EQ(file("recordings/extensions" + na + ".bmp"), "BMP");
  EXPECT_EQ(cell(alerts, type_row(find_account(copy, s("62"))), "name"), "Fire");
  EXPECT_EQ(cell(srvflags, type_row(find_account(copy, s("63"))), "display"), "Night");
  EXPECT_EQ(cell(orbits, type_row(find_account(copy, s("64"))), "name"), "Park");
  EXPECT_EQ(cell(callingcards, type_row(find_account(copy, s("65"))), "display"), "Card");
}

}  // namespace
}  // namespace import_test
