// The configuration backup and restore, against a database loaded in a
// fresh working directory: what the backup holds, the max_tar limit, the
// round trip through a restore with its restart, and archives the restore
// must refuse without changing a single file.
#include "db/data/config_backup.h"

#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/hooks.h"
#include "app/threads.h"
#include "db/accounts/domain_log_levels.h"
#include "db/data/permission_migration.h"
#include "db/data/tar.h"
#include "foundation/file_util.h"
#include "foundation/run_mutexes.h"
#include "tests/db/data/load_fixture.h"
#include "tests/db/data/tar_entries.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_peer.h"

namespace {

using namespace tar_entries;

// Every file and directory below the working directory with its content
// ("<dir>" for directories).
std::map<std::string, std::string>* snapshot_target = nullptr;

std::map<std::string, std::string> snapshot() {
  std::map<std::string, std::string> out;
  snapshot_target = &out;
  nftw(".", [](const char* p, const struct stat* st, int, struct FTW*) {
        (*snapshot_target)[p] = S_ISDIR(st->st_mode) ? std::string("<dir>") : file_text(p);
        return 0;
      },
      16, FTW_PHYS);
  snapshot_target = nullptr;
  return out;
}

class config_backup : public load_test::load_dir {
 protected:
  void SetUp() override {
    load_dir::SetUp();
    // No UDP port of the restart may bind a fixed port in a test.
    settings_text = std::string("<pbx-config><random>") + load_test::settings_random +
                    "</random><ip_sip_udp_port></ip_sip_udp_port></pbx-config>";
    ASSERT_TRUE(write_file_text(dir.file("pbx.xml"), settings_text));
    ctrl_run_mutex.lock("config_backup_test", 1);
    install_hooks();  // the restore ends in the program's restart
    load_database();
    domain = row(domains, {{"name", "a.example"}});
    plan = row(dial_plan, {{"name", "plan41"}});
    group = row(groups, {{"name", "sales"}});
    mkdir("recordings", 0700);  // the load may have made it
    ASSERT_EQ(mkdir("recordings/audio_en", 0700), 0);
    dir.write("recordings/alias3.wav", std::string(3000, 'w'));
    dir.write("recordings/audio_en/prompt.wav", "prompt");
  }
  void TearDown() override {
    restart_after_restore = nullptr;
    forget_domain_sip_log_hook = nullptr;
    ctrl_run_mutex.unlock("config_backup_test", 2);
    load_dir::TearDown();
  }

  std::string backup() {
    std::vector<str> out;
    EXPECT_TRUE(backup_configuration(out));
    return joined(out);
  }

  // What the backup holds, in order, as GNU tar lists it.
  std::vector<std::string> listing(const std::string& archive) {
    std::string tmp = dir.write("listing.tar", archive);
    std::vector<std::string> names = lines_of(run_command("tar -tf " + tmp + " 2>&1"));
    unlink(tmp.c_str());
    return names;
  }

