#include "db/data/tar.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "foundation/file_util.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"
#include "tests/db/data/tar_entries.h"

namespace {

using namespace tar_entries;

std::string finished(tar_writer& w) {
  std::vector<str> out;
  EXPECT_TRUE(w.finish(out));
  return joined(out);
}

uint32_t unsigned_sum_with_blank_checksum(const std::string& block) {
  uint32_t sum = 0;
  for (size_t i = 0; i < 512; i++) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(block[i]);
  return sum;
}

TEST(TarWriter, EntryLayoutAndHeaderFields) {
  {
    tar_writer w;
    EXPECT_EQ(finished(w), std::string(1024, '\0')) << "no entries: just the end blocks";
  }
  struct size_case {
    int length;
    int bytes;  // header + content + padding
  } cases[] = {{0, 512}, {1, 1024}, {511, 1024}, {512, 1024}, {513, 512 + 513 + 511}, {1024, 1536}};
  for (const size_case& c : cases) {
    SCOPED_TRACE(c.length);
    tar_writer w;
    w.mtime = 01234567;
    ASSERT_TRUE(w.add_file(str("domain.xml"), str::str_repeat('x', c.length)));
    EXPECT_EQ(w.size, c.bytes);
    std::string a = finished(w);
    ASSERT_EQ(a.size(), static_cast<size_t>(c.bytes + 1024));
    EXPECT_EQ(a.substr(0, 11), std::string("domain.xml") + '\0');
    EXPECT_EQ(a.substr(100, 8), std::string("0100644") + '\0');
    EXPECT_EQ(a.substr(108, 8), std::string("0000764") + '\0');
    EXPECT_EQ(a.substr(116, 8), std::string("0000144") + '\0');
    char size[13];
    snprintf(size, sizeof size, "%011o", c.length);
    EXPECT_EQ(a.substr(124, 12), std::string(size) + '\0');
    EXPECT_EQ(a.substr(136, 12), std::string("00001234567") + '\0');
    EXPECT_EQ(a[156], '0');
    EXPECT_EQ(a.substr(157, 355), std::string(355, '\0'));
    char sum[8];
    snprintf(sum, sizeof sum, "%06o", unsigned_sum_with_blank_checksum(a));
    EXPECT_EQ(a.substr(148, 8), std::string(sum) + '\0' + ' ');
    EXPECT_EQ(a.substr(512, c.length), std::string(c.length, 'x'));
    EXPECT_EQ(a.substr(512 + c.length), std::string(c.bytes - 512 - c.length + 1024, '\0'));
  }
  tar_writer w;
  ASSERT_TRUE(w.add_directory(str("users")));
  std::string a = finished(w);
  ASSERT_EQ(a.size(), 512u + 1024u);
  EXPECT_EQ(a.substr(0, 7), std::string("users/") + '\0');
  EXPECT_EQ(a.substr(100, 8), std::string("0040755") + '\0');
  EXPECT_EQ(a.substr(124, 12), std::string("00000000000") + '\0');
  EXPECT_EQ(a[156], '5');
  char sum[8];
  snprintf(sum, sizeof sum, "%06o", unsigned_sum_with_blank_checksum(a));
  EXPECT_EQ(a.substr(148, 7), std::string(sum) + '\0');
}

TEST(TarWriter, ContentIsSharedNotCopied) {
  str content = str::str_repeat('c', 700);
  tar_writer w;
  ASSERT_TRUE(w.add_file(str("f"), content));
  std::vector<str> out;
  ASSERT_TRUE(w.finish(out));
  ASSERT_EQ(out.size(), 4u);  // header, content, padding, end blocks
  EXPECT_EQ(out[1].buffer, content.buffer);
  EXPECT_EQ(out[1].start, content.start);
}

TEST(TarWriter, SizeLimit) {
  log_capture log(9);
  system_log.level[log_cat_webserver] = 9;
  {
    tar_writer w;
    w.set_max_size(2048);
    EXPECT_TRUE(w.add_directory(str("d")));
    EXPECT_TRUE(w.add_file(str("d/f"), str::str_repeat('a', 1000)));
    EXPECT_EQ(w.size, 2048);
    std::vector<str> out{str("stale")};
    EXPECT_FALSE(w.finish(out)) << "the end blocks do not fit";
    EXPECT_TRUE(out.empty());
  }
  {
    tar_writer w;
    w.set_max_size(2100);
    EXPECT_FALSE(w.add_file(str("big"), str::str_repeat('a', 2000)));
    EXPECT_TRUE(has_line(log, "tar: Cannot add file because it would exceed the total size"));
    EXPECT_EQ(w.left_out, 1);
    EXPECT_TRUE(w.add_file(str("small"), str("x")));
    std::map<str, str> files;
    ASSERT_TRUE(read_tar_files(from_std(finished(w)), files));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(to_std(files.begin()->first), "small");
  }
  for (int32_t none : {0, -5}) {
    tar_writer w;
    w.set_max_size(none);
    EXPECT_TRUE(w.add_file(str("big"), str::str_repeat('a', 100000)));
    EXPECT_EQ(w.left_out, 0);
  }
}

TEST(TarWriter, RefusesNamesTheReaderCannotRead) {
  log_capture log(9);
  tar_writer w;
  EXPECT_TRUE(w.add_file(str::str_repeat('n', 98), str("x")));
  EXPECT_FALSE(w.add_file(str::str_repeat('n', 99), str("x")));
  EXPECT_FALSE(w.add_file(str("with blank"), str("x")));
  EXPECT_FALSE(w.add_directory(str::str_repeat('d', 98)));  // 99 with the "/"
  EXPECT_EQ(w.left_out, 0) << "not a size problem";
  EXPECT_EQ(w.bad_names, 3) << "counted, so that a backup can refuse to be incomplete";
  EXPECT_EQ(to_std(w.first_bad_name), std::string(99, 'n'));
  EXPECT_EQ(w.size, 1024);
}

TEST(TarWriter, DiskFilesAndTrees) {
  temp_dir dir("tar_tree_");
  ASSERT_TRUE(dir.enter());
  ASSERT_EQ(mkdir("users", 0700), 0);
  ASSERT_EQ(mkdir("users/index", 0700), 0);
  dir.write("users/12.xml", "<row/>");
  dir.write("users/empty.xml", "");
  dir.write("users/index/0.bin", std::string(600, 'b'));
  dir.write("pbx.xml", "<pbx-config/>");
  tar_writer w;
  w.add_disk_file(str("pbx.xml"));
  w.add_disk_file(str("missing.xml"));
  w.add_tree(str("users"));
  w.add_tree(str("nothing"));
  std::string a = finished(w);
  std::string tar_file = dir.write("a.tar", a);
  std::string listing = run_command("tar -tf " + tar_file + " 2>&1");
  std::vector<std::string> names = lines_of(listing);
  std::sort(names.begin() + 1, names.end() - 1);
  EXPECT_EQ(names, (std::vector<std::string>{"pbx.xml", "users/", "users/12.xml", "users/index/",
                                             "users/index/0.bin", "nothing/"}));
}

TEST(TarReader, EntryNames) {
  struct name_case {
    std::string block;
    std::string name;
  } cases[] = {
      {std::string("domain.xml") + std::string(502, '\0'), "domain.xml"},
      {std::string(98, 'a') + std::string(414, '\0'), std::string(98, 'a')},
      {std::string(99, 'a') + std::string(413, '\0'), ""},
      {std::string(100, 'a') + std::string(412, '\0'), ""},
      {std::string("a b") + std::string(509, '\0'), ""},
      {std::string("a\x80") + std::string(510, '\0'), ""},
      {std::string("a\x7f") + std::string(510, '\0'), "a\x7f"},
      {std::string("a\tb") + std::string(509, '\0'), ""},
      {std::string(512, '\0'), ""},
      {"abc", ""},                        // no NUL before the end
      {std::string("ab\0", 3), "ab"},     // short block, NUL present
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_std(tar_entry_name(from_std(c.block))), c.name);
  }
}

