// The settings file as the running program leaves it: the first start in an
// empty directory, the second start reading it back, and the refusals of a
// directory whose tables have lost their settings file. The file is checked
// with xmllint, python3's XML parser and openssl.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "process_wait.h"
#include "crypto/digest.h"
#include "db/settings/registry.h"
#include "foundation/encoding.h"
#include "foundation/str.h"
#include "tests/support/temp_dir.h"

namespace {

using clock_type = std::chrono::steady_clock;

std::string text_of(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }
str str_of(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

int mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

std::string shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// One run of "tellmar --no-daemon --dir <dir>", its standard error in a
// file; killed when the object goes.
class program_run {
 public:
  explicit program_run(const std::string& dir) : err_path(dir + ".stderr") {
    pid = fork();
    if (pid == 0) {
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(err, 2);
      execl(TELLMAR_BINARY, TELLMAR_BINARY, "--no-daemon", "--dir", dir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~program_run() {
    stop();
    unlink(err_path.c_str());
  }
  int wait_exit(double seconds) {
    int status = 0;
    if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds)) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Up and running: the load is over once the worker threads exist.
  bool started() {
    return eventually([&] { return thread_count(pid) >= 7; }, 20);
  }
  void stop() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
  std::string standard_error() { return file_text(err_path); }

  pid_t pid = -1;

 private:
  std::string err_path;
};

class SettingsStart : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tellmar-settings-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
  }
  std::string file(const std::string& name) const { return dir + "/" + name; }
  void write(const std::string& name, const std::string& text) {
    std::ofstream out(file(name), std::ios::binary);
    out << text;
  }

  std::string dir;
};

// The text of a setting's element in the file, without its tags.
std::string element_text(const std::string& xml, const std::string& open_tag, const std::string& name) {
  size_t a = xml.find(open_tag);
  if (a == std::string::npos) return "<missing>";
  a += open_tag.size();
  return xml.substr(a, xml.find("</" + name + ">", a) - a);
}

// The file with the text of every encrypted element taken out.
std::string without_secrets(std::string xml) {
  size_t at = 0;
  while ((at = xml.find(" encrypted=\"true\">", at)) != std::string::npos) {
    at += 18;
    xml.erase(at, xml.find('<', at) - at);
  }
  return xml;
}

// The administrator password's digest as the file holds it (the form the
// web login compares), decrypted by openssl with the key made from setting
// random and the cell key mask when the setting is stored as a secret.
std::string stored_admin_digest(const std::string& xml, const std::string& dir) {
  std::string random = element_text(xml, "<random>", "random");
  if (random.size() != 24) return "<bad random>";
  const std::string secret_tag = "<pw_pass encrypted=\"true\">";
  if (xml.find(secret_tag) == std::string::npos) return element_text(xml, "<pw_pass>", "pw_pass");
  str key = base64_decode(str_of(random)) ^ hex_decode(str(cell_key_mask_default));
  std::string stored = text_of(base64_decode(str_of(element_text(xml, secret_tag, "pw_pass"))));
  if (stored.size() <= 16) return "<no ciphertext>";
  std::string cipher_file = dir + ".cipher";
  {
    std::ofstream out(cipher_file, std::ios::binary);
    out << stored.substr(16);
  }
  std::string clear = shell("openssl enc -d -aes-128-cfb -K " + text_of(hex_encode(key, false)) + " -iv " +
                            text_of(hex_encode(str_of(stored.substr(0, 16)), false)) + " -in '" + cipher_file +
                            "' 2>&1");
  unlink(cipher_file.c_str());
  return clear;
}

TEST_F(SettingsStart, FirstStartWritesTheFileAndTheSecondReadsItBack) {
  std::string xml;
  std::string password;
  {
    program_run run(dir);
    ASSERT_TRUE(run.started()) << run.standard_error();
    xml = file_text(file("pbx.xml"));
    password = file_text(file("admin-password.txt"));
    std::string err = run.standard_error();
    EXPECT_NE(err.find("The administrator password is in " + dir + "/admin-password.txt\n"), std::string::npos)
        << err;
  }
  ASSERT_FALSE(xml.empty());
  EXPECT_FALSE(exists(file("tellmar-test.txt")));
  EXPECT_EQ(mode_of(file("pbx.xml")), 0600);
  EXPECT_EQ(mode_of(file("admin-password.txt")), 0600);
  ASSERT_FALSE(password.empty());
  if (password.back() == '\n') password.pop_back();
  EXPECT_GE(password.size(), 16u);

  int status = -1;
  shell("xmllint --noout '" + file("pbx.xml") + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << "xmllint refused the file";
  std::string listing = shell(
      "python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
      "print(r.tag, len(r), sum(1 for e in r if e.get('encrypted') == 'true'))\" '" +
      file("pbx.xml") + "'");
  EXPECT_EQ(listing.substr(0, 15), "pbx-config 423 ") << listing;

  EXPECT_EQ(stored_admin_digest(xml, dir), text_of(md5_hex(str_of(password))));

  // The second start reads the file and leaves it as it was.
  unlink(file("admin-password.txt").c_str());
  {
    program_run run(dir);
    ASSERT_TRUE(run.started()) << run.standard_error();
    EXPECT_EQ(run.standard_error().find("administrator password"), std::string::npos);
  }
  // A start may save the file again: the secrets get fresh IVs, every
  // value stays.
  std::string again = file_text(file("pbx.xml"));
  EXPECT_TRUE(without_secrets(again) == without_secrets(xml)) << again;
  EXPECT_EQ(stored_admin_digest(again, dir), text_of(md5_hex(str_of(password))));
  EXPECT_FALSE(exists(file("admin-password.txt")));
}

TEST_F(SettingsStart, TablesWithoutASettingsFileAreRefused) {
  struct refusal_case {
    const char* settings;  // nullptr: no settings file
  };
  const refusal_case cases[] = {{nullptr}, {""}, {"<other-config><log_keep>3</log_keep></other-config>"}};
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.settings ? c.settings : "(no file)");
    unlink(file("pbx.xml").c_str());
    if (c.settings) write("pbx.xml", c.settings);
    mkdir(file("domains").c_str(), 0700);
    write("domains/index.txt", "3");
    program_run run(dir);
    EXPECT_EQ(run.wait_exit(20), 1);
    std::string err = run.standard_error();
    EXPECT_NE(err.find("FATAL: Cannot read initialization file\n"), std::string::npos) << err;
    EXPECT_EQ(file_text(file("pbx.xml")), c.settings ? c.settings : "");
    EXPECT_FALSE(exists(file("tellmar-test.txt")));
  }
}

}  // namespace
