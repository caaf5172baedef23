// disk_table: the index files ("<table>/index/<block>.bin"), loading at
// start and rebuilding from the row files.
//
// An index file is a snapshot (records "c", "v", "i") followed by a journal
// (records "r", "c", "s", "x"); all numbers are 32-bit big-endian. Snapshots
// are written to a temporary file, synced and renamed over the old one;
// journal records are appended and synced. Whatever the files hold, start-up
// ends with an index that covers every row file: a block whose file is cut,
// damaged or does not list all the block's row files is rebuilt from those
// row files, and the next row id is kept above every row file and index row.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

#include "db/disk_table.h"
#include "db/row_file.h"
#include "db/standby.h"
#include "foundation/directory_files.h"
#include "foundation/file_util.h"
#include "foundation/log.h"

namespace {

const str id_column("_id");

void log_general(int level, const str& text) {
  log_add_message_global(log_cat_general, level, 0, text, empty_str);
}

void log_path(const char* fmt, const str& path) {
  if (should_log(log_cat_general, 1)) log_general(1, str::format(fmt, fmt_str(path)));
}

void add_u32(str& out, uint32_t v) {
  char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
               static_cast<char>(v)};
  out.append_bytes(b, 4);
}

void add_column_record(str& out, const str& column) {
  out.append_char('c');
  out.append_char(static_cast<char>(column.length()));
  out += column;
}

inline uint32_t get_u32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Appends the bytes and syncs them. On a failure the file is cut back to its
// old length, so that a later append never lands behind half a record.
bool append_synced(const str& path, const str& bytes) {
  make_parent_directories(path);
  str c = path + byte_00;
  int fd = open(c.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    log_path("Could not open %s for writing", path);
    return false;
  }
  off_t before = lseek(fd, 0, SEEK_END);
  const char* p = bytes.data();
  int32_t left = bytes.length();
  bool ok = before >= 0;
  while (ok && left > 0) {
    ssize_t w = write(fd, p, static_cast<size_t>(left));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    p += w;
    left -= static_cast<int32_t>(w);
  }
  if (ok) ok = fsync(fd) == 0;
  if (!ok && before >= 0 && ftruncate(fd, before) != 0) {
    // Nothing more to do: the reader stops at the cut record and the block
    // is rebuilt from its row files at the next start.
  }
  close(fd);
  if (!ok) {
    log_path("Could not write %s", path);
    return false;
  }
  if (before == 0) {
    // A new file: its directory entry must survive a crash as well.
    str dir = path.left(path.find_last(slash)) + byte_00;
    int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
      fsync(d);
      close(d);
    }
  }
  return true;
}

// Removes a file that may not be there; only a real failure is reported.
void remove_if_present(const str& path) {
  str c = path + byte_00;
  if (unlink(c.c_str()) != 0 && errno != ENOENT) log_path("Cannot remove file %s", path);
}

// The block number of an index file name ("<digits>.bin"); -1 for any other.
int32_t block_of_file_name(const str& name) {
  int32_t n = name.length();
  if (n < 5 || n > 11 || !name.substr(n - 4, 4).equals_cstring(".bin")) return -1;
  int64_t b = 0;
  for (int32_t i = 0; i < n - 4; ++i) {
    unsigned char ch = name.at(i);
    if (ch < '0' || ch > '9') return -1;
    b = b * 10 + (ch - '0');
  }
  return b > INT_MAX / disk_block_ids ? -1 : static_cast<int32_t>(b);
}

bool is_standby() { return is_passive_standby(); }

}  // namespace

str disk_table::index_file(int32_t block) const {
  return str::format("%s/index/%d.bin", fmt_str(name), fmt_int(block));
}

// Journal -------------------------------------------------------------------------

void disk_table::journal_position(disk_index_block& block, int32_t row, const str& column) {
  if (row != block.journal_row) {
    block.pending.append_char('r');
    add_u32(block.pending, static_cast<uint32_t>(row));
    block.journal_row = row;
  }
  if (!column.empty() && column != block.journal_column) {
    add_column_record(block.pending, column);
    block.journal_column = column;
  }
}

void disk_table::journal_append(disk_index_block& block, const str& bytes) {
  block.pending += bytes;
}