  std::string settings_text;
  int32_t domain = 0;
  int32_t plan = 0;
  int32_t group = 0;
};

TEST_F(config_backup, HoldsTheSettingsAndEveryStoredTable) {
  std::vector<str> dirs;
  backup_directories(dirs);
  std::vector<std::string> names = to_std(dirs);
  EXPECT_EQ(names.front(), "accesslist");
  EXPECT_EQ(names[49], "wipers") << "the traditional fifty come first";
  for (const schema_table& t : schema_catalogue) {
    const std::string name = to_std(*t.name);
    bool traditional = std::find(names.begin(), names.begin() + 50, name) != names.begin() + 50;
    bool stored = t.disk != nullptr || t.memory->persist;
    EXPECT_EQ(std::count(names.begin(), names.end(), name), traditional || stored ? 1 : 0) << name;
  }
  for (const char* name : {"groups", "group_members", "apptokens", "btmpl", "fcmregs", "chat", "billcdr"})
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
  for (const char* name : {"cells", "regidx", "autocallback"})
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name << " is never stored";
  EXPECT_EQ(std::count(names.begin(), names.end(), "recordings"), 1);

  if (!python_peer::on_path("tar")) GTEST_SKIP() << "no tar";
  std::vector<std::string> listed = listing(backup());
  ASSERT_GT(listed.size(), 3u);
  EXPECT_EQ(listed[0], "pbx.xml");
  EXPECT_EQ(listed[1], "accesslist/");
  for (const char* expected : {"domains/", "users/", "groups/", "recordings/", "recordings/alias3.wav",
                               "recordings/audio_en/prompt.wav"})
    EXPECT_EQ(std::count(listed.begin(), listed.end(), expected), 1) << expected;
  const std::string group_file = "groups/" + std::to_string(group) + ".xml";
  EXPECT_EQ(std::count(listed.begin(), listed.end(), group_file), 1) << "tables outside the old list are kept";
}

// A backup missing a file would lose it at the restore, which empties the
// directories the archive carries: such a backup is never handed out.
TEST_F(config_backup, FailsWholeWhenItWouldBeIncomplete) {
  struct incomplete {
    const char* what;
    const char* max_tar;
    std::string unstorable_file;
    std::string line;
  } cases[] = {
      {"over max_tar", "4000", "",
       "Configuration: The backup does not fit into max_tar (4000 bytes), no backup made"},
      {"blank in a file name", "0", "recordings/my greeting.wav",
       "Configuration: The name recordings/my greeting.wav cannot be stored in a tar file, no backup made"},
      {"name too long", "0", "recordings/" + std::string(90, 'n') + ".wav",
       "Configuration: The name recordings/" + std::string(90, 'n') +
           ".wav cannot be stored in a tar file, no backup made"},
  };
  for (const incomplete& c : cases) {
    SCOPED_TRACE(c.what);
    log_capture log(0);
    ctrl_write_registry(reg_max_tar, str(c.max_tar), false);
    if (!c.unstorable_file.empty()) dir.write(c.unstorable_file, "audio");
    std::vector<str> out{str("stale")};
    EXPECT_FALSE(backup_configuration(out));
    EXPECT_TRUE(out.empty()) << "never an incomplete or empty body";
    EXPECT_TRUE(has_line(log, c.line)) << c.line;
    if (!c.unstorable_file.empty()) unlink(c.unstorable_file.c_str());
  }

  ctrl_write_registry(reg_max_tar, str("0"), false);
  dir.write("recordings/big.wav", std::string(3 << 20, 'b'));
  std::vector<str> out;
  EXPECT_TRUE(backup_configuration(out)) << "0 means no limit";
  EXPECT_GT(joined(out).size(), static_cast<size_t>(3 << 20));
}

TEST_F(config_backup, RestoreWithoutTheProgramsRestartStillWritesEverything) {
  const std::string archive = backup();
  dir.write("recordings/alias3.wav", "changed");
  restart_after_restore = nullptr;  // the default before start-up sets it
  log_capture log(0);
  EXPECT_EQ(restore_configuration(from_std(archive), str("admin")), restore_result::restored);
  EXPECT_TRUE(has_line(log, "Configuration: Successfully loaded configuration"));
  EXPECT_FALSE(has_line(log, "Restart"));
  EXPECT_EQ(file_text("recordings/alias3.wav"), std::string(3000, 'w'));
}

TEST_F(config_backup, RestoreRoundTripReplacesOnlyWhatTheArchiveCarries) {
  const std::string archive = backup();
  const auto before = snapshot();
  // Changes after the backup: a row lost, a row added, settings changed,
  // and files the archive knows nothing of.
  dial_plan.delete_row(plan);
  dial_plan.save_row(plan, false);
  const int32_t extra = row(dial_plan, {{"name", "plan99"}});
  ASSERT_TRUE(write_file_text("pbx.xml", "<pbx-config><random>x</random></pbx-config>"));
  ASSERT_EQ(mkdir("other", 0700), 0);
  dir.write("other/keep.xml", "keep");
  dir.write("notes.xml", "notes");
  dir.write("recordings/new.wav", "new");
  dir.write(permissions_migrated_file, "done");

  log_capture log(0);
  EXPECT_EQ(restore_configuration(from_std(archive), str("admin")), restore_result::restored);
  EXPECT_TRUE(has_line(log, "Configuration: Successfully loaded configuration"));
  EXPECT_TRUE(has_line(log, "Restart")) << "the restart ran";
  const auto after = snapshot();
  for (const auto& [path, content] : before) {
    if (path.find("/index/") != std::string::npos || path.find("index.txt") != std::string::npos) continue;
    auto found = after.find(path);
    ASSERT_NE(found, after.end()) << path;
    // Rows are written again by the load that follows; other files are not.
    if (path.rfind("./recordings/", 0) == 0) {
      EXPECT_EQ(found->second, content) << path;
    }
  }
  EXPECT_EQ(file_text("other/keep.xml"), "keep");
  EXPECT_EQ(file_text("notes.xml"), "notes");
  EXPECT_FALSE(file_has_content(str("recordings/new.wav"))) << "the recordings directory was replaced";
  EXPECT_FALSE(is_directory(str(".restore-staging")));
  EXPECT_FALSE(file_has_content(str(permissions_migrated_file)))
      << "restored tables are looked at again by the permission migration";
  // Memory follows the restored files.
  EXPECT_EQ(cell(dial_plan, plan, "name"), "plan41");
  EXPECT_FALSE(dial_plan.row_exists(extra));
  EXPECT_EQ(cell(groups, group, "name"), "sales");
  EXPECT_EQ(cell(domains, domain, "name"), "a.example");
}

TEST_F(config_backup, RestoreKeepsAFileListedBeforeItsDirectory) {
  const std::string archive = file_entry("pbx.xml", settings_text) + file_entry("recordings/77.wav", "wave") +
                              directory_entry("recordings/") + end_blocks;
  EXPECT_EQ(restore_configuration(from_std(archive), str("admin")), restore_result::restored);
  EXPECT_EQ(file_text("recordings/77.wav"), "wave");
  EXPECT_FALSE(file_has_content(str("recordings/alias3.wav")));
  EXPECT_TRUE(file_has_content(from_std("groups/" + std::to_string(group) + ".xml")));
}

TEST_F(config_backup, RefusedArchivesChangeNothing) {
  const std::string settings = file_entry("pbx.xml", settings_text);
  // A size byte damaged after the checksum was computed.
  std::string damaged_size = header("users/1.xml", "00000000011", '0');
  damaged_size[134] = 'x';
  struct bad_case {
    const char* what;
    std::string archive;
    const char* line;
  } cases[] = {
      {"empty", "", "Configuration: No tar file specified"},
      {"text", std::string("this is no archive at all") + std::string(600, 'x'), "Configuration: This is not a tar file"},
      {"bad length", settings + header("users/1.xml", "0000000001x", '0') + end_blocks,
       "Configuration: Invalid length 0000000001x"},
      {"bad length, stale checksum", settings + damaged_size + end_blocks,
       "Configuration: Invalid length 0000000001x"},
      {"empty file", settings + header("users/1.xml", "00000000000", '0') + end_blocks,
       "Configuration: This is not a tar file users/1.xml"},
      {"dir without slash", settings + header("users", "00000000000", '5') + end_blocks,
       "Configuration: This is not a tar file users"},
      {"parent", settings + file_entry("../x", "evil") + end_blocks, "Configuration: This is not a tar file"},
      {"absolute", settings + file_entry("/etc/x", "evil") + end_blocks, "Configuration: This is not a tar file"},
      {"dot dir", settings + directory_entry("./") + end_blocks, "Configuration: This is not a tar file"},
      {"truncated", settings + file_entry("users/1.xml", std::string(2000, 'r')).substr(0, 1200),
       "Configuration: This is not a tar file users/1.xml"},
      {"no settings", file_entry("users/1.xml", "<row/>") + end_blocks, "Configuration: The tar file holds no pbx.xml"},
      {"zero blocks only", end_blocks, "Configuration: The tar file holds no pbx.xml"},
      {"foreign settings", file_entry("pbx.xml", "<html/>") + end_blocks,
       "Configuration: The pbx.xml in the tar file is no settings file"},
      {"staging name", settings + file_entry(".restore-staging/x", "x") + end_blocks,
       "Configuration: This is not a tar file .restore-staging/x"},
      {"symlink", settings + header("l", "00000000000", '2') + end_blocks, "Configuration: This is not a tar file l"},
  };
  const auto before = snapshot();
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.what);
    log_capture log(0);
    restore_result r = restore_configuration(from_std(c.archive), str("admin"));
    EXPECT_EQ(r, c.archive.empty() ? restore_result::no_archive : restore_result::bad_archive);
    EXPECT_TRUE(has_line(log, c.line)) << c.line;
    EXPECT_FALSE(has_line(log, "Restart"));
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(config_backup, HostilePythonArchivesChangeNothing) {
  if (!python_peer::available()) GTEST_SKIP() << "no python3";
  const std::string script =
      "import sys, tarfile, io\n"
      "settings = sys.stdin.buffer.read()\n"
      "def build(entries, cut=None, size_fix=None):\n"
      "    buf = io.BytesIO()\n"
      "    t = tarfile.open(fileobj=buf, mode='w', format=tarfile.USTAR_FORMAT)\n"
      "    for name, data in [('pbx.xml', settings)] + entries:\n"
      "        i = tarfile.TarInfo(name); i.size = len(data); t.addfile(i, io.BytesIO(data))\n"
      "    t.close()\n"
      "    b = bytearray(buf.getvalue())\n"
      "    if size_fix: b[size_fix[0]:size_fix[0] + len(size_fix[1])] = size_fix[1]\n"
      "    return bytes(b[:cut] if cut else b)\n"
      "for a in [build([('../x', b'evil')]), build([('/etc/x', b'evil')]),\n"
      "          build([('users/../../x', b'evil')]),\n"
      "          build([('users/1.xml', b'r' * 2000)], size_fix=(1024 + 124, b'0000000z')),\n"
      "          build([('users/1.xml', b'r' * 2000)], cut=1024 + 512 + 100)]:\n"
      "    print(a.hex())\n";
  std::vector<std::string> archives;
  for (const std::string& line : lines_of(python_peer::script_output(script, settings_text)))
    archives.push_back(python_peer::from_hex(line));
  ASSERT_EQ(archives.size(), 5u);
  const auto before = snapshot();
  for (const std::string& a : archives) {
    log_capture log(0);
    EXPECT_EQ(restore_configuration(from_std(a), str("admin")), restore_result::bad_archive);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(has_line(log, "Restart"));
  }
}

TEST_F(config_backup, RestoresAnArchivePythonMade) {
  if (!python_peer::available()) GTEST_SKIP() << "no python3";
  const std::string script =
      "import sys, tarfile, io\n"
      "buf = io.BytesIO()\n"
      "t = tarfile.open(fileobj=buf, mode='w', format=tarfile.USTAR_FORMAT)\n"
      "def add(name, data, kind=tarfile.REGTYPE):\n"
      "    i = tarfile.TarInfo(name); i.size = len(data); i.type = kind; i.mode = 0o755 if data == b'' else 0o644\n"
      "    t.addfile(i, io.BytesIO(data))\n"
      "add('pbx.xml', sys.stdin.buffer.read())\n"
      "add('groups', b'', tarfile.DIRTYPE)\n"
      "add('groups/5.xml', b'<row/>')\n"
      "t.close()\n"
      "print(buf.getvalue().hex())\n";
  std::string archive = python_peer::from_hex(python_peer::script_output(script, settings_text));
  ASSERT_GT(archive.size(), 1024u);
  EXPECT_EQ(restore_configuration(from_std(archive), str("admin")), restore_result::restored);
  EXPECT_EQ(file_text("groups/5.xml"), "<row/>");
  EXPECT_FALSE(file_has_content(from_std("groups/" + std::to_string(group) + ".xml")));
  EXPECT_TRUE(file_has_content(from_std("dial_plan/" + std::to_string(plan) + ".xml"))) << "not in the archive: kept";
  EXPECT_EQ(cell(dial_plan, plan, "name"), "plan41");
}

// A file that cannot be written stops the restore before anything changed.
TEST_F(config_backup, FailedWriteIsReportedAndChangesNothing) {
  const std::string archive = backup();
  const auto before = snapshot();
  log_capture log(0);
  set_file_write_fault(5);
  EXPECT_EQ(restore_configuration(from_std(archive), str("admin")), restore_result::write_failed);
  set_file_write_fault(0);
  EXPECT_FALSE(has_line(log, "Configuration: Successfully loaded configuration"));
  EXPECT_FALSE(has_line(log, "Restart"));
  EXPECT_EQ(snapshot(), before);
}

// The file layer logs the write it could not make, with its path; the
// restore passes the failure up without a second line about the same file.
TEST_F(config_backup, FailedWriteIsLoggedOnceAtItsOrigin) {
  const std::string archive = backup();
  for (int fault = 1; fault <= 6; ++fault) {
    SCOPED_TRACE(fault);
    log_capture log(9);
    set_file_write_fault(fault);
    EXPECT_EQ(restore_configuration(from_std(archive), str("admin")), restore_result::write_failed);
    set_file_write_fault(0);
    std::vector<std::string> about_the_write;
    for (const std::string& t : log.texts())
      if (t.find("write") != std::string::npos) about_the_write.push_back(t);
    ASSERT_EQ(about_the_write.size(), 1u) << testing::PrintToString(about_the_write);
    EXPECT_EQ(about_the_write[0].rfind("Could not write .restore-staging/", 0), 0u) << about_the_write[0];
  }
}

TEST_F(config_backup, GarbageArchivesAreRefused) {
  // Mutations of an archive without settings can never pass the check.
  const std::string base = file_entry("users/1.xml", "<row/>") + directory_entry("groups/") +
                           file_entry("recordings/a.wav", std::string(700, 'a')) + end_blocks;
  const auto before = snapshot();
  srand(11);
  for (int round = 0; round < 400; round++) {
    std::string a = base;
    if (round % 4 == 0) {
      a.resize(static_cast<size_t>(rand() % 3000) + 1);
      for (char& c : a) c = static_cast<char>(rand());
    } else {
      for (int k = 0; k < 1 + rand() % 6; k++) a[static_cast<size_t>(rand()) % a.size()] = static_cast<char>(rand());
      if (rand() % 3 == 0) a.resize(static_cast<size_t>(rand()) % a.size() + 1);
    }
    EXPECT_EQ(restore_configuration(from_std(a), str("admin")), restore_result::bad_archive);
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_F(config_backup, EmptyingAndRemovingFiles) {
  ASSERT_EQ(mkdir("t", 0700), 0);
  ASSERT_EQ(mkdir("t/sub", 0700), 0);
  ASSERT_EQ(mkdir("t/audio_de", 0700), 0);
  ASSERT_EQ(mkdir("outside", 0700), 0);
  dir.write("t/1.xml", "x");
  dir.write("t/index.txt", "2");
  dir.write("t/a.WAV", "x");
  dir.write("t/notes.txt", "x");
  dir.write("t/sub/2.wav", "x");
  dir.write("t/audio_de/p.wav", "x");
  dir.write("outside/precious.xml", "x");
  remove_configuration_files(str("t"));
  for (const char* gone : {"t/1.xml", "t/index.txt", "t/sub/2.wav"}) EXPECT_FALSE(file_has_content(str(gone))) << gone;
  for (const char* kept : {"t/a.WAV", "t/notes.txt", "t/audio_de/p.wav"}) EXPECT_TRUE(file_has_content(str(kept))) << kept;
  EXPECT_TRUE(is_directory(str("t/sub")));

  ASSERT_EQ(symlink("../outside", "t/link"), 0);
  empty_directory(str("t"));
  std::vector<dir_entry> left;
  list_directory(left, str("t"));
  EXPECT_TRUE(left.empty());
  EXPECT_TRUE(is_directory(str("t")));
  EXPECT_TRUE(file_has_content(str("outside/precious.xml"))) << "a link is removed, not followed";
}

}  // namespace
