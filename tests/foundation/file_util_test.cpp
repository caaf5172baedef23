#include "foundation/file_util.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

namespace {

// A fresh directory under /tmp per test, and the system log opened at level 9
// for category GENERAL so the file layer's lines can be checked.
class FileUtil : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.create("file_util_test."));
  }
  void TearDown() override {
    set_file_write_fault(0);
    ASSERT_TRUE(dir_.remove());
  }
  str path(const std::string& rel) const { return from_std(dir_.file(rel)); }
  bool logged(const str& text) const { return log_.has(to_std(text)); }
  // The latest line, also when the log counted it as a repeat of the one before.
  bool last_logged(const str& text) const { return log_.last_text() == to_std(text); }
  size_t log_count() const { return log_.count(); }
  std::vector<std::string> names(const str& d) const {
    std::vector<dir_entry> entries;
    list_directory(entries, d);
    std::vector<std::string> out;
    for (const dir_entry& e : entries) out.push_back(to_std(e.name));
    std::sort(out.begin(), out.end());
    return out;
  }
  static int mode_of(const str& p) {
    struct stat st;
    std::string c = to_std(p);
    return stat(c.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  }
  temp_dir dir_;
  log_capture log_{9, 1000};
};

TEST_F(FileUtil, WriteMakesMissingDirectoriesAndReadsBack) {
  EXPECT_TRUE(write_file(str("x"), path("a/b/c.txt")));
  EXPECT_TRUE(is_directory(path("a")));
  EXPECT_TRUE(is_directory(path("a/b")));
  EXPECT_EQ(to_std(read_file(path("a/b/c.txt"))), "x");
  EXPECT_EQ(file_size(path("a/b/c.txt")), 1);

  // Backslashes are directory separators too.
  EXPECT_TRUE(write_file(str("y"), path("d\\e.txt")));
  EXPECT_EQ(to_std(read_file(path("d/e.txt"))), "y");
  EXPECT_EQ(to_std(read_file(path("d\\e.txt"))), "y");

  // Replacing keeps exactly the new content, also when it is shorter.
  EXPECT_TRUE(write_file(str("a longer first text"), path("r.txt")));
  EXPECT_TRUE(write_file(str("short"), path("r.txt")));
  EXPECT_EQ(to_std(read_file(path("r.txt"))), "short");
  EXPECT_EQ(names(from_std(dir_.path())), (std::vector<std::string>{"a", "d", "r.txt"}));
}

TEST_F(FileUtil, EmptyContentGivesAnEmptyFile) {
  EXPECT_TRUE(write_file(str(), path("empty")));
  EXPECT_FALSE(file_has_content(path("empty")));
  EXPECT_EQ(file_size(path("empty")), 0);
  EXPECT_EQ(names(from_std(dir_.path())), std::vector<std::string>{"empty"});
  EXPECT_TRUE(write_file(str("z"), path("full")));
  EXPECT_TRUE(file_has_content(path("full")));
}

TEST_F(FileUtil, BinaryContentAndLargeFilesSurviveTheRoundTrip) {
  std::string big(700000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + i / 7);
  EXPECT_TRUE(write_file(from_std(big), path("big.bin")));
  EXPECT_EQ(file_size(path("big.bin")), 700000);
  EXPECT_TRUE(to_std(read_file(path("big.bin"))) == big);
}

TEST_F(FileUtil, NewFilesAreReadableByTheOwnerOnly) {
  EXPECT_TRUE(write_file(str("secret"), path("settings.xml")));
  EXPECT_EQ(mode_of(path("settings.xml")), 0600);
  EXPECT_TRUE(append_file(str("row"), path("rows.txt")));
  EXPECT_EQ(mode_of(path("rows.txt")), 0600);
}

TEST_F(FileUtil, ReadingMissingOrEmptyPathsIsQuiet) {
  size_t before = log_count();
  EXPECT_TRUE(read_file(path("missing")).empty());
  EXPECT_TRUE(read_file(str()).empty());
  EXPECT_TRUE(read_file(from_std(dir_.path())).empty());  // a directory reads as nothing
  EXPECT_EQ(log_count(), before);
  EXPECT_EQ(file_size(path("missing")), 0);
  EXPECT_EQ(file_mtime(path("missing")), 0);
  EXPECT_FALSE(file_has_content(str()));
}

TEST_F(FileUtil, AppendAddsToTheEnd) {
  EXPECT_TRUE(append_file(str("ab"), path("n/a.txt")));
  EXPECT_TRUE(append_file(str("ab"), path("n/a.txt")));
  EXPECT_TRUE(append_file(str(), path("n/a.txt")));
  EXPECT_EQ(to_std(read_file(path("n/a.txt"))), "abab");
}

