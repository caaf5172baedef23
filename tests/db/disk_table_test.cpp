// Disk tables: row files, the one-row cache, index snapshots and journals,
// and what a restart makes of them, also after the index files were lost,
// cut short or filled with garbage.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/hooks.h"
#include "db/disk_table.h"
#include "db/schema/tables.h"
#include "foundation/directory_files.h"
#include "foundation/file_util.h"
#include "system/failover_standin.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string text(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

std::string be32(uint32_t v) {
  std::string out(4, '\0');
  out[0] = static_cast<char>(v >> 24);
  out[1] = static_cast<char>(v >> 16);
  out[2] = static_cast<char>(v >> 8);
  out[3] = static_cast<char>(v);
  return out;
}

// Everything the index holds, as text: rows, each column's values by row and
// the non-empty value sets, and the object ids.
std::string index_state(const disk_table& t) {
  std::string out = text(t.ids.to_json());
  for (const auto& [number, index] : t.indexes) {
    out += "\n" + text(index.column) + ":";
    for (const auto& [id, value] : index.by_row) out += " " + std::to_string(id) + "=" + text(value);
    out += " |";
    for (const auto& [value, rows] : index.by_value)
      if (!rows.empty()) out += " " + text(value) + text(rows.to_json());
  }
  out += "\noids:";
  for (const auto& [key, id] : t.object_ids) out += " " + std::to_string(id);
  return out;
}

// Writes a binary row file directly, as an older run of the program would
// have left it.
void put_row_file(const std::string& dir, int32_t id, const std::string& a, const std::string& b,
                  const std::string& note) {
  std::string body = "TLVB";
  auto cell = [&](const std::string& name, const std::string& value) {
    if (value.empty()) return;
    body += static_cast<char>(0);
    body += static_cast<char>(name.size());
    body += name + be32(static_cast<uint32_t>(value.size())) + value;
  };
  cell("a", a);
  cell("b", b);
  cell("note", note);
  std::string path = dir + "/" + std::to_string(id) + ".xml";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, body.data(), body.size()), static_cast<ssize_t>(body.size()));
  ::close(fd);
}

class DiskTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_hooks();  // the failover state reaches the table through them
    ASSERT_TRUE(dir.create("disk_table"));
    ASSERT_TRUE(dir.enter());
  }

  // Columns a (indexed), note (plain) and b (indexed), loaded from `name`.
  static std::unique_ptr<disk_table> open(const std::string& name = "calls") {
    auto t = std::make_unique<disk_table>();
    t->add_column("a", true);
    t->add_column("note", false);
    t->add_column("b", true);
    t->read(str(name.c_str()));
    return t;
  }

  // A row written as callers do: create, set the cells, save with the last.
  static int32_t add_row(disk_table& t, const std::string& a, const std::string& b,
                         const std::string& note) {
    int32_t id = t.create_row(false);
    t.set(id, "a", str(a.c_str()), false);
    t.set(id, "note", str(note.c_str()), false);
    t.set(id, "b", str(b.c_str()), true);
    return id;
  }

  temp_dir dir;
};

TEST_F(DiskTableTest, NewRowJournalsItsEmptyIndexedValues) {
  disk_table t;
  t.add_column("a", true);
  t.add_column("b", true);
  t.read("t");
  int32_t id = t.create_row(false);
  ASSERT_EQ(id, 1);
  const std::string expected = std::string("r") + be32(1) + "c\x01" "a" + "s" + be32(0) +
                               "c\x01" "b" + "s" + be32(0);
  EXPECT_EQ(text(t.index_blocks[0].pending), expected);
  EXPECT_FALSE(fs::exists("t/index/0.bin"));
  t.save_row(id);
  EXPECT_EQ(file_text("t/index/0.bin"), expected);
  EXPECT_EQ(file_text("t/1.xml"), "TLVB");  // no cell, no object id
  EXPECT_EQ(file_text("t/index.txt"), "2");
}

TEST_F(DiskTableTest, SnapshotHoldsValuesInOrderAndTheJournalNamesItsRowAfterIt) {
  disk_table t;
  t.add_column("d", true);
  t.read("t");
  t.set(t.create_row(false), "d", "x", true);
  t.set(t.create_row(false), "d", "y", true);
  t.write_index_block(0);
  const std::string snapshot = std::string("c\x01" "d") + "v" + be32(1) + "x" + "i" + be32(1) +
                               be32(1) + "v" + be32(1) + "y" + "i" + be32(1) + be32(2);
  EXPECT_EQ(file_text("t/index/0.bin"), snapshot);
  // Row 2 was the last one journalled before the snapshot; still its next
  // record names it, because a reader of the new file stands at row 0.
  t.set(2, "d", "z", true);
  EXPECT_EQ(file_text("t/index/0.bin"), snapshot + "r" + be32(2) + "s" + be32(1) + "z");
}

