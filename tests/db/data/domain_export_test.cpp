// Domain backup export: the domain.xml document, its numbered files and the
// archive, against the tables of a scratch working directory.

#include "db/data/domain_export.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "db/accounts/lookup.h"
#include "db/data/domain_import.h"
#include "db/schema/tables.h"
#include "foundation/file_util.h"
#include "foundation/program_info.h"
#include "tests/db/data/domain_import_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"

namespace {

using cells = std::vector<std::pair<const char*, std::string>>;
using entries = std::vector<std::pair<std::string, std::string>>;

// The entries of a tar archive in archive order, read straight from the
// header blocks (name and octal size) without our own reader.
entries untar(const std::string& archive) {
  entries out;
  size_t at = 0;
  while (at + 512 <= archive.size()) {
    const std::string header = archive.substr(at, 512);
    if (header.find_first_not_of('\0') == std::string::npos) break;
    std::string name = header.substr(0, header.find('\0'));
    size_t size = std::stoul(header.substr(124, 11), nullptr, 8);
    out.emplace_back(name, archive.substr(at + 512, size));
    at += 512 + (size + 511) / 512 * 512;
  }
  return out;
}

std::vector<std::string> names_of(const entries& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.first);
  return out;
}

std::string head() {
  return std::string("<?xml version=\"1.0\"?>\r\n<domain version=\"") + tellmar_version + "\">";
}

class domain_export_test : public import_test::import_tables {
 protected:
  static int32_t add_alias(int32_t domain, int32_t account, const cells& values) {
    cells all = values;
    all.push_back({"user", std::to_string(account)});
    all.push_back({"domain", std::to_string(domain)});
    return row(user_alias, all);
  }
  // An account of the type with its type row; the alias named name is its
  // primary one.
  static int32_t new_account(int32_t domain, const char* name, const char* type,
                             const cells& type_cells, const cells& user_cells = {}) {
    int32_t type_id = is_table_name(str(type)) ? row(find_table(str(type)), type_cells) : 7;
    cells all = user_cells;
    all.push_back({"domain", std::to_string(domain)});
    all.push_back({"type", type});
    all.push_back({"id", std::to_string(type_id)});
    int32_t account = row(users, all);
    int32_t alias = add_alias(domain, account, {{"name", name}});
    users.set(account, str("alias"), str::str_int(alias), true, false);
    return account;
  }
  static void media(const char* path, const std::string& bytes) {
    ASSERT_TRUE(write_file(from_std(bytes), str(path)));
  }

  // Exports the domain; the archive as one text and its entries.
  entries run_export(int32_t domain) {
    std::vector<str> chunks;
    export_domain(domain, chunks);
    tar.clear();
    for (const str& c : chunks) tar += to_std(c);
    entries list = untar(tar);
    xml = list.empty() ? std::string() : list.front().second;
    return list;
  }
  bool doc_has(const std::string& part) const { return xml.find(part) != std::string::npos; }

  std::string tar;
  std::string xml;
};

TEST_F(domain_export_test, DomainWithoutRowsGivesDomainsAndAliasesOnly) {
  int32_t domain = add_domain("a.example");
  domains.set(domain, str("display"), str("A & \"B\" <c>"), true, false);
  row(domain_alias, {{"domain", std::to_string(domain)}, {"name", "b.example"}});
  row(domain_alias, {{"domain", std::to_string(domain)}, {"name", ""}});
  entries list = run_export(domain);
  EXPECT_EQ(names_of(list), std::vector<std::string>{"domain.xml"});
  EXPECT_EQ(xml, head() +
                     "<domains><display>A &amp; &quot;B&quot; &lt;c&gt;</display>"
                     "<name>a.example</name></domains><alias>a.example</alias>"
                     "<alias>b.example</alias><alias></alias></domain>");
  EXPECT_EQ(tar.size() % 512, 0u);
}

TEST_F(domain_export_test, DomainIdWithoutRowGivesEmptyDomainsElement) {
  run_export(42);
  EXPECT_EQ(xml, head() + "<domains></domains></domain>");
}