TEST_F(FileUtil, ReadRangeServesByteRanges) {
  ASSERT_TRUE(write_file(str("0123456789"), path("ten")));
  struct {
    int offset, length;
    const char* expect;
  } cases[] = {
      {4, 100, "456789"}, {10, 5, ""}, {11, 5, ""}, {0, 3, "012"},
      {9, 1, "9"},        {3, 0, ""},  {2, -1, ""}, {-3, 4, "0123"},
      {-5, 100, ""},  // would run past the end
      {-2147483647, 2147483647, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "," + std::to_string(c.length));
    int total = -1, mtime = -1;
    str out;
    EXPECT_TRUE(read_file_range(path("ten"), c.offset, c.length, total, mtime, out));
    EXPECT_EQ(to_std(out), c.expect);
    EXPECT_EQ(total, 10);
    EXPECT_EQ(mtime, file_mtime(path("ten")));
    EXPECT_GT(mtime, 1600000000);
  }
  int total = 0, mtime = 0;
  str out;
  EXPECT_FALSE(read_file_range(path("missing"), 0, 5, total, mtime, out));
  EXPECT_FALSE(read_file_range(str(), 0, 5, total, mtime, out));
}

TEST_F(FileUtil, FilesOfUnknownSizeAreReadToTheEnd) {
  // /proc files report size 0 and are read in blocks.
  str whole = read_file(str("/proc/self/status"));
  ASSERT_GT(whole.length(), 100);
  EXPECT_EQ(whole.left(5), str("Name:"));
  int total = 0, mtime = 0;
  str out;
  str version = read_file(str("/proc/version"));
  ASSERT_TRUE(read_file_range(str("/proc/version"), 2, 5, total, mtime, out));
  EXPECT_EQ(out, version.substr(2, 5));
  EXPECT_EQ(total, version.length());
}

TEST_F(FileUtil, ListDirectoryReportsEntriesLikeLs) {
  ASSERT_TRUE(write_file(str("abc"), path("l/file.txt")));
  ASSERT_TRUE(write_file(str("12345"), path("l/sub/inner.txt")));
  std::string base = dir_.path() + "/l/";
  ASSERT_EQ(symlink("sub", (base + "link_to_dir").c_str()), 0);  // relative target
  ASSERT_EQ(symlink("file.txt", (base + "link_to_file").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (base + "dangling").c_str()), 0);

  for (const char* form : {"l", "l/", "l\\"}) {
    SCOPED_TRACE(form);
    std::vector<dir_entry> entries;
    list_directory(entries, path(form));
    std::sort(entries.begin(), entries.end(),
              [](const dir_entry& a, const dir_entry& b) { return a.name < b.name; });
    ASSERT_EQ(entries.size(), 5u);
    struct {
      const char* name;
      bool is_dir;
      int size;
    } expect[] = {{"dangling", false, 7},   {"file.txt", false, 3}, {"link_to_dir", true, -1},
                  {"link_to_file", false, 3}, {"sub", true, -1}};
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(to_std(entries[i].name), expect[i].name);
      EXPECT_EQ(entries[i].is_dir, expect[i].is_dir) << expect[i].name;
      if (expect[i].size >= 0) {
        EXPECT_EQ(entries[i].size, expect[i].size) << expect[i].name;
      }
    }
  }
  std::vector<dir_entry> none;
  list_directory(none, path("missing"));
  list_directory(none, path("l/file.txt"));
  EXPECT_TRUE(none.empty());
  // Entries are appended to what the list holds.
  std::vector<dir_entry> more(1);
  list_directory(more, path("l/sub"));
  EXPECT_EQ(more.size(), 2u);
}

TEST_F(FileUtil, IsDirectoryOnlyForDirectories) {
  ASSERT_TRUE(write_file(str("x"), path("f")));
  EXPECT_FALSE(is_directory(path("f")));
  EXPECT_FALSE(is_directory(path("missing")));
  EXPECT_FALSE(is_directory(str()));
  EXPECT_TRUE(is_directory(from_std(dir_.path())));
}

TEST_F(FileUtil, RemoveAndRenameReportFailures) {
  ASSERT_TRUE(write_file(str("x"), path("f")));
  rename_file(path("f"), path("g"));
  EXPECT_EQ(to_std(read_file(path("g"))), "x");
  EXPECT_TRUE(read_file(path("f")).empty());
  remove_file(path("g"));
  EXPECT_TRUE(read_file(path("g")).empty());
  EXPECT_EQ(log_count(), 0u);

  remove_file(path("gone"), true);
  EXPECT_EQ(log_count(), 0u);
  remove_file(path("gone"));
  EXPECT_TRUE(logged(str::format("Cannot remove file %s", fmt_str(path("gone")))));
  rename_file(path("gone"), path("other"));
  EXPECT_TRUE(logged(
      str::format("Cannot rename file %s to %s", fmt_str(path("gone")), fmt_str(path("other")))));
}

