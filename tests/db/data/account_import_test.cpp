// Account import: names and aliases through account creation, the type row
// with its restored files, conversations, and the refusals that import
// nothing.

#include "db/data/account_import.h"

#include <gtest/gtest.h>

#include "db/accounts/lookup.h"
#include "foundation/encoding.h"
#include "provisioning/phone_display_standin.h"
#include "tests/db/data/domain_import_fixture.h"
#include "tests/support/log_capture.h"

namespace import_test {
namespace {

class account_import_test : public import_tables {
 protected:
  void SetUp() override {
    import_tables::SetUp();
    target = add_domain("target.example");
  }
  // Imports one element; the new account's id, 0 when none was made.
  int32_t import(const std::string& element, const file_map& files = {}) {
    int32_t before = users.row_count();
    import_account(target, from_std(element), files, lines);
    if (users.row_count() == before) return 0;
    return users.last();
  }
  std::vector<std::string> alias_names_in_order(int32_t account) {
    std::vector<std::string> out;
    out.push_back(cell(user_alias, users.get(account, s("alias")).to_int(), "name"));
    for (int32_t a : user_alias.select(s("user"), str::str_int(account)))
      if (a != users.get(account, s("alias")).to_int()) out.push_back(cell(user_alias, a, "name"));
    return out;
  }
  int32_t target = 0;
  resultset lines;
};

TEST_F(account_import_test, PrimaryNameComesFirstWhereverItStands) {
  int32_t a = import(
      "<type>hunts</type><alias-name><name>41</name></alias-name>"
      "<primary-name><name>40</name><display>Sales &amp; Co</display><text>t</text>"
      "<comment>c</comment></primary-name><alias-name><name>42</name></alias-name><body/>");
  ASSERT_NE(a, 0);
  EXPECT_EQ(alias_names_in_order(a), (std::vector<std::string>{"40", "41", "42"}));
  int32_t primary = users.get(a, s("alias")).to_int();
  EXPECT_EQ(cell(user_alias, primary, "display"), "Sales & Co");
  EXPECT_EQ(cell(user_alias, primary, "text"), "t");
  EXPECT_EQ(cell(user_alias, primary, "comment"), "c");

  int32_t b = import(
      "<type>hunts</type><primary-name><name>50</name></primary-name>"
      "<primary-name><name>51</name></primary-name><body/>");
  ASSERT_NE(b, 0);
  EXPECT_EQ(alias_names_in_order(b), (std::vector<std::string>{"51", "50"}));
}

TEST_F(account_import_test, SecondaryNamesAndDisplays) {
  int32_t a = import(
      "<type>hunts</type><primary>60</primary><pd>Front desk</pd>"
      "<secondary>61  62</secondary><ad>Sixty-one</ad><body/>");
  ASSERT_NE(a, 0);
  auto names = aliases_of(a);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(cell(user_alias, names["60"], "display"), "Front desk");
  EXPECT_EQ(cell(user_alias, names["61"], "display"), "Sixty-one");
  // Without a display of its own a name shows in the domain's number form.
  EXPECT_EQ(cell(user_alias, names["62"], "display"), t(pretty_phone_number(target, s("62"))));
}

TEST_F(account_import_test, UsedNamesRefuseTheWholeElement) {
  int32_t other = add_domain("other.example");
  add_account(other, "extensions", {"70"});
  add_account(target, "extensions", {"71"});
  const std::string chat = "<chat><remote>x</remote><user>71</user><c><i>1</i><m>hi</m></c></chat>";
  int32_t chats_before = chist.size();
  EXPECT_EQ(import("<type>extensions</type><primary-name><name>71</name></primary-name><body>" +
                   chat + "</body>"),
            0);
  EXPECT_EQ(chist.size(), chats_before);
  EXPECT_EQ(import("<type>phones</type><primary-name><name>72</name></primary-name><body/>"), 0);
  EXPECT_EQ(import("<type>hunts</type><body/>"), 0);
  EXPECT_NE(import("<type>hunts</type><primary-name><name>70</name></primary-name><body/>"), 0);
}

TEST_F(account_import_test, EpidIsTakenOnlyWhenFree) {
  int32_t holder = add_account(target, "extensions", {"80"});
  users.set(holder, s("epid"), s("E1"), true, false);
  int32_t a = import(
      "<type>hunts</type><epid>E1</epid><primary-name><name>81</name></primary-name><body/>");
  int32_t b = import(
      "<type>hunts</type><epid>E2</epid><primary-name><name>82</name></primary-name><body/>");
  EXPECT_EQ(cell(users, a, "epid"), "");
  EXPECT_EQ(cell(users, b, "epid"), "E2");
}

TEST_F(account_import_test, TypeRowFilesAreRestoredUnderTheAccountId) {
  int32_t moh = row(mohs, {{"name", "jazz"}});
  log_capture log;
  int32_t acd = import(
      "<type>acds</type><primary-name><name>90</name><wav>5</wav></primary-name>"
      "<body><wavfile3>1</wavfile3><wavfile4>2</wavfile4><wavfile5>/etc/passwd</wavfile5>"
      "<wavfile6>$s/welcome.wav</wavfile6><moh>jazz</moh></body>",
      {{s("1"), s("RIFF3")}, {s("2"), str()}});
  ASSERT_NE(acd, 0);
  int32_t acd_row = type_row(acd);
  std::string wav3 = "recordings/acd3_" + std::to_string(acd) + ".wav";
  EXPECT_EQ(cell(acds, acd_row, "wavfile3"), wav3);
  EXPECT_EQ(file(wav3), "RIFF3");
  EXPECT_EQ(cell(acds, acd_row, "wavfile4"), "2");  // empty entry: nothing restored
  EXPECT_EQ(cell(acds, acd_row, "wavfile5"), "");   // never a path from the document
  EXPECT_EQ(cell(acds, acd_row, "wavfile6"), "$s/welcome.wav");
  EXPECT_EQ(cell(acds, acd_row, "moh"), std::to_string(moh));
  int32_t primary = users.get(acd, s("alias")).to_int();
  std::string alias_wav = "recordings/alias" + std::to_string(primary) + ".wav";
  EXPECT_EQ(cell(user_alias, primary, "wav"), alias_wav);
  EXPECT_FALSE(exists(alias_wav));

  int32_t ivr = import(
      "<type>ivrnodes</type><primary-name><name>91</name></primary-name>"
      "<body><wavfile>$s/menu.wav</wavfile></body>");
  EXPECT_EQ(cell(ivrnodes, type_row(ivr), "wavfile"), "$s/menu.wav");
  int32_t att = import(
      "<type>attendants</type><primary-name><name>92</name></primary-name>"
      "<body><wavfile>1</wavfile><wf5>1</wf5></body>",
      {{s("1"), s("RIFFatt")}});
  EXPECT_EQ(file("recordings/att" + std::to_string(att) + ".wav"), "RIFFatt");
  EXPECT_EQ(cell(attendants, type_row(att), "wf5"),
            "recordings/att5_" + std::to_string(att) + ".wav");
  int32_t other_acd = import(
      "<type>acds</type><primary-name><name>93</name></primary-name><body><moh>none</moh></body>");
  EXPECT_EQ(cell(acds, type_row(other_acd), "moh"), "none");
}

TEST_F(account_import_test, CoLinesAreListedForTheTrunkPass) {
  int32_t line = import(
      "<type>colines</type><primary-name><name>95</name></primary-name><body><trunk>t</trunk></"
      "body>");
  ASSERT_NE(line, 0);
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines.contains(type_row(line)));
  EXPECT_EQ(import("<type>colines</type><primary-name><name>95</name></primary-name><body/>"), 0);
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(account_import_test, ConversationsFindTheirAccountsByName) {
  int32_t bob = add_account(target, "extensions", {"bob"});
  int32_t other = add_domain("other.example");
  add_account(other, "extensions", {"carol"});
  const std::string bytes("\x00\x01zz", 4);
  int32_t a = import(
      "<type>extensions</type><primary-name><name>alice</name></primary-name><body>"
      "<chat><remote>@bob</remote><local>@alice</local><user>alice</user><last>bob</last>"
      "<new>2</new><stamp>99</stamp><c><i>m1</i><c>x</c><t>" +
      to_std(base64_encode(from_std(bytes), 18)) +
      "</t><p>p</p><m>hi &amp; bye</m></c><c><m>second</m></c></chat>"
      "<chat><remote>@carol</remote><local>+15551234</local><user>carol</user></chat>"
      "<chat><remote>@4711</remote><local>plain</local></chat>"
      "</body>");
  ASSERT_NE(a, 0);
  std::map<std::string, int32_t> by_remote;
  for (int32_t c : chist.row_ids()) by_remote[to_std(chist.get(c, s("n")))] = c;
  ASSERT_EQ(by_remote.size(), 3u);
  // "@" and digits names an account id: an unknown number keeps only its
  // digits so it cannot name an unrelated account.
  EXPECT_EQ(by_remote.count("4711"), 1u);
  int32_t first = by_remote["@" + std::to_string(bob)];
  ASSERT_NE(first, 0);
  EXPECT_EQ(t(chist.get(first, s("e"))), "@" + std::to_string(a));
  EXPECT_EQ(t(chist.get(first, s("u"))), std::to_string(a));
  EXPECT_EQ(t(chist.get(first, s("l"))), std::to_string(bob));
  EXPECT_EQ(t(chist.get(first, s("r"))), "2");
  EXPECT_EQ(t(chist.get(first, s("s"))), "99");
  resultset msgs = chat.select(s("r"), str::str_int(first));
  ASSERT_EQ(msgs.size(), 2u);
  int32_t m1 = msgs.first_id();
  EXPECT_EQ(t(chat.get(m1, s("t"))), bytes);
  EXPECT_EQ(t(chat.get(m1, s("m"))), "hi & bye");
  EXPECT_EQ(t(chat.get(m1, s("i"))), "m1");

  int32_t second = by_remote["@carol"];
  ASSERT_NE(second, 0);
  EXPECT_EQ(t(chist.get(second, s("e"))), "+15551234");
  EXPECT_EQ(t(chist.get(second, s("u"))), "");
}

// Conversations written beside the body (older documents) are imported as
// well, so no document loses them.
TEST_F(account_import_test, ConversationsBesideTheBodyAreKept) {
  int32_t a = import(
      "<type>hunts</type><primary-name><name>96</name></primary-name>"
      "<chat><remote>x</remote><user>96</user><c><m>hello</m></c></chat><body/>");
  ASSERT_NE(a, 0);
  ASSERT_EQ(chist.size(), 1);
  int32_t c = chist.row_ids().first_id();
  EXPECT_EQ(t(chist.get(c, s("u"))), std::to_string(a));
  EXPECT_EQ(chat.size(), 1);
}

TEST_F(account_import_test, UsersColumnsAreWrittenAndIdsKept) {
  int32_t a = import(
      "<type>hunts</type><domain>77</domain><id>5</id><ename>Desk</ename>"
      "<dial_plan>plan</dial_plan><primary-name><name>97</name></primary-name><body/>");
  ASSERT_NE(a, 0);
  EXPECT_EQ(cell(users, a, "domain"), std::to_string(target));
  EXPECT_EQ(cell(users, a, "ename"), "Desk");
  EXPECT_EQ(cell(users, a, "dial_plan"), "plan");
  EXPECT_TRUE(hunts.row_exists(type_row(a)));
  EXPECT_NE(cell(users, a, "id"), "5");
  EXPECT_EQ(cell(user_alias, users.get(a, s("alias")).to_int(), "name"), "97");
}

}  // namespace
}  // namespace import_test