TEST(TarReader, OctalValues) {
  struct octal_case {
    std::string field;
    int32_t value;
  } cases[] = {
      {"00000000017", 15},         {"   17", 15},       {"17 ", 120},
      {std::string("17\0", 3), -1},                {std::string("1\0" "7", 3), -1},
      {"18", -1},                  {"", 0},            {"17777777777", INT32_MAX},
      {"20000000000", -1},         {"77777777777", -1},
  };
  for (const octal_case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(tar_octal_value(from_std(c.field)), c.value);
  }
}

TEST(TarReader, SafePaths) {
  const char* safe[] = {"pbx.xml", "users/12.xml", "a..b", "users/", "recordings/x.wav", "..a/b"};
  const char* unsafe[] = {"", "/etc/x", "../x", "a/../b", "a/..", "./x", "a/./b", "\\x", "a\\..\\b", "..\\x", "."};
  for (const char* n : safe) EXPECT_TRUE(tar_safe_path(str(n))) << n;
  for (const char* n : unsafe) EXPECT_FALSE(tar_safe_path(str(n))) << n;
}

TEST(TarReader, ReadsWhatTheWriterWrote) {
  tar_writer w;
  w.add_file(str("domain.xml"), str("<domain/>"));
  w.add_file(str("1"), str(""));
  w.add_file(str("2"), str::str_repeat('z', 512));
  w.add_file(str("1"), str("later"));
  std::string a = finished(w);
  std::map<str, str> files;
  files[str("kept")] = str("before");
  ASSERT_TRUE(read_tar_files(from_std(a), files));
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(to_std(files[str("domain.xml")]), "<domain/>");
  EXPECT_EQ(to_std(files[str("1")]), "later") << "the later entry wins";
  EXPECT_EQ(to_std(files[str("2")]), std::string(512, 'z'));
  EXPECT_EQ(to_std(files[str("kept")]), "before");
  std::map<str, str> none;
  EXPECT_TRUE(read_tar_files(str(), none));
  EXPECT_TRUE(read_tar_files(from_std(std::string(4096, '\0')), none));
  EXPECT_TRUE(none.empty());
}