TEST_F(DiskTableTest, RestartGivesTheSameIndexAfterSnapshotAndJournal) {
  std::string before;
  {
    auto t = open();
    for (int i = 1; i <= 40; ++i) add_row(*t, "a" + std::to_string(i % 7), "b" + std::to_string(i % 3), "n" + std::to_string(i));
    t->write_index_block(0);
    t->set(5, "a", "changed", true);
    t->set(6, "b", "b0", true);
    t->delete_row(7);
    t->delete_row(40);
    int32_t fresh = add_row(*t, "a1", "new", "late");
    EXPECT_EQ(fresh, 41);
    before = index_state(*t);
  }
  auto t = open();
  EXPECT_EQ(index_state(*t), before);
  EXPECT_EQ(t->next_id, 42);
  EXPECT_EQ(text(t->get(5, "a")), "changed");
  EXPECT_EQ(text(t->get(12, "note")), "n12");  // from the row file
  EXPECT_EQ(t->find("a", "a1"), 1);
  EXPECT_EQ(t->find("b", "new"), 41);
  EXPECT_EQ(t->find("a", "a0"), 14);  // 7 was deleted
}

TEST_F(DiskTableTest, IndexedCellsComeFromMemoryAndOthersFromTheRowFile) {
  auto t = open();
  int32_t id = add_row(*t, "x", "y", "z");
  EXPECT_EQ(t->find("note", "z"), 0);  // not indexed
  EXPECT_EQ(t->count("note", "z"), 0);
  ASSERT_TRUE(fs::remove("calls/1.xml"));
  t->cached_id = 0;
  EXPECT_EQ(text(t->get(id, "a")), "x");
  EXPECT_EQ(text(t->get(id, "note")), "");  // a missing row file reads as empty
  EXPECT_EQ(text(t->get(id, "_id")), "");
  EXPECT_EQ(text(t->get(id, "nothing")), "");
  EXPECT_EQ(text(t->get(99, "a")), "");
}

TEST_F(DiskTableTest, CacheWritesAChangedRowBeforeLoadingAnother) {
  {
    auto t = open();
    int32_t one = add_row(*t, "1", "1", "first");
    int32_t two = add_row(*t, "2", "2", "second");
    t->set(one, "note", "changed but not saved", false);
    t->set(one, "a", "1b", false);
    EXPECT_EQ(text(t->get(two, "note")), "second");  // loads row 2 into the cache
    EXPECT_EQ(text(t->get(one, "note")), "changed but not saved");
    // Setting a row that is not cached also keeps the cached row's change.
    t->set(two, "note", "second changed", false);
    t->set(one, "b", "1c", false);
    std::map<str, str> row;
    t->get_row_map(two, row);
    EXPECT_EQ(text(row["note"]), "second changed");
    t->save_row(one);
  }
  auto t = open();
  EXPECT_EQ(text(t->get(1, "note")), "changed but not saved");
  EXPECT_EQ(text(t->get(1, "a")), "1b");
  EXPECT_EQ(text(t->get(1, "b")), "1c");
  EXPECT_EQ(text(t->get(2, "note")), "second changed");
}

