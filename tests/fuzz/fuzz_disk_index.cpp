// Fuzz target: an index file of a disk table, as start-up finds it on disk.
// Every input is applied to a fresh table, whose in-memory index must stay
// consistent; some inputs also go through a whole start from a directory
// with row files, which must come back with exactly those rows and a next
// id above them.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "db/disk_table.h"
#include "foundation/directory_files.h"

namespace {

void declare(disk_table& t) {
  t.add_column("a", true);
  t.add_column("n", false);
  t.add_column("b", true);
}

void check(bool ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "disk index: %s\n", what);
  abort();
}

void check_consistent(const disk_table& t) {
  int64_t in_blocks = 0;
  for (const auto& entry : t.index_blocks) in_blocks += entry.second.rows_in_block;
  check(in_blocks == static_cast<int64_t>(t.ids.size()), "block counts differ from the rows");
  for (const auto& [number, index] : t.indexes) {
    for (const auto& [id, value] : index.by_row) {
      check(t.ids.contains(id), "an indexed row is not a row");
      auto v = index.by_value.find(value);
      check(v != index.by_value.end() && v->second.contains(id), "a row is missing from its value");
    }
    for (const auto& [value, rows] : index.by_value)
      for (resultset::const_iterator it = rows.cbegin(); it != rows.cend(); ++it) {
        auto r = index.by_row.find(*it);
        check(r != index.by_row.end() && r->second == value, "a value lists a row that left it");
      }
  }
}

std::string temp_root;

void remove_temp_root() {
  std::string t = temp_root + "/t";
  remove_directory_files(str(t.c_str()));
  rmdir((t + "/index").c_str());
  rmdir(t.c_str());
  rmdir(temp_root.c_str());
}

// The directory of the table that goes through whole starts, made once and
// removed at exit.
const std::string& table_dir() {
  static std::string dir = [] {
    char pattern[] = "/tmp/fuzz_disk_indexXXXXXX";
    if (!mkdtemp(pattern)) return std::string();
    temp_root = pattern;
    atexit(remove_temp_root);
    mkdir((temp_root + "/t").c_str(), 0700);
    mkdir((temp_root + "/t/index").c_str(), 0700);
    return temp_root + "/t";
  }();
  return dir;
}

// Plain writes: the setup needs no sync.
void put(const std::string& path, const std::string& content) {
  FILE* f = fopen(path.c_str(), "wb");
  check(f != nullptr, "cannot write the test files");
  fwrite(content.data(), 1, content.size(), f);
  fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const str text(data, static_cast<int32_t>(size));
  {
    disk_table t;
    declare(t);
    resultset seen;
    int32_t last_row = 0;
    t.parse_index_file(text, 0, "fuzz", seen, last_row);
    check_consistent(t);
  }

  // A whole start for one input in 128: it syncs files, so it is slower.
  uint32_t mix = 0;
  for (size_t i = 0; i < size; ++i) mix = mix * 31 + data[i];
  if (mix % 128 != 0 || table_dir().empty()) return 0;
  const str dir(table_dir().c_str());
  remove_directory_files(dir);
  put(table_dir() + "/1.xml", std::string("TLVB"));
  static const char row2[] = "TLVB\x00\x01" "a\x00\x00\x00\x01q";
  put(table_dir() + "/2.xml", std::string(row2, sizeof row2 - 1));
  put(table_dir() + "/index/0.bin", std::string(reinterpret_cast<const char*>(data), size));
  disk_table t;
  declare(t);
  t.read(dir);
  check_consistent(t);
  check(t.ids.size() == 2 && t.row_exists(1) && t.row_exists(2), "the rows of the row files");
  check(t.next_id >= 3, "the next id");
  return 0;
}