// Any bad entry refuses the whole archive: the caller's map stays as it was
// and the reason is logged.
TEST(TarReader, BadArchivesAreRefusedWhole) {
  const std::string good = file_entry("a", "first");
  std::string bad_checksum = file_entry("b", "x");
  bad_checksum[0] = 'c';
  struct bad_case {
    const char* what;
    std::string archive;
    const char* line;
  } cases[] = {
      {"not a tar file", good + "hello world, this is text" + std::string(600, ' '),
       "Configuration: This is not a tar file"},
      {"short zero tail", good + std::string(100, '\0'), "Configuration: This is not a tar file"},
      {"directory entry", good + header("d/", "00000000000", '5') + end_blocks,
       "Configuration: Cannot read tar file d/"},
      {"bad size digit", good + header("b", "0000000009x", '0') + end_blocks,
       "Configuration: This is not a tar file"},
      {"NUL in size", good + header("b", std::string("00\0" "00000001", 11), '0') + end_blocks,
       "Configuration: This is not a tar file"},
      {"truncated content", good + file_entry("b", std::string(1000, 'q')).substr(0, 900),
       "Configuration: Tar file ends inside b"},
      {"truncated padding", good + file_entry("b", std::string(1000, 'q')).substr(0, 1512 + 10),
       "Configuration: Tar file ends inside b"},
      {"huge size", good + header("b", "17777777777", '0') + end_blocks, "Configuration: Tar file ends inside b"},
      {"bad checksum", good + bad_checksum + end_blocks, "Configuration: This is not a tar file"},
      {"parent", good + file_entry("../x", "evil") + end_blocks, "Configuration: Unsafe name in tar file ../x"},
      {"absolute", good + file_entry("/etc/x", "evil") + end_blocks,
       "Configuration: Unsafe name in tar file /etc/x"},
      {"inner parent", good + file_entry("a/../../x", "evil") + end_blocks,
       "Configuration: Unsafe name in tar file a/../../x"},
      {"backslash parent", good + file_entry("..\\x", "evil") + end_blocks,
       "Configuration: Unsafe name in tar file ..\\x"},
      {"symlink", good + header("l", "00000000000", '2') + end_blocks, "Configuration: Cannot read tar file l"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.what);
    log_capture log(0);
    std::map<str, str> files;
    files[str("kept")] = str("before");
    EXPECT_FALSE(read_tar_files(from_std(c.archive), files));
    ASSERT_EQ(files.size(), 1u) << "no half map";
    EXPECT_EQ(to_std(files[str("kept")]), "before");
    EXPECT_TRUE(has_line(log, c.line)) << c.line;
  }
}