TEST_F(DiskTableTest, RowMapsAndObjectIds) {
  auto t = open();
  int32_t id = t->create_row(false);
  t->set_row_map(id, {{"a", "A"}, {"note", "N"}, {"unknown", "U"}, {"_id", "X"}});
  t->save_row(id);
  std::map<str, str> row;
  t->get_row_map(id, row);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(text(row["a"]), "A");
  EXPECT_EQ(text(row["b"]), "");
  EXPECT_EQ(text(row["note"]), "N");

  const str oid("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12);
  const str oid2("\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c", 12);
  t->set_object_id(id, oid);
  int32_t other = add_row(*t, "B", "", "");
  t->set_object_id(other, oid2);
  EXPECT_EQ(text(t->object_id(id)), text(oid));
  EXPECT_EQ(text(t->find_object_id(oid)), std::to_string(id));
  EXPECT_EQ(text(t->find_object_id("nope")), "");
  t = open();  // journal records
  EXPECT_EQ(text(t->find_object_id(oid)), std::to_string(id));
  EXPECT_EQ(text(t->object_id(other)), text(oid2));
  t->write_index_block(0);
  t = open();  // the object ids follow the snapshot
  EXPECT_EQ(text(t->find_object_id(oid)), std::to_string(id));
  EXPECT_EQ(text(t->find_object_id(oid2)), std::to_string(other));
  t->rebuild_index();
  EXPECT_EQ(text(t->find_object_id(oid2)), std::to_string(other));
  t->delete_row(other);
  EXPECT_EQ(text(t->find_object_id(oid2)), "");
  EXPECT_EQ(text(t->object_id(other)), "");
}

TEST_F(DiskTableTest, RowFilesInXmlAreRead) {
  fs::create_directories("calls/index");
  write_file_text("calls/3.xml",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<row><_id>AQIDBAUGBwgJCgsM</_id>"
                  "<a>x &amp; y</a><note encrypted=\"true\">kept as stored</note><zz>1</zz></row>");
  write_file_text("calls/4.xml", "<?xml version=\"1.0\"?><other><a>no</a></other>");
  auto t = open();  // the empty index directory does not hide the row files
  EXPECT_EQ(t->row_count(), 2u);
  EXPECT_EQ(text(t->get(3, "a")), "x & y");
  EXPECT_EQ(text(t->get(3, "note")), "kept as stored");
  EXPECT_EQ(text(t->object_id(3)), "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c");
  EXPECT_EQ(text(t->get(4, "a")), "");
  EXPECT_EQ(t->next_id, 5);
  // Saved again, the row is binary and keeps its object id first.
  t->set(3, "b", "B", true);
  std::string saved = file_text("calls/3.xml");
  EXPECT_EQ(saved.substr(0, 9), std::string("TLVB\0\x03_id", 9));
}

TEST_F(DiskTableTest, DeletingTheLastRowsOfABlockRemovesItsIndexFile) {
  auto t = open();
  t->next_id = disk_block_ids - 1;
  int32_t low = add_row(*t, "1", "1", "");
  int32_t high = add_row(*t, "2", "2", "");
  ASSERT_EQ(high, disk_block_ids);
  EXPECT_TRUE(fs::exists("calls/index/0.bin"));
  EXPECT_TRUE(fs::exists("calls/index/1.bin"));
  t->delete_row(low);
  EXPECT_FALSE(fs::exists("calls/index/0.bin"));
  EXPECT_FALSE(fs::exists("calls/2047.xml"));
  EXPECT_EQ(t->index_blocks.count(0), 0u);
  t->delete_row(high);
  EXPECT_FALSE(fs::exists("calls/index/1.bin"));
  EXPECT_EQ(t->row_count(), 0u);
  t = open();
  EXPECT_EQ(t->row_count(), 0u);
  EXPECT_EQ(t->create_row(true), disk_block_ids + 1);
}

TEST_F(DiskTableTest, DeletingManyRowsAcrossBlocksSurvivesARestart) {
  std::string before;
  {
    auto t = open();
    t->next_id = disk_block_ids - 5;
    for (int i = 0; i < 12; ++i) add_row(*t, i % 2 ? "odd" : "even", "b", "");
    t->delete_rows(t->select("a", "odd"));
    EXPECT_EQ(t->row_count(), 6u);
    before = index_state(*t);
  }
  {
    auto t = open();
    EXPECT_EQ(index_state(*t), before);
    t->clear();
    EXPECT_EQ(t->row_count(), 0u);
  }
  EXPECT_FALSE(fs::exists("calls/index/0.bin"));
  EXPECT_FALSE(fs::exists("calls/index/1.bin"));
  EXPECT_EQ(file_text("calls/index.txt"), std::to_string(disk_block_ids + 7));
  auto t = open();
  EXPECT_EQ(t->row_count(), 0u);
}

TEST_F(DiskTableTest, AFileWhoseRowsAreAllDeletedIsRemovedAtStart) {
  fs::create_directories("calls/index");
  write_file_text("calls/index/0.bin", std::string("r") + be32(4) + "c\x01" "a" + "s" + be32(1) +
                                            "q" + "x");
  auto t = open();
  EXPECT_EQ(t->row_count(), 0u);
  EXPECT_FALSE(fs::exists("calls/index/0.bin"));
}

TEST_F(DiskTableTest, CreateRowSkipsIdsInUseAndStoresTheNextId) {
  {
    auto t = open();
    for (int i = 0; i < 5; ++i) add_row(*t, "v", "w", "");
  }
  write_file_text("calls/index.txt", "2");
  auto t = open();
  EXPECT_EQ(t->next_id, 6);
  t->next_id = 2;  // as if the counter had been lost after the start
  EXPECT_EQ(t->create_row(true), 6);
  EXPECT_EQ(file_text("calls/index.txt"), "7");
}

TEST_F(DiskTableTest, DeclarationsAndStatistics) {
  log_capture log(9);
  disk_table emails;
  for (const char* c : {"adr", "body", "retry", "domain", "to", "addresses", "header"})
    emails.add_column(c, std::string(c) == "adr");
  emails.add_column("body", true);  // declared already: left as it is
  emails.add_column("_id", false);
  emails.add_column(str::str_repeat('x', 256), true);
  emails.read("emails");
  EXPECT_EQ(text(emails.meminfo()), "{\"idx\":1,\"size\":0,\"col\":7,\"lookup\":{\"adr\":0}}");
  EXPECT_EQ(emails.column_number("retry"), 2);
  EXPECT_EQ(emails.column_number("_id"), -1);
  EXPECT_TRUE(log.has("Rebuilding index for table emails", 8));
  EXPECT_TRUE(log.has("Rebuilding index for table emails", 2));
  EXPECT_TRUE(log.has("Found 0 files for table emails", 5));
  EXPECT_TRUE(log.has("Writing index for table emails", 5));
}

TEST_F(DiskTableTest, UnknownTableNamesGetAnEmptyTableThatWritesNothing) {
  disk_table& t = find_disk_table("no such table");
  EXPECT_TRUE(text(t.name).empty());
  EXPECT_EQ(t.row_count(), 0u);
  EXPECT_EQ(&find_disk_table("another"), &t);
  {
    auto calls = open();
    EXPECT_EQ(&find_disk_table("calls"), &t);  // only the schema's tables go by name
  }
}

TEST_F(DiskTableTest, StandbyReadsNothingAndWritesNothing) {
  {
    auto t = open();
    add_row(*t, "a", "b", "c");
  }
  struct standby {
    standby() { set_failover_state(true, true); }
    ~standby() { set_failover_state(false, true); }
  };
  {
    standby on;
    auto t = open();
    EXPECT_EQ(t->row_count(), 0u);
    int32_t id = add_row(*t, "x", "y", "z");
    EXPECT_EQ(text(t->get(id, "a")), "x");
    t->delete_row(id);
  }
  auto t = open();
  EXPECT_EQ(t->row_count(), 1u);
  EXPECT_EQ(file_text("calls/index.txt"), "2");
  EXPECT_FALSE(fs::exists("calls/2.xml"));
}

TEST_F(DiskTableTest, RemovingTheIndexFilesKeepsDirectoriesAndStaysInTheTree) {
  fs::create_directories("tree/sub");
  fs::create_directories("tree/.hidden");
  fs::create_directories("outside");
  for (const char* f : {"tree/a.bin", "tree/sub/b.bin", "tree/.hidden/c.bin", "outside/d.bin"})
    write_file_text(f, "x");
  fs::create_directory_symlink("../outside", "tree/link");
  remove_directory_files("tree");
  EXPECT_FALSE(fs::exists("tree/a.bin"));
  EXPECT_FALSE(fs::exists("tree/sub/b.bin"));
  EXPECT_TRUE(fs::is_directory("tree/sub"));
  EXPECT_TRUE(fs::exists("tree/.hidden/c.bin"));
  EXPECT_TRUE(fs::exists("outside/d.bin"));  // a link is removed, not followed
  EXPECT_FALSE(fs::exists(fs::symlink_status("tree/link")));
}

// Index files damaged in every way a crash, a full disk or a person can damage
// them: each case starts from the same table and must come back with every
// row, every value and a next id above every row.
class DiskTableLossTest : public DiskTableTest {
 protected:
  void SetUp() override {
    DiskTableTest::SetUp();
    auto t = open("template");
    t->next_id = disk_block_ids - 20;  // rows in blocks 0 and 1
    for (int i = 0; i < 39; ++i) add_row(*t, "a" + std::to_string(i % 5), "b" + std::to_string(i), "n" + std::to_string(i));
    torn_from[1] = fs::file_size("template/index/1.bin");
    add_row(*t, "a4", "b39", "n39");
    t->write_index_block(0);  // block 0: snapshot and journal; block 1: journal
    torn_from[0] = fs::file_size("template/index/0.bin");
    t->set(disk_block_ids - 19, "a", "after snapshot", true);
    t->delete_row(disk_block_ids - 18);
    expected = index_state(*t);
    expected_next = t->next_id;
  }

  // A copy of the template under `name`.
  static void copy_template(const std::string& name) {
    fs::remove_all(name);
    fs::copy("template", name, fs::copy_options::recursive);
  }

  void expect_whole(const std::string& name) {
    auto t = open(name);
    EXPECT_EQ(index_state(*t), expected);
    EXPECT_GE(t->next_id, expected_next);
    EXPECT_EQ(text(t->get(disk_block_ids - 10, "note")), "n10");
    EXPECT_EQ(t->find("a", "after snapshot"), disk_block_ids - 19);
    // What the repair wrote is read as it is at the next start.
    auto again = open(name);
    EXPECT_EQ(index_state(*again), expected);
    EXPECT_GE(again->create_row(true), expected_next);
  }

  std::string expected;
  int32_t expected_next = 0;
  uintmax_t torn_from[2] = {0, 0};  // each file's size before its last appends
};

TEST_F(DiskTableLossTest, LostOrDamagedIndexFilesAreRebuiltFromTheRowFiles) {
  struct loss {
    const char* what;
    void (*damage)();
  };
  const loss cases[] = {
      {"index directory gone", [] { fs::remove_all("t/index"); }},
      {"index directory empty",
       [] {
         fs::remove("t/index/0.bin");
         fs::remove("t/index/1.bin");
       }},
      {"one file gone", [] { fs::remove("t/index/1.bin"); }},
      {"one file empty", [] { fs::resize_file("t/index/0.bin", 0); }},
      {"next id and index gone",
       [] {
         fs::remove("t/index.txt");
         fs::remove_all("t/index");
       }},
      {"next id gone", [] { fs::remove("t/index.txt"); }},
      {"unreadable file",
       [] {
         fs::remove("t/index/0.bin");
         fs::create_directory("t/index/0.bin");
       }},
      {"file of another block", [] { fs::rename("t/index/1.bin", "t/index/0.bin"); }},
      {"interrupted snapshot left behind",
       [] { write_file_text("t/index/.1.bin.Ab12Cd", "garbage"); }},
  };
  for (const loss& c : cases) {
    SCOPED_TRACE(c.what);
    copy_template("t");
    c.damage();
    expect_whole("t");
    EXPECT_FALSE(fs::exists("t/index/.1.bin.Ab12Cd"));
  }
}

TEST_F(DiskTableLossTest, RowsMadeUpByAStrayIndexFileAreDropped) {
  copy_template("t");
  const int32_t far = 1000000;
  const int32_t made_up = far * disk_block_ids + 5;
  write_file_text("t/index/" + std::to_string(far) + ".bin",
                  std::string("r") + be32(made_up) + "c\x01" "a" + "s" + be32(1) + "z" +
                      "c\x03" "_id" + "s" + be32(12) + "ABCDEFGHIJKL");
  auto t = open("t");
  EXPECT_EQ(index_state(*t), expected);
  EXPECT_EQ(t->next_id, expected_next);  // the made-up row leaves no trace
  EXPECT_FALSE(fs::exists("t/index/" + std::to_string(far) + ".bin"));
}

TEST_F(DiskTableLossTest, AnIndexFileTornInItsLastAppendsLosesNothing) {
  // A crash while appending leaves the last records cut anywhere; the row
  // files they describe were written after them, or not at all.
  for (int block = 0; block < 2; ++block) {
    std::string file = "t/index/" + std::to_string(block) + ".bin";
    uintmax_t size = fs::file_size("template/index/" + std::to_string(block) + ".bin");
    for (uintmax_t cut = torn_from[block] + 1; cut < size; ++cut) {
      SCOPED_TRACE(file + " cut to " + std::to_string(cut));
      copy_template("t");
      fs::resize_file(file, cut);
      expect_whole("t");
      if (HasFailure()) return;
    }
  }
}

TEST_F(DiskTableLossTest, AnIndexFileCutAtAnyLengthKeepsExactlyTheRowsOfTheRowFiles) {
  const std::string rows = expected.substr(0, expected.find('\n'));
  for (int block = 0; block < 2; ++block) {
    std::string file = "t/index/" + std::to_string(block) + ".bin";
    uintmax_t size = fs::file_size("template/index/" + std::to_string(block) + ".bin");
    for (uintmax_t cut = 0; cut < size; ++cut) {
      SCOPED_TRACE(file + " cut to " + std::to_string(cut));
      copy_template("t");
      fs::resize_file(file, cut);
      auto t = open("t");
      EXPECT_EQ(text(t->ids.to_json()), rows);
      EXPECT_GE(t->next_id, expected_next);
      EXPECT_EQ(text(t->get(disk_block_ids + 5, "b")), "b25");
      if (HasFailure()) return;
    }
  }
}

TEST_F(DiskTableLossTest, AFileWithGarbageIsRepaired) {
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    copy_template("t");
    std::string path = round % 2 ? "t/index/1.bin" : "t/index/0.bin";
    std::string content = file_text(path);
    if (round < 20) {
      // Random bytes appended: a journal tail nobody wrote.
      for (int i = 0; i < 1 + round; ++i) content += static_cast<char>(rng());
    } else if (round < 40) {
      // Bytes overwritten inside.
      for (int i = 0; i < 3; ++i) content[rng() % content.size()] = static_cast<char>(rng());
    } else {
      content.clear();
      for (int i = 0; i < 200; ++i) content += static_cast<char>(rng());
    }
    write_file_text(path, content);
    {
      auto t = open("t");  // must not crash; rows of row files are all there
      for (int32_t id = disk_block_ids - 20; id < disk_block_ids + 20; ++id)
        if (id != disk_block_ids - 18) {
          EXPECT_TRUE(t->row_exists(id)) << id;
        }
      EXPECT_GE(t->next_id, expected_next);
    }
    if (round < 20) expect_whole("t");  // a torn tail loses nothing
  }
}