TEST_F(FileUtil, WritersThatCannotOpenSayWhy) {
  ASSERT_TRUE(write_file(str("x"), path("plain")));
  // A regular file where a directory should be.
  EXPECT_FALSE(write_file(str("y"), path("plain/inside.txt")));
  EXPECT_TRUE(logged(str::format("Could not open %s for writing", fmt_str(path("plain/inside.txt")))));
  EXPECT_FALSE(append_file(str("y"), path("plain/more.txt")));
  EXPECT_TRUE(logged(str::format("Could not open %s for writing", fmt_str(path("plain/more.txt")))));
  // A directory cannot be replaced by a file.
  ASSERT_TRUE(write_file(str("z"), path("d/f")));
  EXPECT_FALSE(write_file(str("y"), path("d")));
  EXPECT_FALSE(write_file(str("y"), path("d/")));
  EXPECT_TRUE(is_directory(path("d")));
  EXPECT_EQ(names(path("d")), std::vector<std::string>{"f"});
  EXPECT_EQ(names(from_std(dir_.path())), (std::vector<std::string>{"d", "plain"}));
}

// The fault loop: fail the 1st, 2nd, 3rd ... write step until write_file gets
// through. Every failing run must report false with its log line and leave
// the old content (or no file) and no temporary file behind.
TEST_F(FileUtil, WriteFileKeepsOldContentWhenAnyWriteStepFails) {
  std::string large(600000, 'n');  // three write calls
  for (const std::string& old_content : {std::string(), std::string("old content")}) {
    for (const std::string& new_content : {std::string("new"), large, std::string()}) {
      SCOPED_TRACE("old " + std::to_string(old_content.size()) + " new " +
                   std::to_string(new_content.size()));
      str p = path("data/table.xml");
      remove_file(p, true);
      if (!old_content.empty()) {
        ASSERT_TRUE(write_file(from_std(old_content), p));
      }
      bool done = false;
      for (int n = 1; n < 20 && !done; ++n) {
        SCOPED_TRACE("failing step " + std::to_string(n));
        clear_log();
        set_file_write_fault(n);
        bool ok = write_file(from_std(new_content), p);
        if (file_write_fault_pending()) {
          set_file_write_fault(0);
          EXPECT_TRUE(ok);
          EXPECT_TRUE(to_std(read_file(p)) == new_content);
          done = true;
        } else {
          EXPECT_FALSE(ok);
          EXPECT_TRUE(last_logged(str::format("Could not write %s", fmt_str(p))));
          EXPECT_TRUE(to_std(read_file(p)) == old_content);
          std::vector<std::string> left = names(path("data"));
          if (old_content.empty()) {
            EXPECT_TRUE(left.empty());
          } else {
            EXPECT_EQ(left, std::vector<std::string>{"table.xml"});
          }
        }
      }
      EXPECT_TRUE(done);
    }
  }
}

TEST_F(FileUtil, AppendFileKeepsWhatWasWrittenWhenAWriteFails) {
  std::string large(600000, 'a');
  str p = path("rows.log");
  bool done = false;
  for (int n = 1; n < 10 && !done; ++n) {
    SCOPED_TRACE("failing step " + std::to_string(n));
    ASSERT_TRUE(write_file(str("old"), p));
    set_file_write_fault(n);
    bool ok = append_file(from_std(large), p);
    std::string now = to_std(read_file(p));
    if (file_write_fault_pending()) {
      set_file_write_fault(0);
      EXPECT_TRUE(ok);
      EXPECT_TRUE(now == "old" + large);
      done = true;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(last_logged(str::format("Could not write %s", fmt_str(p))));
      // The old text stays, followed by whole pieces of the new one.
      EXPECT_EQ(now.substr(0, 3), "old");
      EXPECT_EQ((now.size() - 3) % 262144, 0u);
      EXPECT_LT(now.size() - 3, large.size());
    }
  }
  EXPECT_TRUE(done);
}

TEST_F(FileUtil, RenameFaultLeavesBothFilesAlone) {
  ASSERT_TRUE(write_file(str("a"), path("from")));
  set_file_write_fault(1);
  rename_file(path("from"), path("to"));
  EXPECT_FALSE(file_write_fault_pending());
  EXPECT_EQ(to_std(read_file(path("from"))), "a");
  EXPECT_TRUE(read_file(path("to")).empty());
}

TEST_F(FileUtil, MakeParentDirectoriesStopsAboveTheLastComponent) {
  make_parent_directories(path("p/q/r"));
  EXPECT_TRUE(is_directory(path("p/q")));
  EXPECT_FALSE(is_directory(path("p/q/r")));
  make_parent_directories(path("p//s\\t/u"));
  EXPECT_TRUE(is_directory(path("p/s/t")));
  make_parent_directories(str());
  make_parent_directories(str("/"));
}

}  // namespace