TEST(TarReader, GarbageNeverCrashes) {
  tar_writer w;
  w.add_file(str("domain.xml"), str("<domain>x</domain>"));
  w.add_file(str("1"), str::str_repeat('a', 700));
  const std::string valid = finished(w);
  srand(7);
  for (int round = 0; round < 3000; round++) {
    std::string a;
    if (round % 3 == 0) {
      a.resize(static_cast<size_t>(rand() % 3000));
      for (char& c : a) c = static_cast<char>(rand());
    } else {
      a = valid;
      for (int k = 0; k < 1 + rand() % 8; k++) a[static_cast<size_t>(rand()) % a.size()] = static_cast<char>(rand());
      if (rand() % 4 == 0) a.resize(static_cast<size_t>(rand()) % a.size());
    }
    std::map<str, str> files;
    if (read_tar_files(from_std(a), files)) {
      for (auto& f : files) {
        EXPECT_TRUE(tar_safe_path(f.first));
        EXPECT_LE(f.second.length(), static_cast<int32_t>(a.size()));
      }
    } else {
      EXPECT_TRUE(files.empty());
    }
  }
}

// GNU tar and python's tarfile read our archives: names, types, sizes, contents.
TEST(TarPeers, GnuTarReadsOurArchives) {
  if (!python_peer::on_path("tar")) GTEST_SKIP() << "no tar";
  temp_dir dir("tar_gnu_");
  ASSERT_FALSE(dir.path().empty());
  tar_writer w;
  std::string binary;
  for (int i = 0; i < 1300; i++) binary.push_back(static_cast<char>(i * 7));
  w.add_directory(str("users"));
  w.add_file(str("users/12.xml"), str("<row>twelve</row>"));
  w.add_file(str("recordings/alias3.wav"), from_std(binary));
  w.add_file(str("empty"), str());
  std::string path = dir.write("ours.tar", finished(w));
  std::vector<std::string> listing = lines_of(run_command("tar -tvf " + path + " 2>&1"));
  ASSERT_EQ(listing.size(), 4u) << run_command("tar -tvf " + path + " 2>&1");
  EXPECT_EQ(listing[0].substr(0, 10), "drwxr-xr-x");
  EXPECT_NE(listing[0].find(" users/"), std::string::npos);
  EXPECT_EQ(listing[1].substr(0, 10), "-rw-r--r--");
  EXPECT_NE(listing[1].find(" 17 "), std::string::npos) << listing[1];
  EXPECT_NE(listing[1].find("users/12.xml"), std::string::npos);
  EXPECT_NE(listing[2].find(" 1300 "), std::string::npos) << listing[2];
  EXPECT_NE(listing[3].find(" 0 "), std::string::npos) << listing[3];
  EXPECT_EQ(run_command("tar -xOf " + path + " users/12.xml"), "<row>twelve</row>");
  EXPECT_EQ(run_command("tar -xOf " + path + " recordings/alias3.wav"), binary);
  EXPECT_EQ(run_command("tar -tf " + path + " >/dev/null 2>&1; echo $?"), "0\n") << "no warnings, clean end";
}

