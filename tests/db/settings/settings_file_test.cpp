// The settings file: its bytes checked by xmllint, python3's XML parser and
// openssl (secret values), the load reading it back, refusals, the first
// start, atomic 0600 writes and failed writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/hooks.h"
#include "crypto/digest.h"
#include "db/data/database_load.h"
#include "db/record_hooks.h"
#include "db/row_file.h"
#include "db/settings/registry.h"
#include "db/settings/settings_file.h"
#include "db/settings/settings_load.h"
#include "foundation/encoding.h"
#include "foundation/file_util.h"
#include "system/failover_standin.h"
#include "tests/crypto/openssl_enc_peer.h"
#include "tests/support/python_peer.h"
#include "tests/support/test_util.h"

namespace {

const char* const test_random = "AAECAwQFBgcICQoLDA0ODw==";

int mode_of(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mode & 07777;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Every setting kept and put back, so the other tests of the program see
// the store as they left it; the test runs in its own working directory.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < registry_size; i++) saved[i] = read_registry_unchecked(i);
    ASSERT_TRUE(dir.create("settings_file_"));
    ASSERT_TRUE(dir.enter());
    install_hooks();  // the failover state reaches the settings file through them
    set_failover_state(false, true);
    init_registry();
    set_registry_value(reg_random, str(test_random));
  }
  void TearDown() override {
    set_file_write_fault(0);
    set_failover_state(false, true);
    replication_enabled = false;
    for (int i = 0; i < registry_size; i++) set_registry_value(i, saved[i]);
    dir.remove();
  }

  std::string cell_key() {
    return to_std(base64_decode(str(test_random)) ^ hex_decode(ctrl_read_cell_key_mask()));
  }

  str saved[registry_size];
  temp_dir dir;
};

TEST_F(SettingsFile, LayoutIsOneLineOfElementsInIndexOrder) {
  set_registry_value(reg_log_keep, str("a<b&c>'\"\nnext"));
  set_registry_value(1, str());
  ASSERT_TRUE(save_registry_file());
  std::string text = dir.read("pbx.xml");
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
  ASSERT_EQ(text.substr(0, declaration.size()), declaration);
  std::string body = text.substr(declaration.size());
  EXPECT_EQ(body.substr(0, 12), "<pbx-config>");
  EXPECT_EQ(body.substr(body.size() - 13), "</pbx-config>");
  EXPECT_NE(body.find("<log_keep>a&lt;b&amp;c&gt;&apos;&quot;\nnext</log_keep>"), std::string::npos);
  EXPECT_NE(body.find("<log_filename/>"), std::string::npos);
  // The only line break inside the body is the one of the value.
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 1);
  EXPECT_EQ(std::count(body.begin(), body.end(), '\r'), 0);
  size_t last = 0;
  for (int i = 0; i < registry_size; i++) {
    SCOPED_TRACE(i);
    size_t at = body.find("<" + to_std(get_registry_name(i)), last);
    ASSERT_NE(at, std::string::npos);
    last = at;
  }
  EXPECT_EQ(mode_of(dir.file("pbx.xml")), 0600);
}

TEST_F(SettingsFile, WellFormedForXmllintAndPython) {
  if (!python_peer::available() || !python_peer::on_path("xmllint")) GTEST_SKIP() << "no peers";
  set_registry_value(reg_log_keep, str("x & y < z \xc3\xa4"));
  set_registry_value(reg_email_pass, str("smtp secret"));
  ASSERT_TRUE(save_registry_file());
  std::string command = "xmllint --noout '" + dir.file("pbx.xml") + "' 2>&1";
  EXPECT_EQ(system(command.c_str()), 0);
  const char* script = R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(root.tag, len(root))
for e in root:
    if e.tag == 'log_keep': print(e.text)
    if e.tag == 'email_pass': print(e.get('encrypted'))
)";
  std::string out = python_peer::script_output(script, "", dir.file("pbx.xml"));
  EXPECT_EQ(out, "pbx-config " + std::to_string(registry_size) + "\nx & y < z \xc3\xa4\ntrue\n");
}

TEST_F(SettingsFile, SecretValuesDecryptWithOpenssl) {
  if (!python_peer::on_path("openssl")) GTEST_SKIP() << "no openssl";
  set_registry_value(reg_email_pass, str("smtp secret"));
  set_registry_value(reg_location_password, str());
  ASSERT_TRUE(save_registry_file());
  std::string text = dir.read("pbx.xml");
  auto element_text = [&](const std::string& name) {
    std::string open = "<" + name + " encrypted=\"true\">";
    size_t a = text.find(open);
    if (a == std::string::npos) return std::string("<missing>");
    a += open.size();
    return text.substr(a, text.find("</" + name + ">", a) - a);
  };
  std::string stored = to_std(base64_decode(from_std(element_text("email_pass"))));
  ASSERT_GT(stored.size(), 16u);
  std::vector<std::string> out;
  ASSERT_TRUE(openssl_enc_peer::run_batch(
      {{"aes-128-cfb", cell_key(), stored.substr(0, 16), "-d", stored.substr(16)}}, out));
  EXPECT_EQ(out[0], "smtp secret");
  EXPECT_EQ(text.find("smtp secret"), std::string::npos);
  // An empty secret still carries its IV.
  EXPECT_EQ(to_std(base64_decode(from_std(element_text("location_password")))).size(), 16u);
}

