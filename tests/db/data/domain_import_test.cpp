// Domain import: the archive and document checks that refuse a damaged
// upload whole, the elements bound to the target domain, and the passes that
// turn names back into ids.

#include "db/data/domain_import.h"

#include <gtest/gtest.h>

#include "db/accounts/lookup.h"
#include "tests/db/data/domain_import_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/standin_records.h"
#include "tests/support/user_mac_rows.h"

namespace import_test {
namespace {

class domain_import_test : public import_tables {
 protected:
  void SetUp() override {
    import_tables::SetUp();
    target = add_domain("target.example");
    target_text = std::to_string(target);
  }
  // Row counts of every in-memory table, to show that nothing was written.
  static std::map<std::string, int32_t> counts() {
    std::map<std::string, int32_t> out;
    for (const schema_table& each : schema_catalogue)
      if (each.memory)
        out[t(each.memory->name)] = each.memory->row_count();
      else
        out[t(each.disk->name)] = each.disk->size();
    return out;
  }
  int32_t target = 0;
  std::string target_text;
};

TEST_F(domain_import_test, RefusedArchivesChangeNothing) {
  const std::string good_users =
      "<users><type>hunts</type><primary-name><name>40</name></primary-name><body/></users>"
      "<trunks><name>t</name></trunks>";
  // An archive with a bad entry after a good document: the name of entry
  // "1" gets a blank.
  const std::string good = doc(good_users);
  std::string tail = to_std(archive(good, {{s("1"), s("abc")}}));
  tail.replace(512 + (good.size() + 511) / 512 * 512, 3, "b c");
  tar_writer writer;
  writer.add_file(s("1"), s("x"));
  std::vector<str> chunks;
  writer.finish(chunks);
  str no_document;
  for (const str& c : chunks) no_document += c;
  struct refused {
    const char* what;
    str bytes;
  } cases[] = {
      {"root of another name",
       archive("<?xml version=\"1.0\"?>\r\n<other>" + good_users + "</other>")},
      {"no document", no_document},
      {"document cut short", archive(good.substr(0, 80))},
      {"inner element cut short",
       archive("<domain version=\"1\"><users><type>hunts</type><primary-name><name>4"
               "</domain>")},
      {"bad entry after the document", from_std(tail)},
      {"garbage", s("this is not an archive at all")},
      {"empty", str()},
  };
  auto before = counts();
  for (const refused& c : cases) {
    SCOPED_TRACE(c.what);
    log_capture log;
    EXPECT_FALSE(import_domain(target, c.bytes));
    EXPECT_EQ(counts(), before);
    EXPECT_FALSE(log.texts().empty());
  }
  EXPECT_FALSE(import_domain(target + 50, archive(doc(good_users))));
  EXPECT_EQ(counts(), before);
  EXPECT_TRUE(import_domain(target, archive(doc(good_users))));
  EXPECT_EQ(trunks.row_count(), 1);
}

TEST_F(domain_import_test, DomainsElementKeepsNameAndAliasesAreIgnored) {
  domains.set(target, s("display"), s("old"), true, false);
  domains.set(target, s("tz"), s("Europe/Berlin"), true, false);
  ASSERT_TRUE(import_domain(
      target, archive(doc("<domains><name>other.example</name><display>A &amp; B</display>"
                          "</domains><alias>other.example</alias><alias>x.example</alias>"))));
  EXPECT_EQ(cell(domains, target, "name"), "target.example");
  EXPECT_EQ(cell(domains, target, "display"), "A & B");
  EXPECT_EQ(cell(domains, target, "tz"), "Europe/Berlin");
  EXPECT_EQ(domain_alias.row_count(), 1);
}

TEST_F(domain_import_test, DialPlanEntryTrunksPreferTheDomainThenGlobal) {
  int32_t other = add_domain("other.example");
  int32_t own = row(trunks, {{"name", "both"}, {"domain", target_text}});
  row(trunks, {{"name", "both"}, {"global", "true"}});
  int32_t global = row(trunks, {{"name", "global-only"}, {"global", "true"}});
  row(trunks, {{"name", "elsewhere"}, {"domain", std::to_string(other)}});
  ASSERT_TRUE(import_domain(
      target,
      archive(
          doc("<dial_plan><name>plan</name>"
              "<dial_plan_entry><pattern>1</pattern><trunk>both</trunk></dial_plan_entry>"
              "<dial_plan_entry><pattern>2</pattern><trunk>global-only</trunk></dial_plan_entry>"
              "<dial_plan_entry><pattern>3</pattern><trunk>elsewhere</trunk></dial_plan_entry>"
              "</dial_plan>"))));
  int32_t plan = dial_plan.find(s("name"), s("plan"));
  ASSERT_NE(plan, 0);
  EXPECT_EQ(cell(dial_plan, plan, "domain"), target_text);
  std::map<std::string, std::string> trunk_of;
  for (int32_t e : dial_plan_entry.select(s("id"), str::str_int(plan)))
    trunk_of[cell(dial_plan_entry, e, "pattern")] = cell(dial_plan_entry, e, "trunk");
  EXPECT_EQ(trunk_of["1"], std::to_string(own));
  EXPECT_EQ(trunk_of["2"], std::to_string(global));
  EXPECT_EQ(trunk_of["3"], "elsewhere");
}

TEST_F(domain_import_test, CoLineWithoutTrunkOfTheDomainIsRemoved) {
  row(trunks, {{"name", "global-only"}, {"global", "true"}});
  int32_t own = row(trunks, {{"name", "mine"}, {"domain", target_text}});
  log_capture log;
  ASSERT_TRUE(import_domain(
      target, archive(doc("<users><type>colines</type><primary-name><name>line1</name>"
                          "</primary-name><body><trunk>global-only</trunk></body></users>"
                          "<users><type>colines</type><primary-name><name>line2</name>"
                          "</primary-name><body><trunk>mine</trunk></body></users>"))));
  int32_t line1 = find_account(target, s("line1"));
  int32_t line2 = find_account(target, s("line2"));
  ASSERT_NE(line1, 0);
  ASSERT_NE(line2, 0);
  EXPECT_FALSE(colines.row_exists(type_row(line1)));
  EXPECT_EQ(cell(colines, type_row(line2), "trunk"), std::to_string(own));
  bool logged = false;
  for (const std::string& line : log.texts())
    logged = logged || line == "Trunk global-only not found, removing CO-line line1";
  EXPECT_TRUE(logged);
}

TEST_F(domain_import_test, GroupsBindOwnersMembersAndAccess) {
  int32_t alice = add_account(target, "extensions", {"alice"});
  int32_t disabled = add_account(target, "extensions", {"bob"});
  users.set(disabled, s("disabled"), s("true"), true, false);
  ASSERT_TRUE(import_domain(
      target, archive(doc("<group><name>sales</name><owner>alice</owner><scope>x</scope>"
                          "<member><user>*</user><sort>1</sort></member>"
                          "<member><user>alice</user><sort>2</sort></member>"
                          "<member><user>bob</user><sort>3</sort></member>"
                          "<permission><name>call</name></permission>"
                          "<access><user>alice</user></access></group>"))));
  int32_t group = groups.find(s("name"), s("sales"));
  ASSERT_NE(group, 0);
  EXPECT_EQ(cell(groups, group, "owner"), std::to_string(alice));
  EXPECT_EQ(cell(groups, group, "domain"), target_text);
  std::map<std::string, std::string> member_by_sort;
  for (int32_t m : group_members.select(s("ref"), str::str_int(group)))
    member_by_sort[cell(group_members, m, "sort")] = cell(group_members, m, "user");
  EXPECT_EQ(member_by_sort, (std::map<std::string, std::string>{
                                {"1", "*"}, {"2", std::to_string(alice)}, {"3", ""}}));
  int32_t permission = group_permissions.find(s("ref"), str::str_int(group));
  EXPECT_EQ(cell(group_permissions, permission, "name"), "call");
  int32_t access = group_access.find(s("ref"), str::str_int(group));
  EXPECT_EQ(cell(group_access, access, "user"), std::to_string(alice));
}

TEST_F(domain_import_test, MacsAreBoundOnceAndExistingAddressesSkipped) {
  int32_t other = add_domain("other.example");
  int32_t existing = row(macs, {{"adr", "001122334455"}, {"domain", std::to_string(other)}});
  int32_t alice = add_account(target, "extensions", {"alice"});
  int32_t bob = add_account(target, "extensions", {"bob"});
  row(btmpl, {{"name", "desk"}, {"domain", std::to_string(other)}});
  ASSERT_TRUE(import_domain(
      target,
      archive(doc("<btmpl><name>desk</name><buttons>[1]</buttons><defaults>d</defaults></btmpl>"
                  "<macs><adr>001122334455</adr><user>alice</user></macs>"
                  "<macs><adr>00aabbccddee</adr><user>bob alice nobody</user><templ>desk</templ>"
                  "<buttons>{\"buttons\":[]}</buttons><pass>secret</pass></macs>"))));
  int32_t tmpl = btmpl.find2(s("name"), s("desk"), s("domain"), from_std(target_text));
  ASSERT_NE(tmpl, 0);
  EXPECT_EQ(t(button_lists[tmpl]), "[1]");
  EXPECT_EQ(t(button_defaults[{target, tmpl}]), "d");

  EXPECT_EQ(cell(macs, existing, "domain"), std::to_string(other));
  EXPECT_EQ(macs.row_count(), 2);
  int32_t added = macs.find(s("adr"), s("00aabbccddee"));
  ASSERT_NE(added, 0);
  std::string ids = std::to_string(alice) + " " + std::to_string(bob);
  if (std::to_string(bob) < std::to_string(alice))
    ids = std::to_string(bob) + " " + std::to_string(alice);
  EXPECT_EQ(cell(macs, added, "user"), ids);
  EXPECT_EQ(cell(macs, added, "templ"), std::to_string(tmpl));
  EXPECT_EQ(cell(macs, added, "domain"), target_text);
  ASSERT_EQ(rps_requests.size(), 1u);
  EXPECT_EQ(t(rps_requests[0].macs), "00aabbccddee");
  EXPECT_TRUE(rps_requests[0].add);
  EXPECT_EQ(user_button_templates[added], tmpl);
  EXPECT_TRUE(user_mac_rows(alice).contains(added));
  EXPECT_TRUE(user_mac_rows(bob).contains(added));
}

TEST_F(domain_import_test, NumbersAndAudioFilesGetPathsFromTheirNewIds) {
  int32_t other = add_domain("other.example");
  int32_t stranger = add_account(other, "extensions", {"stranger"});
  row(trunks, {{"name", "carrier"}, {"domain", target_text}});
  log_capture log;
  ASSERT_TRUE(import_domain(
      target,
      archive(doc("<did><name>5551000</name><type>did</type><wav>1</wav><trunk>carrier</trunk>"
                  "<user>" +
                  std::to_string(stranger) +
                  "</user></did>"
                  "<did><name>5551001</name><type>did</type><wav>9</wav></did>"
                  "<audiofiles><name>2</name><desc>welcome</desc></audiofiles>"
                  "<audiofiles><name>../../etc/passwd</name><desc>evil</desc></audiofiles>"),
              {{s("1"), s("RIFFdid")}, {s("2"), s("RIFFaudio")}})));
  int32_t did = user_alias.find(s("name"), s("5551000"));
  ASSERT_NE(did, 0);
  std::string path = "recordings/alias" + std::to_string(did) + ".wav";
  EXPECT_EQ(cell(user_alias, did, "wav"), path);
  EXPECT_EQ(file(path), "RIFFdid");
  EXPECT_EQ(cell(user_alias, did, "user"), "");
  EXPECT_EQ(cell(user_alias, did, "domain"), target_text);
  EXPECT_EQ(cell(user_alias, did, "trunk"), std::to_string(trunks.find(s("name"), s("carrier"))));

  int32_t missing = user_alias.find(s("name"), s("5551001"));
  std::string missing_path = "recordings/alias" + std::to_string(missing) + ".wav";
  EXPECT_EQ(cell(user_alias, missing, "wav"), missing_path);
  EXPECT_FALSE(exists(missing_path));

  int32_t welcome = audiofiles.find(s("desc"), s("welcome"));
  std::string audio = "audio_upload/audio-" + std::to_string(welcome) + ".wav";
  EXPECT_EQ(cell(audiofiles, welcome, "name"), audio);
  EXPECT_EQ(file(audio), "RIFFaudio");
  int32_t evil = audiofiles.find(s("desc"), s("evil"));
  EXPECT_EQ(cell(audiofiles, evil, "name"), "audio_upload/audio-" + std::to_string(evil) + ".wav");
  bool logged = false;
  for (const std::string& line : log.texts())
    logged = logged || line.find("entry 9") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(domain_import_test, AccountsGetDialPlansLocationsAndPagingAudio) {
  int32_t plan = row(dial_plan, {{"name", "plan"}, {"domain", target_text}});
  int32_t global_plan = row(dial_plan, {{"name", "global"}, {"global", "true"}});
  int32_t moh = row(mohs, {{"name", "jazz"}});
  // An account that existed before keeps an id in dial_plan.
  int32_t before = add_account(target, "extensions", {"old"});
  users.set(before, s("dial_plan"), str::str_int(plan), true, false);
  ASSERT_TRUE(import_domain(
      target,
      archive(doc("<domains><default_dialplan>global</default_dialplan><moh>jazz</moh>"
                  "<default_location>hq</default_location></domains>"
                  "<locations><name>hq</name></locations>"
                  "<audiofiles><name>1</name><desc>start</desc></audiofiles>"
                  "<users><type>extensions</type><dial_plan>plan</dial_plan><location>hq</location>"
                  "<primary-name><name>40</name></primary-name><body/></users>"
                  "<users><type>hoots</type><dial_plan>nope</dial_plan>"
                  "<primary-name><name>50</name></primary-name>"
                  "<body><start_page_audio>start</start_page_audio>"
                  "<end_page_audio>missing</end_page_audio></body></users>"),
              {{s("1"), s("RIFF")}})));
  int32_t location = locations.find(s("name"), s("hq"));
  int32_t ext = find_account(target, s("40"));
  int32_t hoot = find_account(target, s("50"));
  ASSERT_NE(ext, 0);
  ASSERT_NE(hoot, 0);
  EXPECT_EQ(cell(users, ext, "dial_plan"), std::to_string(plan));
  EXPECT_EQ(cell(users, ext, "location"), std::to_string(location));
  EXPECT_EQ(cell(users, hoot, "dial_plan"), "nope");
  EXPECT_EQ(cell(users, before, "dial_plan"), std::to_string(plan));
  EXPECT_EQ(cell(hoots, type_row(hoot), "start_page_audio"),
            std::to_string(audiofiles.find(s("desc"), s("start"))));
  EXPECT_EQ(cell(hoots, type_row(hoot), "end_page_audio"), "missing");
  EXPECT_EQ(cell(domains, target, "default_dialplan"), std::to_string(global_plan));
  EXPECT_EQ(cell(domains, target, "moh"), std::to_string(moh));
  EXPECT_EQ(cell(domains, target, "default_location"), std::to_string(location));
  bool ext_updated = false;
  for (const auto& update : pickup_group_updates) ext_updated = ext_updated || update.second == ext;
  EXPECT_TRUE(ext_updated);
}

TEST_F(domain_import_test, SharedRowsBelongToTheTargetDomainOnly) {
  int32_t other = add_domain("other.example");
  int32_t stranger = add_account(other, "extensions", {"stranger"});
  int32_t alice = add_account(target, "extensions", {"alice"});
  std::string sid = std::to_string(stranger);
  ASSERT_TRUE(import_domain(
      target, archive(doc("<adrbook><name>Smith</name><user>" + sid + "</user><domain>" +
                          std::to_string(other) +
                          "</domain></adrbook>"
                          "<webpages><name>page</name><user>" +
                          sid +
                          "</user></webpages>"
                          "<admins><name>root</name></admins>"
                          "<weblogin><account>alice</account><url>/x</url></weblogin>"
                          "<images><user>alice</user><content>1</content></images>"
                          "<images><user>stranger</user><content>7</content></images>"),
                      {{s("1"), s("\x89PNG")}})));
  int32_t book = adrbook.find(s("name"), s("Smith"));
  EXPECT_EQ(cell(adrbook, book, "user"), "");
  EXPECT_EQ(cell(adrbook, book, "domain"), target_text);
  int32_t page = webpages.find(s("name"), s("page"));
  EXPECT_EQ(cell(webpages, page, "user"), "");
  EXPECT_EQ(cell(admins, admins.find(s("name"), s("root")), "domain"), target_text);
  int32_t login = weblogin.find(s("domain"), from_std(target_text));
  ASSERT_NE(login, 0);
  EXPECT_EQ(t(weblogin.get(login, s("url"))), "/x");
  std::map<std::string, std::string> content_by_user;
  for (int32_t image : images.select(s("domain"), from_std(target_text)))
    content_by_user[cell(images, image, "user")] = cell(images, image, "content");
  EXPECT_EQ(content_by_user,
            (std::map<std::string, std::string>{{std::to_string(alice), "\x89PNG"}, {"", "7"}}));
}

TEST_F(domain_import_test, GarbageDocumentsNeverCrash) {
  const char* pieces[] = {"<users>",
                          "</users>",
                          "<body>",
                          "</body>",
                          "<chat>",
                          "<c>",
                          "<t>",
                          "&amp;",
                          "<",
                          ">",
                          "/>",
                          "<!-- x -->",
                          "<?x?>",
                          "<did>",
                          "<wav>1</wav>",
                          "<type>acds</type>",
                          "<primary-name><name>7</name></primary-name>",
                          "<group><member>",
                          "<dial_plan><dial_plan_entry>",
                          "\x01\xff"};
  uint32_t seed = 7;
  for (int round = 0; round < 300; ++round) {
    std::string inner;
    for (int k = 0; k < 12; ++k) {
      seed = seed * 1103515245 + 12345;
      inner += pieces[(seed >> 16) % (sizeof pieces / sizeof pieces[0])];
    }
    import_domain(target, archive(doc(inner), {{s("1"), s("x")}}));
  }
  SUCCEED();
}

}  // namespace
}  // namespace import_test