TEST_F(domain_export_test, DomainReferencesBecomeNames) {
  int32_t domain = add_domain("a.example");
  std::string d = std::to_string(domain);
  int32_t plan = row(dial_plan, {{"name", "Plan <1>"}, {"domain", d}});
  int32_t moh = row(mohs, {{"name", "jazz.wav"}});
  int32_t place = row(locations, {{"name", "HQ"}, {"domain", d}, {"city", "Bonn"}});
  domains.set(domain, str("default_dialplan"), str::str_int(plan), false, false);
  domains.set(domain, str("moh"), str::str_int(moh), false, false);
  domains.set(domain, str("default_location"), str::str_int(place + 50), true, false);
  run_export(domain);
  EXPECT_TRUE(doc_has("<domains><default_dialplan>Plan &lt;1&gt;</default_dialplan>"
                      "<moh>jazz.wav</moh><name>a.example</name></domains>"))
      << xml;
  EXPECT_TRUE(doc_has("<locations><city>Bonn</city><name>HQ</name></locations>")) << xml;
  EXPECT_TRUE(doc_has("<dial_plan><name>Plan &lt;1&gt;</name></dial_plan>")) << xml;
}

TEST_F(domain_export_test, WriteRowElementEscapesSkipsEmptyAndKeepsByteOrder) {
  struct test_case {
    const char* label;
    std::vector<std::pair<const char*, const char*>> row;
    const char* name;
    const char* want;
  } cases[] = {
      {"escapes", {{"comment", "a<b & \"c\" 'd' >"}, {"name", "x"}}, "alias-name",
       "<alias-name><comment>a&lt;b &amp; &quot;c&quot; &apos;d&apos; &gt;</comment>"
       "<name>x</name></alias-name>"},
      {"empty cell gives no element", {{"display", ""}, {"name", "x"}}, "r", "<r><name>x</name></r>"},
      {"children only without a name", {{"b", "2"}, {"a", "1"}}, "", "<a>1</a><b>2</b>"},
      {"bytewise order",
       {{"wav", "w"}, {"type", "t"}, {"trunk", "k"}, {"text", "x"}, {"name", "n"},
        {"display", "d"}, {"comment", "c"}, {"Z", "z"}},
       "",
       "<Z>z</Z><comment>c</comment><display>d</display><name>n</name><text>x</text>"
       "<trunk>k</trunk><type>t</type><wav>w</wav>"},
      {"all empty", {{"a", ""}}, "e", "<e></e>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::map<str, str> row;
    for (const auto& [k, v] : c.row) row[str(k)] = str(v);
    str out("before");
    write_row_element(out, row, str(c.name));
    EXPECT_EQ(to_std(out), std::string("before") + c.want);
  }
}

TEST_F(domain_export_test, MediaPathsOutsideTheMediaDirectoriesAreRefused) {
  struct test_case {
    const char* path;
    bool ok;
  } cases[] = {
      {"recordings/name5.wav", true},
      {"recordings/sub/x.wav", true},
      {"audio_upload/audio-3.wav", true},
      {"recordings/..x.wav", true},
      {"", false},
      {"recordings", false},
      {"recordings/", false},
      {"/etc/passwd", false},
      {"/work/recordings/x.wav", false},
      {"../recordings/x.wav", false},
      {"recordings/../../etc/passwd", false},
      {"recordings/./x.wav", false},
      {"recordings/..", false},
      {"recordings\\..\\..\\etc\\passwd", false},
      {"pbx.xml", false},
      {"users/12.xml", false},
      {"recordingsx/y.wav", false},
      {"Recordings/x.wav", false},
      {"$s/tone.wav", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_exportable_media_path(str(c.path)), c.ok);
  }
  EXPECT_FALSE(is_exportable_media_path(str("recordings/a\0b", 14)));
}

TEST_F(domain_export_test, ExportRowFileNumbersOnlyReadableMediaFiles) {
  media("recordings/good.wav", "RIFF1");
  media("recordings/empty.wav", "");
  media("outside.wav", "secret");
  struct test_case {
    const char* path;
    const char* want;  // the column afterwards; null: removed
    bool numbered;
    bool logged;
  } cases[] = {
      {"", nullptr, false, false},
      {"$s/tone.wav", "old", false, false},
      {"recordings/good.wav", "5", true, false},
      {"recordings/missing.wav", nullptr, false, false},
      {"recordings/empty.wav", nullptr, false, false},
      {"outside.wav", nullptr, false, true},
      {"../outside.wav", nullptr, false, true},
      {"recordings/../outside.wav", nullptr, false, true},
      {"/etc/hostname", nullptr, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    log_capture log(9);
    std::map<str, str> row{{str("wav"), str("old")}, {str("name"), str("n")}};
    std::map<str, str> files;
    int32_t counter = 5;
    export_row_file(str(c.path), str("wav"), row, files, counter);
    if (c.want)
      EXPECT_EQ(to_std(row[str("wav")]), c.want);
    else
      EXPECT_EQ(row.count(str("wav")), 0u);
    EXPECT_EQ(to_std(row[str("name")]), "n");
    EXPECT_EQ(counter, c.numbered ? 6 : 5);
    EXPECT_EQ(files.size(), c.numbered ? 1u : 0u);
    if (c.numbered) {
      EXPECT_EQ(to_std(files[str("5")]), "RIFF1");
    }
    size_t refusals = 0;
    for (const std::string& line : log.texts())
      if (line.find("not in a media directory") != std::string::npos) ++refusals;
    EXPECT_EQ(refusals, c.logged ? 1u : 0u);
  }
}

TEST_F(domain_export_test, ExportRowAccountNamesTheAccountOrRemovesTheColumn) {
  int32_t domain = add_domain("a.example");
  int32_t account = new_account(domain, "201", "hunts", {});
  const std::pair<std::string, const char*> cases[] = {
      {std::to_string(account), "201"}, {"999", nullptr}, {"", nullptr}, {"abc", nullptr}};
  for (const auto& [cell, want] : cases) {
    SCOPED_TRACE(cell);
    std::map<str, str> row{{str("owner"), from_std(cell)}};
    export_row_account(row, str("owner"));
    if (want)
      EXPECT_EQ(to_std(row[str("owner")]), want);
    else
      EXPECT_EQ(row.count(str("owner")), 0u);
  }
}

TEST_F(domain_export_test, NumberedEntriesFollowDocumentOrderAndSortBytewise) {
  int32_t domain = add_domain("a.example");
  std::string d = std::to_string(domain);
  for (int i = 1; i <= 12; ++i) {
    int32_t id = row(audiofiles, {{"domain", d}, {"desc", "f" + std::to_string(i)}});
    if (i == 1) {
      // An empty name means the upload's standard place.
      media(("audio_upload/audio-" + std::to_string(id) + ".wav").c_str(), "upload");
    } else if (i == 4) {
      audiofiles.set(id, str("name"), str("recordings/missing.wav"), true, false);
    } else if (i == 5) {
      audiofiles.set(id, str("name"), str("../../etc/passwd"), true, false);
    } else {
      std::string path = "recordings/a" + std::to_string(i) + ".wav";
      audiofiles.set(id, str("name"), from_std(path), true, false);
      media(path.c_str(), "audio" + std::to_string(i));
    }
  }
  entries list = run_export(domain);
  EXPECT_EQ(names_of(list), (std::vector<std::string>{"domain.xml", "1", "10", "11", "12", "2",
                                                       "3", "4", "5", "6", "7", "8", "9"}));
  std::map<std::string, std::string> by_name(list.begin(), list.end());
  EXPECT_EQ(by_name["1"], "upload");
  EXPECT_EQ(by_name["2"], "audio2");
  EXPECT_EQ(by_name["4"], "");  // missing file: an empty entry keeps its number
  EXPECT_EQ(by_name["5"], "");  // refused path: nothing read
  EXPECT_EQ(by_name["12"], "audio12");
  EXPECT_TRUE(doc_has("<audiofiles><desc>f1</desc><name>1</name></audiofiles>"
                      "<audiofiles><desc>f2</desc><name>2</name></audiofiles>"))
      << xml;
}

TEST_F(domain_export_test, DidsAndAliasesWithTrunksAndFiles) {
  int32_t domain = add_domain("a.example");
  std::string d = std::to_string(domain);
  int32_t trunk = row(trunks, {{"name", "Carrier"}, {"domain", d}, {"uuid", "u"}, {"status", "s"}});
  media("recordings/did.wav", "DID");
  row(user_alias, {{"domain", d}, {"type", "did"}, {"name", "4930123"}, {"trunk", std::to_string(trunk)},
                   {"wav", "recordings/did.wav"}});
  row(user_alias, {{"domain", d}, {"type", "did"}, {"name", "4930999"}, {"trunk", "77"},
                   {"wav", "$s/ringback.wav"}});
  int32_t account = new_account(domain, "40", "hunts", {});
  add_alias(domain, account, {{"name", "4930555"}, {"type", "did"}, {"trunk", std::to_string(trunk)},
                              {"display", "Sales"}, {"wav", "recordings/missing.wav"}});
  entries list = run_export(domain);
  EXPECT_TRUE(doc_has("<did><name>4930123</name><trunk>Carrier</trunk><type>did</type><wav>1</wav></did>"
                      "<did><name>4930999</name><type>did</type><wav>$s/ringback.wav</wav></did>"
                      "<users>"))
      << xml;
  EXPECT_TRUE(doc_has("<primary-name><name>40</name></primary-name><alias-name><display>Sales</display>"
                      "<name>4930555</name><trunk>Carrier</trunk><type>did</type></alias-name>"))
      << xml;
  EXPECT_FALSE(doc_has("<did><name>4930555")) << xml;
  EXPECT_TRUE(doc_has("<trunks><name>Carrier</name></trunks>")) << xml;
  EXPECT_EQ(names_of(list), (std::vector<std::string>{"domain.xml", "1"}));
}

TEST_F(domain_export_test, TypeWithoutRuleHasNoBodyAndIsLogged) {
  log_capture log(9);
  int32_t domain = add_domain("a.example");
  int32_t account = new_account(domain, "55", "gadgets", {}, {{"epid", "e1"}});
  int32_t talk = disk_row(chist, {{"u", std::to_string(account)}, {"n", "x"}});
  (void)talk;
  run_export(domain);
  EXPECT_TRUE(doc_has("<users><epid>e1</epid><type>gadgets</type><primary-name><name>55</name>"
                      "</primary-name><chat><remote>x</remote>"))
      << xml;
  EXPECT_TRUE(doc_has("</chat></users>")) << xml;
  EXPECT_FALSE(doc_has("<body>")) << xml;
  EXPECT_TRUE(log.has("Cannot serialize type gadgets", 0));
}

TEST_F(domain_export_test, GroupsWithMembersPermissionsAndAccess) {
  int32_t domain = add_domain("a.example");
  std::string d = std::to_string(domain);
  int32_t boss = new_account(domain, "100", "hunts", {});
  int32_t group = row(groups, {{"name", "Sales"}, {"domain", d}, {"owner", std::to_string(boss)},
                               {"scope", "domain"}});
  std::string g = std::to_string(group);
  row(group_members, {{"ref", g}, {"user", "*"}, {"sort", "1"}});
  row(group_members, {{"ref", g}, {"user", std::to_string(boss)}, {"sort", ""}});
  row(group_members, {{"ref", g}, {"user", "999"}, {"sort", "3"}});
  row(group_permissions, {{"ref", g}, {"name", "park"}});
  row(group_access, {{"ref", g}, {"user", std::to_string(boss)}});
  run_export(domain);
  EXPECT_TRUE(doc_has("<group><name>Sales</name><owner>100</owner><scope>domain</scope>"
                      "<member><user>*</user><sort>1</sort></member>"
                      "<member><user>100</user><sort></sort></member>"
                      "<member><user></user><sort>3</sort></member>"
                      "<permission><name>park</name></permission>"
                      "<access><user>100</user></access></group></domain>"))
      << xml;
}

TEST_F(domain_export_test, ExtensionBodyCarriesFilesContentAndConversations) {
  int32_t domain = add_domain("a.example");
  std::string d = std::to_string(domain);
  int32_t plan = row(dial_plan, {{"name", "Default"}, {"domain", d}});
  int32_t peer = new_account(domain, "202", "hunts", {});
  int32_t ext = new_account(domain, "201", "extensions",
                            {{"first_name", "Ann"},
                             {"name_use", "true"},
                             {"personal_greetings", "day night ../../../etc/passwd holiday"},
                             {"personal", "night"},
                             {"picture", "http://{x-pre-http}/images/extensions201.bmp"},
                             {"vm_indicator", "1/0"},
                             {"avail", "x"},
                             {"dial_plan", "9"},
                             {"password", "s3cret&"}},
                            {{"dial_plan", std::to_string(plan)}});
  std::string e = std::to_string(ext);
  media(("recordings/name" + e + ".wav").c_str(), "NAME");
  media(("recordings/personal" + e + "-day.wav").c_str(), "DAY");
  media(("recordings/personal" + e + "-holiday.wav").c_str(), "HOLIDAY");
  media("recordings/extensions201.bmp", "BMP");
  media("recordings/msg1.wav", "MSG");
  media("recordings/msg1.mp3", "MP3");
  row(messages, {{"user", e}, {"filename", "recordings/msg1.wav"}, {"mp3", "recordings/msg1.mp3"}, {"new", "true"}});
  row(messages, {{"user", e}, {"filename", "recordings/gone.wav"}});
  row(adrbook, {{"domain", d}, {"user", e}, {"name", "Bob"}});
  row(adrbook, {{"domain", d}, {"user", ""}, {"name", "Shared"}});
  int32_t talk = disk_row(chist, {{"u", e}, {"n", "@" + std::to_string(peer)}, {"e", "+4930"},
                                  {"l", std::to_string(peer)}, {"r", "2"}, {"s", "17"}, {"d", "x"}});
  disk_row(chat, {{"r", std::to_string(talk)}, {"i", "in"}, {"c", "a<b"}, {"t", "hello world"},
                  {"p", "p1"}, {"m", "m1"}});
  log_capture log(9);
  entries list = run_export(domain);
  std::map<std::string, std::string> by_name(list.begin(), list.end());
  EXPECT_EQ(by_name["1"], "NAME");
  EXPECT_EQ(by_name["2"], "DAY");
  EXPECT_EQ(by_name["3"], "HOLIDAY");
  EXPECT_EQ(by_name["4"], "BMP");
  EXPECT_EQ(by_name["5"], "MSG");
  EXPECT_EQ(by_name["6"], "MP3");
  EXPECT_EQ(by_name["7"], "");
  EXPECT_EQ(list.size(), 8u);
  EXPECT_TRUE(doc_has("<adrbook><name>Shared</name></adrbook>")) << xml;
  EXPECT_TRUE(doc_has("<users><dial_plan>Default</dial_plan><type>extensions</type>"
                      "<primary-name><name>201</name></primary-name><body>"
                      "<first_name>Ann</first_name><name_use>1</name_use><password>s3cret&amp;</password>"
                      "<personal>night</personal><personal_greetings>2 3</personal_greetings>"
                      "<picture>4</picture><adrbook><name>Bob</name></adrbook>"
                      "<messages><filename>5</filename><mp3>6</mp3><new>true</new></messages>"
                      "<messages><filename>7</filename></messages>"
                      "<chat><remote>@202</remote><local>+4930</local><user>201</user><last>202</last>"
                      "<new>2</new><stamp>17</stamp><c><i>in</i><c>a&lt;b</c><t>aGVsbG8gd29ybGQ=</t>"
                      "<p>p1</p><m>m1</m></c></chat></body></users>"))
      << xml;
  EXPECT_FALSE(doc_has("vm_indicator")) << xml;
  size_t refusals = 0;
  for (const std::string& line : log.texts())
    if (line.find("not in a media directory") != std::string::npos) ++refusals;
  EXPECT_EQ(refusals, 1u);
}

TEST_F(domain_export_test, ServiceAccountBodiesResolveTheirReferences) {
  int32_t domain = add_domain("a.example");
  std::string d = std::to_string(domain);
  int32_t trunk = row(trunks, {{"name", "T1"}, {"domain", d}});
  int32_t moh = row(mohs, {{"name", "calm"}});
  int32_t audio = row(audiofiles, {{"domain", d}, {"desc", "Welcome"}, {"name", "recordings/w.wav"}});
  media("recordings/acd3.wav", "ACD3");
  media("recordings/att.wav", "ATT");
  media("recordings/ivr.wav", "IVR");
  media("recordings/w.wav", "W");
  new_account(domain, "300", "acds",
              {{"wavfile0", "$s/queue.wav"}, {"wavfile3", "recordings/acd3.wav"},
               {"wavfile4", "/etc/passwd"}, {"moh", std::to_string(moh)}, {"usage", "9"}});
  new_account(domain, "301", "attendants", {{"wavfile", "recordings/att.wav"}, {"wf2", "recordings/none.wav"}});
  new_account(domain, "302", "colines", {{"trunk", std::to_string(trunk)}, {"user", "5"}, {"on", "x"}});
  new_account(domain, "303", "hoots",
              {{"start_page_audio", std::to_string(audio)}, {"end_page_audio", "999"}, {"mode", "m"}});
  new_account(domain, "304", "ivrnodes", {{"wavfile", "recordings/ivr.wav"}, {"match", "1"}});
  new_account(domain, "305", "conferences", {{"name", "recordings/ivr.wav"}});
  run_export(domain);
  EXPECT_TRUE(doc_has("<body><moh>calm</moh><wavfile0>$s/queue.wav</wavfile0><wavfile3>1</wavfile3></body>"))
      << xml;
  EXPECT_TRUE(doc_has("<body><wavfile>2</wavfile></body>")) << xml;
  EXPECT_TRUE(doc_has("<body><on>x</on><trunk>T1</trunk></body>")) << xml;
  EXPECT_TRUE(doc_has("<body><mode>m</mode><start_page_audio>Welcome</start_page_audio></body>")) << xml;
  EXPECT_TRUE(doc_has("<body><match>1</match><wavfile>3</wavfile></body>")) << xml;
  // Rows of plain types are written as they stand: no file is read.
  EXPECT_TRUE(doc_has("<body><name>recordings/ivr.wav</name></body>")) << xml;
}

TEST_F(domain_export_test, MacsListAccountNamesAndTemplateNames) {
  int32_t domain = add_domain("a.example");
  std::string d = std::to_string(domain);
  int32_t a = new_account(domain, "b-two", "hunts", {});
  int32_t b = new_account(domain, "a-one", "hunts", {});
  int32_t templ = row(btmpl, {{"name", "Desk"}, {"domain", d}});
  row(macs, {{"adr", "001122334455"}, {"domain", d}, {"templ", std::to_string(templ)},
             {"user", std::to_string(a) + " " + std::to_string(b) + " 999 " + std::to_string(a)}});
  int32_t image = row(images, {{"domain", d}, {"user", std::to_string(b)}, {"content", "PNG"}});
  (void)image;
  entries list = run_export(domain);
  EXPECT_TRUE(doc_has("<btmpl><name>Desk</name></btmpl>")) << xml;
  EXPECT_TRUE(doc_has("<macs><adr>001122334455</adr><templ>Desk</templ><user>a-one b-two</user></macs>"))
      << xml;
  EXPECT_TRUE(doc_has("<images><content>1</content><user>a-one</user></images>")) << xml;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].second, "PNG");
}