TEST_F(SettingsFile, SavedFileLoadsBackUnchanged) {
  set_registry_value(reg_log_keep, str("a<b&c"));
  set_registry_value(reg_email_pass, str("p&ss<word>"));
  set_registry_value(reg_location_password, str());
  set_registry_value(reg_replication_server, str("replica.example"));
  ASSERT_TRUE(save_registry_file());
  str before[registry_size];
  for (int i = 0; i < registry_size; i++) before[i] = read_registry_unchecked(i);
  for (int i = 0; i < registry_size; i++) set_registry_value(i, str("junk"));
  ASSERT_EQ(try_load_registry(), registry_load_result::loaded);
  for (int i = 0; i < registry_size; i++) {
    SCOPED_TRACE(to_std(get_registry_name(i)));
    // The audio scan finds no directory here, so nothing is rebuilt.
    EXPECT_EQ(to_std(read_registry_unchecked(i)), to_std(before[i]));
  }
  EXPECT_TRUE(replication_enabled);
}

TEST_F(SettingsFile, TwoSavesDifferOnlyInsideSecrets) {
  set_registry_value(reg_email_pass, str("x"));
  ASSERT_TRUE(save_registry_file());
  std::string first = dir.read("pbx.xml");
  ASSERT_TRUE(save_registry_file());
  std::string second = dir.read("pbx.xml");
  EXPECT_NE(first, second);
  auto strip = [](std::string t) {
    size_t at = 0;
    while ((at = t.find(" encrypted=\"true\">", at)) != std::string::npos) {
      at += 18;
      t.erase(at, t.find('<', at) - at);
    }
    return t;
  };
  EXPECT_EQ(strip(first), strip(second));
}

TEST_F(SettingsFile, NothingWrittenWithoutRandomOrOnAStandby) {
  dir.write("pbx.xml", "old");
  set_failover_state(true, true);
  EXPECT_TRUE(save_registry_file());
  EXPECT_EQ(dir.read("pbx.xml"), "old");
  set_failover_state(true, false);  // taken over: writes again
  EXPECT_TRUE(save_registry_file());
  EXPECT_NE(dir.read("pbx.xml"), "old");
  dir.write("pbx.xml", "old");
  set_registry_value(reg_random, str());
  EXPECT_TRUE(save_registry_file());
  EXPECT_EQ(dir.read("pbx.xml"), "old");
}

TEST_F(SettingsFile, FailedWriteIsReportedAndKeepsTheOldFile) {
  ASSERT_TRUE(save_registry_file());
  std::string good = dir.read("pbx.xml");
  set_registry_value(reg_log_keep, str("9"));
  for (int step = 1; step <= 2; step++) {
    SCOPED_TRACE(step);
    set_file_write_fault(step);
    EXPECT_FALSE(save_registry_file());
    EXPECT_EQ(dir.read("pbx.xml"), good);
  }
  set_file_write_fault(0);
  std::vector<str> files;
  list_directory_files(files, str("."));
  EXPECT_EQ(files.size(), 1u) << "no temporary file left behind";
}

TEST_F(SettingsFile, LoadAcceptsWhatOthersWrite) {
  std::string secret = to_std(base64_encode(encrypt_cell(str("pw")), 65536));
  set_registry_value(reg_random, str());
  std::string file = std::string("<?xml version=\"1.0\"?>\n<pbx-config>\n") +
                     "  <email_pass encrypted=\"true\">" + secret + "</email_pass>\n" +
                     "  <LOG_KEEP>7</LOG_KEEP>\n" +
                     "  <location_password encrypted=\"TRUE\">plain</location_password>\n" +
                     "  <sms_password>clear</sms_password>\n" +
                     "  <log_filename>a &amp; b</log_filename>\n" +
                     "  <unknown_setting>z</unknown_setting>\n" +
                     "  <mailbox_call>mb</mailbox_call>\n" +
                     "  <random>" + test_random + "</random>\n" +
                     "</pbx-config>";
  dir.write("pbx.xml", file);
  ASSERT_EQ(try_load_registry(), registry_load_result::loaded);
  EXPECT_EQ(to_std(read_registry_unchecked(reg_email_pass)), "pw") << "decrypted after random was read";
  EXPECT_EQ(to_std(read_registry_unchecked(reg_log_keep)), "7");
  EXPECT_EQ(to_std(read_registry_unchecked(reg_location_password)), "plain");
  EXPECT_EQ(to_std(read_registry_unchecked(reg_sms_password)), "clear");
  EXPECT_EQ(to_std(read_registry_unchecked(reg_log_filename)), "a & b");
  EXPECT_EQ(to_std(retired_mailbox_call), "mb");
  EXPECT_FALSE(retired_recording_migration);
  EXPECT_FALSE(replication_enabled);
  EXPECT_EQ(dir.read("pbx.xml"), file) << "a load does not rewrite the file";

  dir.write("pbx.xml", "<pbx-config><record_start>1</record_start><record_end>2</record_end></pbx-config>");
  ASSERT_EQ(try_load_registry(), registry_load_result::loaded);
  EXPECT_TRUE(retired_recording_migration);
  EXPECT_EQ(to_std(retired_record_start), "1");
  EXPECT_EQ(to_std(retired_record_end), "2");
  EXPECT_EQ(to_std(retired_mailbox_call), "") << "not carried over from the earlier load";
}

