// Which working directories the program takes for a first start, run on a
// table of prepared directories: an empty one (or one holding only files of
// no table) gets its settings file and administrator password; one holding
// anything of a table without its settings file is refused and left exactly
// as it was, its administrator password file included.
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "process_wait.h"
#include "tellmar_run.h"
#include "tests/support/temp_dir.h"

namespace {

const char kept_password[] = "kept-password\n";
const char refusal[] = "FATAL: Cannot read initialization file\n";

// Every path below the directory with its content ("<dir>" for a directory).
std::map<std::string, std::string> tree_of(const std::string& root) {
  static std::map<std::string, std::string>* into;
  static size_t prefix;
  std::map<std::string, std::string> tree;
  into = &tree;
  prefix = root.size() + 1;
  nftw(
      root.c_str(),
      [](const char* path, const struct stat* st, int, struct FTW*) {
        std::string name(path);
        if (name.size() < prefix) return 0;
        (*into)[name.substr(prefix)] = S_ISDIR(st->st_mode) ? "<dir>" : file_text(name);
        return 0;
      },
      16, FTW_PHYS);
  return tree;
}

struct start_case {
  const char* what;
  std::vector<const char*> dirs;                           // made first, in order
  std::vector<std::pair<const char*, const char*>> files;  // name, content
  bool refused;
};

TEST(FirstStart, OnlyADirectoryWithoutTablesIsTakenForAFirstStart) {
  const start_case cases[] = {
      {"empty directory", {}, {}, false},
      {"files of no table", {"recordings", "notes"}, {{"notes/readme.txt", "hello"}}, false},
      {"an old password file alone", {}, {{"admin-password.txt", kept_password}}, false},
      {"domains with its next id", {"domains"}, {{"domains/index.txt", "3"}}, true},
      {"domains with an empty next id", {"domains"}, {{"domains/index.txt", ""}}, true},
      {"an empty table directory", {"users"}, {}, true},
      {"a row file without next id", {"users"}, {{"users/1.xml", "<row><name>alice</name></row>"}}, true},
      {"a binary row file", {"trunks"}, {{"trunks/4.xml", "TLVB"}}, true},
      {"an on-disk table", {"cdr"}, {}, true},
      {"the certificate table", {"certificates"}, {{"certificates/index.txt", "2"}}, true},
  };
  for (const start_case& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir("first_start_");
    ASSERT_FALSE(dir.path().empty());
    for (const char* d : c.dirs) ASSERT_EQ(mkdir(dir.file(d).c_str(), 0700), 0) << d;
    for (const auto& [name, text] : c.files) dir.write(name, text);
    if (c.refused) dir.write("admin-password.txt", kept_password);
    const std::map<std::string, std::string> before = tree_of(dir.path());

    tellmar_run run({"--no-daemon", "--dir", dir.path()});
    if (c.refused) {
      EXPECT_EQ(run.wait_exit(20), 1);
      EXPECT_NE(run.standard_error().find(refusal), std::string::npos) << run.standard_error();
      EXPECT_EQ(run.standard_error().find("administrator password"), std::string::npos);
      // Nothing written, nothing removed: the old password file included.
      EXPECT_EQ(tree_of(dir.path()), before);
      EXPECT_EQ(dir.read("admin-password.txt"), kept_password);
      continue;
    }
    const std::string told = "The administrator password is in " + dir.file("admin-password.txt") + "\n";
    EXPECT_TRUE(eventually([&] { return run.standard_error().find(told) != std::string::npos; }, 20))
        << run.standard_error();
    EXPECT_EQ(run.standard_error().find(refusal), std::string::npos);
    // The settings file follows the password.
    EXPECT_TRUE(eventually([&] { return !dir.read("pbx.xml").empty(); }, 20));
    const std::string password = dir.read("admin-password.txt");
    EXPECT_GE(password.size(), 17u);
    EXPECT_NE(password, kept_password);
  }
}

}  // namespace