// The written document is well-formed XML for xmllint, and python's tarfile
// reads the archive with the same entries.
TEST_F(domain_export_test, PeersReadTheDocumentAndTheArchive) {
  int32_t domain = add_domain("a.example");
  std::string d = std::to_string(domain);
  int32_t ext = new_account(domain, "201", "extensions", {{"first_name", "A&B <\"x\">"}, {"name_use", "true"}});
  media(("recordings/name" + std::to_string(ext) + ".wav").c_str(), std::string("RI\0FF", 5));
  int32_t talk = disk_row(chist, {{"u", std::to_string(ext)}, {"n", "'q'"}});
  disk_row(chat, {{"r", std::to_string(talk)}, {"t", std::string(100, '\xff')}, {"m", "]]>"}});
  int32_t group = row(groups, {{"name", "G&"}, {"domain", d}});
  row(group_members, {{"ref", std::to_string(group)}, {"user", "*"}});
  for (int i = 0; i < 3; ++i) row(audiofiles, {{"domain", d}, {"desc", "<d>"}});
  entries list = run_export(domain);
  ASSERT_EQ(list.size(), 5u);

  if (python_peer::on_path("xmllint")) {
    dir.write("domain.xml", xml);
    std::string command = "xmllint --noout " + dir.file("domain.xml") + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0) << out;
    EXPECT_EQ(out, "");
  }
  if (python_peer::available()) {
    const std::string script =
        "import sys, tarfile, io\n"
        "t = tarfile.open(fileobj=io.BytesIO(sys.stdin.buffer.read()))\n"
        "for m in t.getmembers():\n"
        "    print(m.name, m.isfile(), t.extractfile(m).read().hex())\n";
    int status = -1;
    std::string out = python_peer::script_output(script, tar, "", &status);
    EXPECT_EQ(status, 0) << out;
    std::string want;
    for (const auto& [name, bytes] : list)
      want += name + " True " + python_peer::to_hex(bytes) + "\n";
    EXPECT_EQ(out, want);
  }
}