TEST_F(SettingsFile, ForeignOrEmptyFiles) {
  struct file_case {
    const char* text;
    bool tables;
    registry_load_result result;
  };
  const file_case cases[] = {
      {"<config><log_keep>1</log_keep></config>", false, registry_load_result::settings_missing},
      {"<PBX-CONFIG><log_keep>1</log_keep></PBX-CONFIG>", true, registry_load_result::settings_missing},
      {"   garbage", false, registry_load_result::settings_missing},
      {"", true, registry_load_result::settings_missing},
      {nullptr, true, registry_load_result::settings_missing},
      {nullptr, false, registry_load_result::settings_missing},  // the table directory is enough
  };
  for (const file_case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(no file)");
    remove_file(str("pbx.xml"), true);
    if (c.text) dir.write("pbx.xml", c.text);
    mkdir(dir.file("domains").c_str(), 0700);
    dir.write("domains/index.txt", c.tables ? "5" : "");
    EXPECT_EQ(try_load_registry(), c.result);
    EXPECT_EQ(dir.read("pbx.xml"), c.text ? c.text : "") << "left as it was";
    EXPECT_FALSE(exists(dir.file("tellmar-test.txt")));
    EXPECT_FALSE(exists(dir.file(admin_password_file)));
  }
}

TEST_F(SettingsFile, FirstStartWritesEverySettingAndAnAdminPassword) {
  // A directory of no table is no sign of an installation; any table
  // directory is (tests/app/first_start_test.cpp).
  mkdir(dir.file("recordings").c_str(), 0700);
  ASSERT_EQ(try_load_registry(), registry_load_result::loaded);
  str random = read_registry_unchecked(reg_random);
  EXPECT_EQ(random.length(), 24);
  EXPECT_NE(to_std(random), test_random);
  EXPECT_EQ(base64_decode(random).length(), 16);
  EXPECT_FALSE(exists(dir.file("tellmar-test.txt")));
  ASSERT_TRUE(exists(dir.file("pbx.xml")));
  EXPECT_NE(dir.read("pbx.xml").find("<random>" + to_std(random) + "</random>"), std::string::npos);

  std::string password = dir.read(admin_password_file);
  ASSERT_FALSE(password.empty());
  if (password.back() == '\n') password.pop_back();
  EXPECT_GE(password.size(), 16u);
  EXPECT_EQ(mode_of(dir.file(admin_password_file)), 0600);
  EXPECT_EQ(to_std(read_registry_unchecked(reg_pw_pass)), to_std(md5_hex(from_std(password))));

  // A second load reads the same values back and makes nothing new.
  str first[registry_size];
  for (int i = 0; i < registry_size; i++) first[i] = read_registry_unchecked(i);
  std::string file = dir.read("pbx.xml");
  remove_file(str(admin_password_file));
  ASSERT_EQ(try_load_registry(), registry_load_result::loaded);
  for (int i = 0; i < registry_size; i++) EXPECT_EQ(to_std(read_registry_unchecked(i)), to_std(first[i])) << i;
  EXPECT_EQ(dir.read("pbx.xml"), file);
  EXPECT_FALSE(exists(dir.file(admin_password_file)));
}

// A password file that cannot be written still leaves no empty password.
TEST_F(SettingsFile, UnwritablePasswordFileStillSetsAPassword) {
  mkdir(dir.file(admin_password_file).c_str(), 0700);  // a directory in its place
  ASSERT_EQ(try_load_registry(), registry_load_result::loaded);
  EXPECT_EQ(read_registry_unchecked(reg_pw_pass).length(), 32) << "an MD5 digest in hex";
}

TEST_F(SettingsFile, LoadSurvivesGarbage) {
  const char* const texts[] = {
      "<pbx-config>",
      "<pbx-config><log_keep>1</log_keep><email_pass encrypted=\"true\">!!notbase64</email_pass>",
      "<pbx-config><email_pass encrypted=\"true\">QUJD</email_pass><<<>>></pbx-config>",
      "<pbx-config><a b=\"c><log_keep></pbx-config>",
      "<pbx-config>text only &amp;&bogus;</pbx-config>",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    init_registry();
    load_settings_text(str(t));
  }
  init_registry();
  EXPECT_TRUE(load_settings_text(str("<pbx-config><email_pass encrypted=\"true\">QUJD</email_pass></pbx-config>")));
  EXPECT_EQ(to_std(read_registry_unchecked(reg_email_pass)), "") << "too short to hold an IV";
}

}  // namespace
