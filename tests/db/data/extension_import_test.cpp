// Extension content import: the restored files of the extension row, its
// mailbox messages and message-waiting indicator, its phones, address book
// and web pages.

#include "db/data/extension_import.h"

#include <gtest/gtest.h>

#include "db/data/account_import.h"
#include "foundation/clock.h"
#include "tests/db/data/domain_import_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/user_mac_rows.h"

namespace import_test {
namespace {

class extension_import_test : public import_tables {
 protected:
  void SetUp() override {
    import_tables::SetUp();
    target = add_domain("target.example");
  }
  // Imports an extension named 100 with the body; the new account id.
  int32_t import(const std::string& body, const file_map& files = {}) {
    resultset lines;
    int32_t before = users.row_count();
    import_account(target,
                   from_std("<type>extensions</type><primary-name><name>" + std::to_string(next++) +
                            "</name></primary-name><body>" + body + "</body>"),
                   files, lines);
    return users.row_count() == before ? 0 : users.last();
  }
  std::string ext(int32_t account, const char* column) {
    return cell(extensions, type_row(account), column);
  }
  int32_t target = 0;
  int next = 100;
};

TEST_F(extension_import_test, GreetingsAreRenumberedByPlace) {
  int32_t a = import("<personal_greetings>1 2 3</personal_greetings><personal>2</personal>",
                     {{s("1"), s("G1")}, {s("3"), s("G3")}});
  ASSERT_NE(a, 0);
  EXPECT_EQ(ext(a, "personal_greetings"), "1 3");
  EXPECT_EQ(ext(a, "personal"), "2");
  std::string base = "recordings/personal" + std::to_string(a) + "-";
  EXPECT_EQ(file(base + "1.wav"), "G1");
  EXPECT_FALSE(exists(base + "2.wav"));
  EXPECT_EQ(file(base + "3.wav"), "G3");

  int32_t b = import("<personal_greetings></personal_greetings>");
  EXPECT_EQ(ext(b, "personal_greetings"), "");
}

TEST_F(extension_import_test, RecordedNameAndPicture) {
  int32_t a = import("<name_use>1</name_use><picture>2</picture>",
                     {{s("1"), s("NAME")}, {s("2"), s("BMP")}});
  EXPECT_EQ(ext(a, "name_use"), "true");
  EXPECT_EQ(file("recordings/name" + std::to_string(a) + ".wav"), "NAME");
  std::string picture = "extensions" + std::to_string(a) + ".bmp";
  EXPECT_EQ(ext(a, "picture"), "http://{x-pre-http}/images/" + picture);
  EXPECT_EQ(file("recordings/" + picture), "BMP");

  log_capture log;
  int32_t b = import("<name_use>7</name_use><picture>8</picture>");
  EXPECT_EQ(ext(b, "name_use"), "7");
  EXPECT_FALSE(exists("recordings/name" + std::to_string(b) + ".wav"));
  std::string other = "extensions" + std::to_string(b) + ".bmp";
  EXPECT_EQ(ext(b, "picture"), "http://{x-pre-http}/images/" + other);
  EXPECT_FALSE(exists("recordings/" + other));
  EXPECT_FALSE(log.texts().empty());
}

TEST_F(extension_import_test, MessagesRestoreFilesAndSetTheIndicator) {
  std::string now = std::to_string(now_ms() / 1000);
  int32_t a =
      import("<messages><type>vmail</type><new>true</new><urgent>urgent</urgent><start>" + now +
                 "</start><filename>1</filename><mp3>2</mp3><user>999</user></messages>"
                 "<messages><type>vmail</type><new>false</new><start>" +
                 now +
                 "</start><filename>3</filename></messages>"
                 "<messages><type>vmail</type><start>1000</start><filename>9</filename></messages>",
             {{s("1"), s("W1")}, {s("2"), s("M1")}, {s("3"), s("W3")}});
  ASSERT_NE(a, 0);
  resultset rows = messages.select(s("user"), str::str_int(a));
  // The third message has no file and is old: the mailbox scan drops it.
  ASSERT_EQ(rows.size(), 2u);
  int32_t first = rows.first_id();
  std::string wav = "recordings/msg" + std::to_string(first) + ".wav";
  EXPECT_EQ(cell(messages, first, "filename"), wav);
  EXPECT_EQ(file(wav), "W1");
  EXPECT_EQ(file("recordings/msg" + std::to_string(first) + ".mp3"), "M1");
  EXPECT_EQ(ext(a, "vm_indicator"), "1/1 (1/0)");
}

TEST_F(extension_import_test, PhonesJoinOrStartMacRows) {
  int32_t other = add_domain("other.example");
  int32_t shared =
      row(macs, {{"adr", "0004f2000001"}, {"domain", std::to_string(target)}, {"user", "9 10"}});
  int32_t foreign =
      row(macs, {{"adr", "0004f2000002"}, {"domain", std::to_string(other)}, {"user", "5"}});
  int32_t a = import(
      "<mac>0004f2000001 0004f2000002 0004f200003 0004f2000004</mac><pnp_open>true</pnp_open>");
  ASSERT_NE(a, 0);
  std::set<std::string> want = {"9", "10", std::to_string(a)};
  std::string joined;
  for (const std::string& w : want) joined += (joined.empty() ? "" : " ") + w;
  EXPECT_EQ(cell(macs, shared, "user"), joined);
  EXPECT_EQ(cell(macs, foreign, "user"), "5");
  EXPECT_EQ(macs.find(s("adr"), s("0004f200003")), 0);
  int32_t fresh = macs.find(s("adr"), s("0004f2000004"));
  ASSERT_NE(fresh, 0);
  EXPECT_EQ(cell(macs, fresh, "user"), std::to_string(a));
  EXPECT_EQ(cell(macs, fresh, "domain"), std::to_string(target));
  std::string pass = cell(macs, fresh, "pass");
  EXPECT_EQ(pass.size(), 16u);
  EXPECT_EQ(pass.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  EXPECT_TRUE(user_mac_rows(a).contains(fresh));
  EXPECT_TRUE(user_mac_rows(a).contains(shared));
  EXPECT_EQ(ext(a, "pnp_open"), "");
  // Two new phones never share a password.
  int32_t b = import("<mac>0004f2000005</mac>");
  ASSERT_NE(b, 0);
  EXPECT_NE(cell(macs, macs.find(s("adr"), s("0004f2000005")), "pass"), pass);
}

TEST_F(extension_import_test, BookAndPagesBelongToTheNewAccount) {
  int32_t a = import(
      "<adrbook><name>Smith</name><user>1</user><domain>99</domain></adrbook>"
      "<webpages><name>home</name><user>1</user></webpages><email_address>a@x.example</"
      "email_address>"
      "<cell_in>555</cell_in>");
  ASSERT_NE(a, 0);
  int32_t book = adrbook.find(s("name"), s("Smith"));
  EXPECT_EQ(cell(adrbook, book, "user"), std::to_string(a));
  EXPECT_EQ(cell(adrbook, book, "domain"), std::to_string(target));
  int32_t page = webpages.find(s("name"), s("home"));
  EXPECT_EQ(cell(webpages, page, "user"), std::to_string(a));
  EXPECT_EQ(cell(webpages, page, "domain"), std::to_string(target));
  EXPECT_EQ(ext(a, "email_address"), "a@x.example");
  EXPECT_EQ(ext(a, "cell_in"), "555");
}

}  // namespace
}  // namespace import_test