void disk_table::journal_value(disk_index_block& block, int32_t row, const str& column,
                               const str& value) {
  journal_position(block, row, column);
  block.pending.append_char('s');
  add_u32(block.pending, static_cast<uint32_t>(value.length()));
  block.pending += value;
  ++block.changes;
  if (static_cast<int64_t>(block.changes) > 4096 * static_cast<int64_t>(columns.size())) {
    journal_flush(block);
    write_index_block(row / disk_block_ids);
  }
}

void disk_table::journal_delete(disk_index_block& block, int32_t row) {
  journal_position(block, row, str());
  block.pending.append_char('x');
}

void disk_table::journal_flush(disk_index_block& block) {
  if (block.pending.empty()) return;
  if (!files_allowed()) {
    // Nothing reaches the file, so the next record must not rely on where a
    // reader of the file stands: row 0 and no column make it name both.
    block.pending.clear();
    block.journal_row = 0;
    block.journal_column.clear();
    return;
  }
  // Records of one block name only that block's rows; the first of them is
  // an "r" record whenever the position was unknown.
  int32_t b = block.journal_row / disk_block_ids;
  if (append_synced(index_file(b), block.pending)) block.pending.clear();
}

// Snapshots ----------------------------------------------------------------------

void disk_table::write_index_block(int32_t block) {
  const int32_t low = block * disk_block_ids;
  const int32_t high = low + (disk_block_ids - 1);
  str text;
  str last_column;
  for (const auto& [column, number] : columns) {
    auto ix = indexes.find(number);
    if (ix == indexes.end()) continue;
    const std::map<int32_t, str>& by_row = ix->second.by_row;
    auto from = by_row.lower_bound(low);
    auto to = by_row.upper_bound(high);
    if (from == to) continue;
    std::map<str, std::vector<int32_t>> groups;
    for (auto r = from; r != to; ++r) groups[r->second].push_back(r->first);
    add_column_record(text, column);
    last_column = column;
    for (const auto& [value, rows] : groups) {
      text.append_char('v');
      add_u32(text, static_cast<uint32_t>(value.length()));
      text += value;
      text.append_char('i');
      add_u32(text, static_cast<uint32_t>(rows.size()));
      for (int32_t id : rows) add_u32(text, static_cast<uint32_t>(id));
    }
  }
  // A snapshot holds no object ids: they follow it as journal records, so
  // that they are still known after a restart.
  int32_t last_row = 0;
  for (auto o = row_object_ids.lower_bound(low); o != row_object_ids.end() && o->first <= high;
       ++o) {
    text.append_char('r');
    add_u32(text, static_cast<uint32_t>(o->first));
    if (last_column != id_column) add_column_record(text, id_column);
    last_column = id_column;
    last_row = o->first;
    text.append_char('s');
    add_u32(text, static_cast<uint32_t>(o->second.length()));
    text += o->second;
  }

  disk_index_block& entry = index_blocks[block];
  entry.changes = 0;
  if (files_allowed()) {
    bool ok = true;
    if (text.empty()) {
      remove_if_present(index_file(block));
    } else {
      ok = write_file(text, index_file(block));
    }
    if (ok) {
      entry.pending.clear();
      entry.journal_row = last_row;
      entry.journal_column = last_column;
    }
    // On a failed write the old file stays as it was, and so do the pending
    // records and the position they continue from.
  } else {
    entry.pending.clear();
    entry.journal_row = 0;
    entry.journal_column.clear();
  }
  if (entry.rows_in_block <= 0) index_blocks.erase(block);
}

// Loading -----------------------------------------------------------------------

void disk_table::read(const str& table_name) {
  name = table_name;
  next_id = 1;
  if (name.empty() || is_standby()) return;
  int32_t stored = read_file(name + str("/index.txt"), true).to_int();
  if (stored > 0) next_id = stored;
  if (is_directory(name + str("/index"))) {
    if (should_log(log_cat_general, 8))
      log_general(8, str::format("Reading index for table %s", fmt_str(name)));
    read_index();
  } else {
    if (should_log(log_cat_general, 8))
      log_general(8, str::format("Rebuilding index for table %s", fmt_str(name)));
    rebuild_index();
  }
}