// What the import reads is what the export writes: every conversation comes
// back exactly once (also for a service account), and the display names of
// the aliases survive.
TEST_F(domain_export_test, RoundTripKeepsConversationsOnceAndAliasDisplays) {
  int32_t source = add_domain("source.example");
  int32_t ann = new_account(source, "201", "extensions", {{"first_name", "Ann"}});
  user_alias.set(users.get(ann, str("alias")).to_int(), str("display"), str("Ann Smith"), true, false);
  add_alias(source, ann, {{"name", "ann"}, {"display", "Ann (mobile)"}});
  int32_t hunt = new_account(source, "300", "hunts", {});
  int32_t talk = disk_row(chist, {{"u", std::to_string(ann)}, {"n", "@" + std::to_string(hunt)}, {"s", "5"}});
  disk_row(chat, {{"r", std::to_string(talk)}, {"m", "one"}, {"t", std::string("\x01\x02", 2)}});
  disk_row(chat, {{"r", std::to_string(talk)}, {"m", "two"}});
  int32_t other = disk_row(chist, {{"u", std::to_string(hunt)}, {"n", "+4930"}});
  disk_row(chat, {{"r", std::to_string(other)}, {"m", "three"}});
  run_export(source);

  int32_t copy = add_domain("copy.example");
  ASSERT_TRUE(import_domain(copy, from_std(tar)));
  int32_t new_ann = find_account(copy, str("201"));
  int32_t new_hunt = find_account(copy, str("300"));
  ASSERT_NE(new_ann, 0);
  ASSERT_NE(new_hunt, 0);
  EXPECT_EQ(find_account(copy, str("ann")), new_ann);

  resultset talks = chist.select(str("u"), str::str_int(new_ann));
  ASSERT_EQ(talks.size(), 1u);
  int32_t new_talk = talks.first_id();
  EXPECT_EQ(to_std(chist.get(new_talk, str("n"))), "@" + std::to_string(new_hunt));
  EXPECT_EQ(to_std(chist.get(new_talk, str("s"))), "5");
  std::vector<std::string> texts;
  for (int32_t m : chat.select(str("r"), str::str_int(new_talk))) {
    texts.push_back(to_std(chat.get(m, str("m"))));
    if (texts.back() == "one") {
      EXPECT_EQ(to_std(chat.get(m, str("t"))), std::string("\x01\x02", 2));
    }
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(chist.select(str("u"), str::str_int(new_hunt)).size(), 1u);

  std::string c = std::to_string(copy);
  auto display = [&](const char* name) {
    return to_std(user_alias.get(user_alias.find2(str("domain"), from_std(c), str("name"), str(name)),
                                 str("display")));
  };
  EXPECT_EQ(display("201"), "Ann Smith");
  EXPECT_EQ(display("ann"), "Ann (mobile)");
}

}  // namespace