TEST(TarPeers, PythonTarfileReadsOurArchives) {
  if (!python_peer::available()) GTEST_SKIP() << "no python3";
  tar_writer w;
  w.add_directory(str("users"));
  w.add_file(str("users/12.xml"), str("<row>twelve</row>"));
  w.add_file(str("big"), str::str_repeat('b', 5000));
  const std::string script =
      "import sys, tarfile, io\n"
      "t = tarfile.open(fileobj=io.BytesIO(sys.stdin.buffer.read()), mode='r:')\n"
      "for m in t.getmembers():\n"
      "    data = t.extractfile(m).read() if m.isfile() else b''\n"
      "    print(m.name, 'dir' if m.isdir() else 'file', m.size, oct(m.mode), m.uid, m.gid, data.hex())\n";
  std::string out = python_peer::script_output(script, finished(w));
  // The mode field carries the file type bits too.
  std::string expected = "users dir 0 0o40755 500 100 \nusers/12.xml file 17 0o100644 500 100 " +
                         python_peer::to_hex("<row>twelve</row>") + "\nbig file 5000 0o100644 500 100 " +
                         python_peer::to_hex(std::string(5000, 'b')) + "\n";
  EXPECT_EQ(out, expected);
}

// Archives built by python's tarfile, one per body of python code that
// calls add(name, data) or uses t; one python run for all of them.
std::vector<std::string> python_archives(const std::vector<std::string>& bodies) {
  const std::string script =
      "import sys, tarfile, io\n"
      "def build(code):\n"
      "    buf = io.BytesIO()\n"
      "    t = tarfile.open(fileobj=buf, mode='w', format=tarfile.USTAR_FORMAT)\n"
      "    def add(name, data, type=tarfile.REGTYPE):\n"
      "        i = tarfile.TarInfo(name); i.size = len(data); i.type = type\n"
      "        t.addfile(i, io.BytesIO(data) if data else None)\n"
      "    exec(code, {'t': t, 'add': add, 'tarfile': tarfile})\n"
      "    t.close()\n"
      "    return buf.getvalue()\n"
      "for line in sys.stdin:\n"
      "    print(build(bytes.fromhex(line.strip()).decode()).hex())\n";
  std::string input;
  for (const std::string& body : bodies) input += python_peer::to_hex(body) + "\n";
  std::vector<std::string> out;
  for (const std::string& line : lines_of(python_peer::script_output(script, input)))
    out.push_back(python_peer::from_hex(line));
  return out;
}

TEST(TarPeers, ReadsPythonArchivesAndRefusesHostileOnes) {
  if (!python_peer::available()) GTEST_SKIP() << "no python3";
  const char* what[] = {"parent", "absolute", "inner parent", "symlink"};
  const char* names[] = {"../x", "/etc/x", "a/../../x", "l"};
  std::vector<std::string> archives = python_archives({
      "add('domain.xml', b'<domain/>')\nadd('1', bytes(range(256)) * 3)\n",
      "add('domain.xml', b'ok')\nadd('../x', b'evil')\n",
      "add('domain.xml', b'ok')\nadd('/etc/x', b'evil')\n",
      "add('domain.xml', b'ok')\nadd('a/../../x', b'evil')\n",
      "add('domain.xml', b'ok')\ni = tarfile.TarInfo('l'); i.type = tarfile.SYMTYPE\n"
      "i.linkname = '/etc/passwd'; t.addfile(i)\n",
  });
  ASSERT_EQ(archives.size(), 5u);
  const std::string plain = archives[0];
  std::map<str, str> files;
  ASSERT_TRUE(read_tar_files(from_std(plain), files));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(to_std(files[str("domain.xml")]), "<domain/>");
  EXPECT_EQ(files[str("1")].length(), 768);
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(what[i]);
    const std::string& a = archives[static_cast<size_t>(i) + 1];
    ASSERT_GT(a.size(), 1024u);
    EXPECT_EQ(to_std(tar_entry_name(from_std(a.substr(1024)))), names[i]) << "python kept the name";
    std::map<str, str> got;
    EXPECT_FALSE(read_tar_files(from_std(a), got));
    EXPECT_TRUE(got.empty());
  }
  // A size field python wrote, then damaged; and the archive cut short.
  std::string bad_size = plain;
  bad_size[124 + 5] = '9';
  std::string cut = plain.substr(0, 512 + 4);
  for (const std::string& a : {bad_size, cut}) {
    std::map<str, str> got;
    EXPECT_FALSE(read_tar_files(from_std(a), got));
    EXPECT_TRUE(got.empty());
  }
}

TEST(TarContentType, IsTheArchiveMediaType) { EXPECT_EQ(to_std(tar_content_type), "application/x-tar"); }

}  // namespace