// Puts a row under a value of a column index as a reader of the index files
// does: the row leaves its old value (an emptied entry goes) and joins ids.
void disk_table::place_row(int32_t id, const str& value, disk_column_index& index) {
  // Rebuilds and snapshots bring ids ascending: a new greatest id goes
  // straight to the end.
  auto r = !index.by_row.empty() && std::prev(index.by_row.end())->first < id
               ? index.by_row.end()
               : index.by_row.lower_bound(id);
  if (r != index.by_row.end() && r->first == id) {
    auto v = index.by_value.find(r->second);
    if (v != index.by_value.end()) {
      v->second.remove(id);
      if (v->second.empty()) index.by_value.erase(v);
    }
    r->second = value;
  } else {
    index.by_row.emplace_hint(r, id, value);
  }
  index.by_value[value].push_back(id);
  if (!ids.contains(id)) {
    ids.push_back(id);
    ++index_blocks[id / disk_block_ids].rows_in_block;
  }
}

// Applies the records of one index file. False when the file is empty, cut
// short or damaged (an unknown tag, or a row outside the file's block): the
// records before that point stay applied and the caller rebuilds the block.
bool disk_table::parse_index_file(const str& text, int32_t block, const str& path,
                                  resultset& seen, int32_t& last_row) {
  const int64_t low = static_cast<int64_t>(block) * disk_block_ids;
  const int64_t high = low + disk_block_ids - 1;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const int32_t n = text.length();
  int32_t at = 0;
  int32_t row = 0;
  str column;
  str value;
  disk_column_index* index = nullptr;  // the current column's, when indexed
  auto in_block = [&](uint32_t id) { return id >= 1 && id >= low && id <= high; };
  auto damaged = [&](const char* why) {
    if (should_log(log_cat_general, 2))
      log_general(2, str::format("Index file %s is damaged at byte %d (%s)", fmt_str(path),
                                 fmt_int(at), fmt_cstring(why)));
    return false;
  };
  auto torn = [&]() {
    if (should_log(log_cat_general, 2))
      log_general(2, str::format("Index file %s ends in a cut record; ignoring its last %d bytes",
                                 fmt_str(path), fmt_int(n - at)));
    return false;
  };
  if (n == 0) return damaged("empty");

  while (at < n) {
    const int32_t left = n - at;
    const unsigned char tag = p[at];
    switch (tag) {
      case 'r': {
        if (left < 5) return torn();
        uint32_t id = get_u32(p + at + 1);
        if (!in_block(id)) return damaged("row outside the block");
        row = static_cast<int32_t>(id);
        last_row = row;
        at += 5;
        break;
      }
      case 'c': {
        if (left < 2 || left - 2 < p[at + 1]) return torn();
        int32_t len = p[at + 1];
        column = text.substr(at + 2, len);
        auto c = columns.find(column);
        index = nullptr;
        if (c != columns.end()) {
          auto ix = indexes.find(c->second);
          if (ix != indexes.end()) index = &ix->second;
        }
        at += 2 + len;
        break;
      }
      case 'v': {
        if (left < 5) return torn();
        uint32_t len = get_u32(p + at + 1);
        if (len > static_cast<uint32_t>(left - 5)) return torn();
        // A private copy: the values outlive the file's text.
        value = str(text.data() + at + 5, static_cast<int32_t>(len));
        at += 5 + static_cast<int32_t>(len);
        break;
      }
      case 'i': {
        if (left < 5) return torn();
        uint32_t k = get_u32(p + at + 1);
        if (k > static_cast<uint32_t>(left - 5) / 4) return torn();
        for (uint32_t j = 0; j < k; ++j)
          if (!in_block(get_u32(p + at + 5 + 4 * j))) return damaged("row outside the block");
        if (index) {
          for (uint32_t j = 0; j < k; ++j) {
            int32_t id = static_cast<int32_t>(get_u32(p + at + 5 + 4 * j));
            place_row(id, value, *index);
            seen.push_back(id);
          }
        }
        at += 5 + 4 * static_cast<int32_t>(k);
        break;
      }
      case 's': {
        if (left < 5) return torn();
        uint32_t len = get_u32(p + at + 1);
        if (len > static_cast<uint32_t>(left - 5)) return torn();
        if (row == 0) return damaged("value without a row");
        str v(text.data() + at + 5, static_cast<int32_t>(len));
        if (column == id_column) {
          adopt_object_id(row, v);
        } else if (index) {
          place_row(row, v, *index);
          seen.push_back(row);
          ++index_blocks[block].changes;
        }
        at += 5 + static_cast<int32_t>(len);
        break;
      }
      case 'x': {
        if (row == 0) return damaged("deletion without a row");
        forget_row(row);
        seen.remove(row);
        at += 1;
        break;
      }
      default:
        return damaged("unknown record");
    }
  }
  return true;
}