TEST_F(DiskTableLossTest, ATornJournalTailIsIgnoredAndLaterChangesSurvive) {
  log_capture log(2);
  copy_template("t");
  std::string content = file_text("t/index/1.bin");
  write_file_text("t/index/1.bin", content + "s" + std::string("\0\0", 2));
  {
    auto t = open("t");
    EXPECT_TRUE(log.has_prefix("Index file t/index/1.bin ends in a cut record", 2));
    EXPECT_EQ(index_state(*t), expected);
    t->set(disk_block_ids + 3, "a", "later", true);
  }
  auto t = open("t");
  EXPECT_EQ(t->find("a", "later"), disk_block_ids + 3);
}

TEST_F(DiskTableLossTest, AChangeWhoseRowFileWasNeverWrittenIsUndone) {
  // A crash between the journal and the row file: the journal says "moved",
  // the row file does not; the row file wins.
  copy_template("t");
  {
    auto t = open("t");
    t->set(disk_block_ids + 2, "b", "moved", true);
  }
  put_row_file("t", disk_block_ids + 2, "a2", "b22", "n22");
  auto t = open("t");
  EXPECT_EQ(index_state(*t), expected);
  EXPECT_EQ(t->find("b", "moved"), 0);
}

TEST_F(DiskTableTest, AHundredThousandRowsSurviveTheLossOfTheirIndex) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "too slow under the sanitizers; the smaller loss tests cover the same paths";
#endif
  const int rows = 100000;
  fs::create_directories("big");
  for (int id = 1; id <= rows; ++id)
    put_row_file("big", id, "d" + std::to_string(id % 365), "c" + std::to_string(id), "x");
  {
    auto t = open("big");  // no index directory: built from the row files
    ASSERT_EQ(t->row_count(), static_cast<uint32_t>(rows));
    int snapshots = 0;
    for (const auto& e : fs::directory_iterator("big/index")) snapshots += e.path().extension() == ".bin";
    EXPECT_EQ(snapshots, rows / disk_block_ids + 1);  // one per block with rows
    EXPECT_EQ(t->next_id, rows + 1);
    EXPECT_EQ(t->find("b", "c77777"), 77777);
    EXPECT_EQ(t->count("a", "d5"), 274);
  }
  {
    auto t = open("big");  // read from the index files, no row file read
    ASSERT_EQ(t->row_count(), static_cast<uint32_t>(rows));
    EXPECT_EQ(t->find("b", "c99999"), 99999);
  }
  fs::remove_all("big/index");
  fs::remove("big/index.txt");
  auto t = open("big");
  ASSERT_EQ(t->row_count(), static_cast<uint32_t>(rows));
  EXPECT_EQ(t->count("a", "d5"), 274);
  EXPECT_EQ(t->create_row(false), rows + 1);
}

}  // namespace