void disk_table::read_index() {
  const str dir = name + str("/index");
  std::vector<dir_entry> entries;
  list_directory(entries, dir);
  std::vector<int32_t> damaged;
  std::vector<std::pair<int32_t, int32_t>> last_rows;  // block, row at the file's end
  for (const dir_entry& e : entries) {
    if (e.is_dir) continue;
    str path = dir + slash + e.name;
    int32_t block = block_of_file_name(e.name);
    if (block < 0) {
      // A hidden name is what an interrupted snapshot write leaves behind.
      if (e.name.at(0) == '.' && files_allowed()) remove_if_present(path);
      continue;
    }
    str text = read_file(path, false);
    resultset seen;
    int32_t last_row = 0;
    if (!parse_index_file(text, block, path, seen, last_row)) {
      damaged.push_back(block);
    } else if (seen.empty() && files_allowed()) {
      remove_if_present(path);
    } else if (last_row > 0) {
      last_rows.emplace_back(block, last_row);
    }
  }

  // Every indexed column must know every row; when they disagree the index
  // as a whole cannot be trusted.
  int64_t first = -1;
  for (const auto& entry : indexes) {
    int64_t rows = static_cast<int64_t>(entry.second.by_row.size());
    if (first < 0) {
      first = rows;
    } else if (rows != first) {
      rebuild_index();
      return;
    }
  }

  // The row at the end of a file is the one whose save may have been cut
  // off between its journal records and its row file: its indexed values
  // must be those of its row file.
  for (const auto& [block, row] : last_rows) {
    if (!ids.contains(row)) continue;
    load_row(row);
    for (const auto& [number, index] : indexes) {
      auto r = index.by_row.find(row);
      if (r != index.by_row.end() && r->second == cached_cells[static_cast<size_t>(number)])
        continue;
      if (should_log(log_cat_general, 2))
        log_general(2, str::format("Index file %s does not match row %d", fmt_str(index_file(block)),
                                   fmt_int(row)));
      damaged.push_back(block);
      break;
    }
  }
  check_row_files(damaged);
}

// Compares the rows read from the index with the row files: where they
// differ, as where an index file is damaged, the block is rebuilt.
void disk_table::check_row_files(std::vector<int32_t>& damaged) {
  std::vector<int32_t> files;
  list_row_files(name, files);
  int32_t highest = 0;
  resultset on_disk;
  for (int32_t id : files) {
    if (id > highest) highest = id;
    on_disk.push_back(id);
    if (!ids.contains(id)) damaged.push_back(id / disk_block_ids);
  }
  // A row without a row file was deleted after its index records were
  // written, or never saved: the index is behind or ahead of the row files.
  for (resultset::const_iterator it = ids.cbegin(); it != ids.cend(); ++it)
    if (!on_disk.contains(*it)) damaged.push_back(*it / disk_block_ids);
  if (!damaged.empty()) {
    std::sort(damaged.begin(), damaged.end());
    damaged.erase(std::unique(damaged.begin(), damaged.end()), damaged.end());
    if (should_log(log_cat_general, 2))
      log_general(2, str::format("Index of table %s disagrees with its row files in %d blocks; "
                                 "rebuilding them",
                                 fmt_str(name), fmt_int(static_cast<int>(damaged.size()))));
    reload_blocks(damaged, files);
  }
  // Never again an id of a row file or of a row (after the repair, so that
  // rows a damaged file made up do not count).
  if (!ids.empty() && *ids.crbegin() > highest) highest = *ids.crbegin();
  if (highest >= next_id) next_id = highest < INT_MAX ? highest + 1 : INT_MAX;
  // Object ids of rows that are gone: the journal named them before the row
  // was deleted, or a damaged file named rows that never were.
  for (auto o = row_object_ids.begin(); o != row_object_ids.end();) {
    if (ids.contains(o->first)) {
      ++o;
      continue;
    }
    auto k = object_ids.find(object_id_key(o->second));
    if (k != object_ids.end() && k->second == o->first) object_ids.erase(k);
    o = row_object_ids.erase(o);
  }
}

// Builds the given blocks (ascending) anew from their row files: the rows the
// index held there are dropped, each row file is read, and a snapshot of each
// block replaces its index file.
void disk_table::reload_blocks(const std::vector<int32_t>& blocks,
                               const std::vector<int32_t>& file_ids) {
  if (cached_changed && cached_id != 0) save_row(cached_id);
  auto wanted = [&](int32_t id) {
    return std::binary_search(blocks.begin(), blocks.end(), id / disk_block_ids);
  };
  std::vector<int32_t> old_rows;
  for (resultset::const_iterator it = ids.cbegin(); it != ids.cend(); ++it)
    if (wanted(*it)) old_rows.push_back(*it);
  for (int32_t id : old_rows) forget_row(id);
  for (int32_t b : blocks) {
    // Rows an index knows beyond ids (a damaged file can leave them) go too.
    const int32_t low = b * disk_block_ids;
    const int32_t high = low + (disk_block_ids - 1);
    for (auto& entry : indexes) {
      std::vector<int32_t> stray;
      auto& by_row = entry.second.by_row;
      for (auto r = by_row.lower_bound(low); r != by_row.end() && r->first <= high; ++r)
        stray.push_back(r->first);
      for (int32_t id : stray) index_remove(entry.second, id);
    }
    index_blocks.erase(b);
  }

  for (int32_t id : file_ids) {
    if (!wanted(id)) continue;
    load_row(id);
    for (auto& [number, index] : indexes) {
      const str& cell = cached_cells[static_cast<size_t>(number)];
      // A private copy, so that the index does not keep the file's text.
      place_row(id, str(cell.data(), cell.length()), index);
    }
    if (!ids.contains(id)) {
      ids.push_back(id);
      ++index_blocks[id / disk_block_ids].rows_in_block;
    }
    if (!cached_object_id.empty()) adopt_object_id(id, cached_object_id);
  }
  for (int32_t b : blocks) write_index_block(b);
}

void disk_table::rebuild_index() {
  if (cached_changed && cached_id != 0) save_row(cached_id);
  if (files_allowed()) remove_directory_files(name + str("/index"));
  index_blocks.clear();
  // The row files are the whole truth: what the index held goes first.
  ids.clear();
  for (auto& entry : indexes) {
    entry.second.by_value.clear();
    entry.second.by_row.clear();
    ++entry.second.erasures;
  }
  object_ids.clear();
  row_object_ids.clear();
  cached_id = 0;
  if (should_log(log_cat_general, 2))
    log_general(2, str::format("Rebuilding index for table %s", fmt_str(name)));
  std::vector<int32_t> files;
  list_row_files(name, files);
  if (should_log(log_cat_general, 5))
    log_general(5, str::format("Found %d files for table %s",
                               fmt_int(static_cast<int>(files.size())), fmt_str(name)));
  std::sort(files.begin(), files.end());
  std::vector<int32_t> blocks;
  for (int32_t id : files)
    if (blocks.empty() || blocks.back() != id / disk_block_ids) blocks.push_back(id / disk_block_ids);
  if (should_log(log_cat_general, 5))
    log_general(5, str::format("Writing index for table %s", fmt_str(name)));
  reload_blocks(blocks, files);
  if (!files.empty() && files.back() >= next_id)
    next_id = files.back() < INT_MAX ? files.back() + 1 : INT_MAX;
}

void disk_table::index_set(disk_column_index& index, int32_t id, const str& value) {
  auto r = index.by_row.lower_bound(id);
  if (r != index.by_row.end() && r->first == id) {
    if (r->second == value) return;  // nothing changes, nothing to journal
    auto v = index.by_value.find(r->second);
    if (v != index.by_value.end()) v->second.remove(id);  // the entry stays
    r->second = value;
  } else {
    index.by_row.emplace_hint(r, id, value);
  }
  index.by_value[value].push_back(id);
  journal_value(index_blocks[id / disk_block_ids], id, index.column, value);
}

void disk_table::index_remove(disk_column_index& index, int32_t id) {
  auto r = index.by_row.find(id);
  if (r == index.by_row.end()) return;
  auto v = index.by_value.find(r->second);
  if (v != index.by_value.end()) {
    v->second.remove(id);
    if (v->second.empty()) index.by_value.erase(v);
  }
  index.by_row.erase(r);
  ++index.erasures;
}
