// Row files: the two file forms, the cell encryption, the loading of a table
// and the saving of its rows, and the object ids of replication.
#include "db/row_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "crypto/aes.h"
#include "db/record_hooks.h"
#include "db/standby.h"
#include "db/table.h"
#include "foundation/encoding.h"
#include "foundation/escape.h"
#include "foundation/file_util.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "foundation/xml.h"

namespace {

str no_object_id() { return str(); }

// Without the settings the key is fresh material made once per process and
// a zero mask: cells this process encrypts read back, and no fixed key is
// ever used.
str process_cell_key_random() {
  static const str* random = new str(base64_encode(random_bytes(16), 65536));
  return *random;
}

str zero_cell_key_mask() { return str::str_repeat('0', 32); }

}  // namespace

str (*new_object_id)() = no_object_id;
str (*read_cell_key_random)() = process_cell_key_random;
str (*read_cell_key_mask)() = zero_cell_key_mask;

namespace {

constexpr int32_t base64_groups_per_line = 65536;
constexpr int32_t max_name_length = 0x7fff;
constexpr uint32_t encrypted_bit = 0x8000;

const str& id_name() {
  static const str* name = new str("_id");
  return *name;
}

const str& tlvb_magic() {
  static const str* magic = new str("TLVB");
  return *magic;
}

void log_general(int level, const str& text) {
  if (should_log(log_cat_general, level)) log_add_message_global(log_cat_general, level, 0, text, empty_str);
}

// A standby that has not taken over reads no rows and writes no files.
bool passive_standby() { return is_passive_standby(); }

// The one cipher context of the cell encryption, re-keyed for every cell.
aes& cell_cipher() {
  static aes* cipher = new aes();
  return *cipher;
}

uint32_t read_u16(const char* p) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(p[0])) << 8) | static_cast<unsigned char>(p[1]);
}

uint32_t read_u32(const char* p) {
  return (read_u16(p) << 16) | read_u16(p + 2);
}

void append_u16(str& out, uint32_t v) {
  const char b[2] = {static_cast<char>(v >> 8), static_cast<char>(v)};
  out.append_bytes(b, 2);
}

void append_u32(str& out, uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
  out.append_bytes(b, 4);
}

// Binary form: "TLVB", then whole cell records up to the very end. A record
// cut short rejects the file.
bool parse_binary(const str& text, const char* p, int32_t n, std::vector<row_cell>& cells) {
  int32_t i = 4;
  while (i < n) {
    if (n - i < 2) return false;
    const uint32_t header = read_u16(p + i);
    i += 2;
    const int32_t name_length = static_cast<int32_t>(header & max_name_length);
    if (n - i < name_length + 4) return false;
    row_cell cell;
    cell.name = text.substr(i, name_length);
    cell.encrypted = (header & encrypted_bit) != 0;
    i += name_length;
    const uint32_t value_length = read_u32(p + i);
    i += 4;
    if (value_length > static_cast<uint32_t>(n - i)) return false;
    cell.value = text.substr(i, static_cast<int32_t>(value_length));
    i += static_cast<int32_t>(value_length);
    cells.push_back(static_cast<row_cell&&>(cell));
  }
  return true;
}

// A strict reader of the XML form: an optional declaration and comments, the
// element "row", and only leaf children with attributes and text. Anything
// else (a cut-off document, nested elements, stray text) rejects the file.
class xml_row_reader {
 public:
  xml_row_reader(const str& text, const char* p, int32_t n) : text(text), p(p), n(n) {}

  bool read(std::vector<row_cell>& cells) {
    if (n >= 3 && p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF') i = 3;
    if (!skip_prolog()) return false;
    if (!at('<')) return false;
    i++;
    const int32_t root_start = i;
    skip_name();
    if (!text.substr(root_start, i - root_start).equals_cstring("row")) return false;
    bool empty_root = false;
    bool ignored = false;
    if (!read_attributes(empty_root, ignored)) return false;
    if (!empty_root) {
      for (;;) {
        skip_space();
        if (i >= n || p[i] != '<') return false;
        if (i + 1 < n && p[i + 1] == '/') {
          i += 2;
          const int32_t end_start = i;
          skip_name();
          if (!text.substr(end_start, i - end_start).equals_cstring("row")) return false;
          skip_space();
          if (!at('>')) return false;
          i++;
          break;
        }
        if (starts_with("<!--")) {
          if (!skip_past("-->")) return false;
          continue;
        }
        if (!read_cell(cells)) return false;
      }
    }
    // Only blanks and comments may follow the root.
    for (;;) {
      skip_space();
      if (i >= n) return true;
      if (!starts_with("<!--") || !skip_past("-->")) return false;
    }
  }

 private:
  bool at(char c) const { return i < n && p[i] == c; }

  bool starts_with(const char* s) const {
    int32_t j = i;
    for (; *s; s++, j++)
      if (j >= n || p[j] != *s) return false;
    return true;
  }

  bool skip_past(const char* s) {
    const int32_t len = static_cast<int32_t>(strlen(s));
    for (int32_t j = i; j + len <= n; j++) {
      if (memcmp(p + j, s, static_cast<size_t>(len)) == 0) {
        i = j + len;
        return true;
      }
    }
    return false;
  }

  void skip_space() {
    while (i < n && xml_is_space(p[i])) i++;
  }

  // Names are taken as the writer wrote them: any bytes up to a blank or
  // markup, so an unusual column name still reads back.
  void skip_name() {
    while (i < n && !xml_is_space(p[i]) && p[i] != '<' && p[i] != '>' && p[i] != '/' && p[i] != '=' &&
           p[i] != '"' && p[i] != '\'' && p[i] != '&')
      i++;
  }

  bool skip_prolog() {
    for (;;) {
      skip_space();
      if (starts_with("<?")) {
        if (!skip_past("?>")) return false;
      } else if (starts_with("<!--")) {
        if (!skip_past("-->")) return false;
      } else {
        return true;
      }
    }
  }

  // After the element name: attributes up to ">" or "/>". Notes whether the
  // attribute encrypted is "true".
  bool read_attributes(bool& empty_element, bool& encrypted) {
    for (;;) {
      skip_space();
      if (i >= n) return false;
      if (p[i] == '>') {
        i++;
        empty_element = false;
        return true;
      }
      if (p[i] == '/') {
        if (i + 1 >= n || p[i + 1] != '>') return false;
        i += 2;
        empty_element = true;
        return true;
      }
      const int32_t name_start = i;
      skip_name();
      if (i == name_start) return false;
      const int32_t name_end = i;
      skip_space();
      if (!at('=')) return false;
      i++;
      skip_space();
      if (i >= n || (p[i] != '"' && p[i] != '\'')) return false;
      const char quote = p[i];
      const int32_t value_start = i;
      i++;
      while (i < n && p[i] != quote) i++;
      if (i >= n) return false;
      i++;
      if (text.substr(name_start, name_end - name_start).equals_cstring("encrypted"))
        encrypted = xml_unquote(text.substr(value_start, i - value_start)).equals_cstring("true");
    }
  }

  bool read_cell(std::vector<row_cell>& cells) {
    i++;  // '<'
    const int32_t name_start = i;
    skip_name();
    if (i == name_start) return false;
    row_cell cell;
    cell.name = text.substr(name_start, i - name_start);
    bool empty_element = false;
    if (!read_attributes(empty_element, cell.encrypted)) return false;
    if (!empty_element) {
      const int32_t value_start = i;
      while (i < n && p[i] != '<') i++;
      if (i >= n) return false;
      const int32_t value_end = i;
      if (!starts_with("</")) return false;
      i += 2;
      const int32_t end_start = i;
      skip_name();
      if (text.substr(end_start, i - end_start) != cell.name) return false;
      skip_space();
      if (!at('>')) return false;
      i++;
      str value = text.substr(value_start, value_end - value_start);
      cell.value = value.contains_char('&') ? xml_unescape(value) : value;
    }
    cells.push_back(static_cast<row_cell&&>(cell));
    return true;
  }

  const str& text;
  const char* p;
  int32_t n;
  int32_t i = 0;
};

void append_binary_cell(str& out, const str& name, const str& value, bool encrypted) {
  append_u16(out, static_cast<uint32_t>(name.length()) | (encrypted ? encrypted_bit : 0));
  out += name;
  append_u32(out, static_cast<uint32_t>(value.length()));
  out += value;
}

void append_xml_cell(str& out, const str& name, const str& text, bool encrypted) {
  out.append_char('<');
  out += name;
  if (encrypted) out.append_cstring(" encrypted=\"true\"");
  out.append_char('>');
  out += text;
  out.append_cstring("</");
  out += name;
  out.append_char('>');
}

}  // namespace

// Paths and listing.

str row_file_path(const str& directory, int32_t id) {
  return str::format("%s/%d.xml", fmt_str(directory), fmt_int(id));
}

void list_row_files(const str& directory, std::vector<int32_t>& ids) {
  std::vector<str> names;
  list_directory_files(names, directory);
  static const str* suffix = new str(".xml");
  for (const str& name : names) {
    const int32_t dot_at = name.find_char('.');
    const str number = dot_at < 0 ? name : name.left(dot_at);
    if (!number.is_number()) continue;
    if (name.length() != number.length() + 4 || !name.substr_from(number.length()).equals(*suffix)) continue;
    const int32_t id = number.to_int();
    if (id > 0) ids.push_back(id);
  }
}

// Parsing.

namespace {

// parse_row_cells without the log line: a damaged text gives row_form_none
// and sets `damaged` to the form it claimed.
row_form parse_cells_quietly(const str& text, std::vector<row_cell>& cells, row_form& damaged) {
  cells.clear();
  damaged = row_form_none;
  const int32_t n = text.length();
  if (n == 0) return row_form_none;
  const char* p = text.c_str();
  if (n >= 4 && p[0] == 'T' && p[1] == 'L' && p[2] == 'V' && p[3] == 'B') {
    if (parse_binary(text, p, n, cells)) return row_form_binary;
    cells.clear();
    damaged = row_form_binary;
    return row_form_none;
  }
  xml_row_reader reader(text, p, n);
  if (reader.read(cells)) return row_form_xml;
  cells.clear();
  damaged = row_form_xml;
  return row_form_none;
}

void log_damaged_row_file(row_form damaged, const str& path) {
  if (damaged == row_form_binary)
    log_general(2, str::format("Row file %s is cut short, ignoring it", fmt_str(path)));
  else if (damaged == row_form_xml)
    log_general(2, str::format("Row file %s is not a valid row document, ignoring it", fmt_str(path)));
}

}  // namespace

row_form parse_row_cells(const str& text, const str& path, std::vector<row_cell>& cells) {
  row_form damaged;
  const row_form form = parse_cells_quietly(text, cells, damaged);
  if (form == row_form_none) log_damaged_row_file(damaged, path);
  return form;
}

str row_cell_text(const row_cell& cell, row_form form) {
  if (form == row_form_xml) {
    if (cell.name == id_name()) return base64_decode(cell.value);
    if (cell.encrypted) return decrypt_cell(base64_decode(cell.value));
    return cell.value;
  }
  return cell.encrypted ? decrypt_cell(cell.value) : cell.value;
}

// Writing.

str build_row_file(bool binary, const str& object_id, const std::map<str, int32_t>& columns,
                   const std::vector<str>& cells, const std::vector<bool>& encrypted) {
  str out;
  if (binary) {
    int32_t size = 4 + (object_id.empty() ? 0 : 9 + object_id.length());
    for (const auto& column : columns) {
      const size_t n = static_cast<size_t>(column.second);
      if (n < cells.size()) size += 22 + column.first.length() + cells[n].length();
    }
    out.reserve(size);
    out += tlvb_magic();
    if (!object_id.empty()) append_binary_cell(out, id_name(), object_id, false);
    for (const auto& column : columns) {
      const size_t n = static_cast<size_t>(column.second);
      const str& value = n < cells.size() ? cells[n] : empty_str;
      const bool secret = n < encrypted.size() && encrypted[n];
      if (!secret && value.empty()) continue;
      if (column.first.length() > max_name_length) {
        log_general(2, str::format("Column name %s is too long for a binary row file", fmt_str(column.first.left(64))));
        continue;
      }
      append_binary_cell(out, column.first, secret ? encrypt_cell(value) : value, secret);
    }
    return out;
  }
  int32_t size = xml_declaration.length() + 12 + (object_id.empty() ? 0 : 30);
  for (const auto& column : columns) {
    const size_t n = static_cast<size_t>(column.second);
    if (n < cells.size()) size += 2 * column.first.length() + 24 + cells[n].length() * 4 / 3;
  }
  out.reserve(size);
  out += xml_declaration;
  out.append_cstring("<row");
  bool open = false;
  auto open_root = [&]() {
    if (!open) out.append_char('>');
    open = true;
  };
  if (!object_id.empty()) {
    open_root();
    append_xml_cell(out, id_name(), base64_encode(object_id, base64_groups_per_line), false);
  }
  for (const auto& column : columns) {
    const size_t n = static_cast<size_t>(column.second);
    const str& value = n < cells.size() ? cells[n] : empty_str;
    const bool secret = n < encrypted.size() && encrypted[n];
    if (!secret && value.empty()) continue;
    open_root();
    if (secret)
      append_xml_cell(out, column.first, base64_encode(encrypt_cell(value), base64_groups_per_line), true);
    else
      append_xml_cell(out, column.first, xml_escape(value), false);
  }
  out.append_cstring(open ? "</row>" : "/>");
  return out;
}

bool write_row_file(const str& path, const str& text) { return write_file(text, path); }

// Cell encryption.

str cell_encryption_key() {
  str mask = hex_decode(read_cell_key_mask());
  str random = base64_decode(read_cell_key_random());
  if (random.length() != 16 || mask.length() != 16) {
    static bool reported = false;
    if (!reported) {
      reported = true;
      log_general(2, str("The cell key settings do not hold 16 bytes each; encrypted cells use a padded key"));
    }
    random = (random + str::str_repeat('\0', 16)).left(16);
    mask = (mask + str::str_repeat('\0', 16)).left(16);
  }
  return random ^ mask;
}

str encrypt_cell(const str& text) {
  const str key = cell_encryption_key();
  const str iv = random_bytes(16);
  aes& cipher = cell_cipher();
  cipher.init(128, aes::mode_cfb);
  cipher.set_encrypt_key(key, iv);
  if (text.empty()) return iv;
  return iv + cipher.encrypt(text, empty_str, empty_str);
}

namespace {

str decrypt_cell_with(const str& data, const str& key) {
  aes& cipher = cell_cipher();
  cipher.init(128, aes::mode_cfb);
  cipher.set_decrypt_key(key, data.left(16));
  str out;
  if (!cipher.decrypt(data.substr_from(16), empty_str, empty_str, out)) return str();
  return out;
}

}  // namespace

str decrypt_cell(const str& data) {
  if (data.length() <= 16) return str();
  return decrypt_cell_with(data, cell_encryption_key());
}

str object_id_key(const str& object_id) { return object_id.substr_from(4) + object_id.left(4); }

// Readers without a table.

std::map<str, str> parse_row_text(const str& text) {
  std::map<str, str> out;
  std::vector<row_cell> cells;
  const row_form form = parse_row_cells(text, str("(row text)"), cells);
  for (const row_cell& cell : cells) {
    if (cell.name.empty()) continue;
    out[cell.name] = cell.name == id_name() ? cell.value : row_cell_text(cell, form);
  }
  return out;
}

str load_row_file(const table& t, int32_t id, const str& column) {
  const str path = row_file_path(t.name, id);
  std::vector<row_cell> cells;
  const row_form form = parse_row_cells(read_file(path), path, cells);
  for (const row_cell& cell : cells) {
    if (cell.name != column) continue;
    return cell.name == id_name() ? cell.value : row_cell_text(cell, form);
  }
  return str();
}

// Loading.

namespace {

// What the reading of one table's rows reuses from row to row: the file
// buffer, the cells, the column numbers and the cell key.
struct row_loader {
  std::vector<char> buffer;
  std::string path;  // "<table>/<id>.xml", or "<id>.xml" through directory_fd
  size_t directory_length = 0;  // 0 when the files open through directory_fd
  int directory_fd = -1;
  std::vector<row_cell> cells;
  // Column number by cell position in the last rows: rows the table wrote
  // list their cells in the same order, so most resolve without a search.
  std::vector<std::pair<std::string, int32_t>> numbers;
  std::vector<int32_t> row_numbers;
  std::vector<str> values;
  str key;
  bool have_key = false;

  explicit row_loader(const str& directory) {
    const str d = directory.contains_char('\\') ? directory.forward_slashes() : directory;
    path.assign(d.data(), static_cast<size_t>(d.length()));
    path += '/';
    directory_length = path.size();
    // The files are opened relative to the directory: the path walk to it
    // is done once, not for every row.
    do {
      directory_fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (directory_fd < 0 && errno == EINTR);
    if (directory_fd >= 0) directory_length = 0;
  }
  ~row_loader() {
    if (directory_fd >= 0) close(directory_fd);
  }
  row_loader(const row_loader&) = delete;
  row_loader& operator=(const row_loader&) = delete;

  // The row file's text; empty when it is missing, unreadable or too large.
  // One open, reads and close: the buffer is kept, so no size is asked first.
  str read_text(int32_t id) {
    path.resize(directory_length);
    char digits[16];
    const int length = snprintf(digits, sizeof digits, "%d.xml", id);
    path.append(digits, static_cast<size_t>(length));
    int fd;
    do {
      fd = directory_fd >= 0 ? openat(directory_fd, path.c_str(), O_RDONLY | O_CLOEXEC)
                             : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return str();
    if (buffer.size() < 4096) buffer.resize(4096);
    size_t got = 0;
    for (;;) {
      if (got == buffer.size()) {
        // Lengths are signed 32-bit: a file that big is not a row.
        if (buffer.size() >= (static_cast<size_t>(1) << 30)) {
          close(fd);
          return str();
        }
        buffer.resize(buffer.size() * 2);
      }
      const ssize_t r = ::read(fd, buffer.data() + got, buffer.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    close(fd);
    return got == 0 ? str() : str(buffer.data(), static_cast<int32_t>(got));
  }

  int32_t column_number(const table& t, size_t position, const str& name) {
    if (position < numbers.size()) {
      const std::pair<std::string, int32_t>& known = numbers[position];
      if (name.equals_bytes(known.first.data(), static_cast<int32_t>(known.first.size()))) return known.second;
    } else {
      numbers.resize(position + 1);
    }
    const int32_t n = t.column_number(name);
    numbers[position].first.assign(name.data(), static_cast<size_t>(name.length()));
    numbers[position].second = n;
    return n;
  }

  // As row_cell_text, with the cell key derived once for the whole table.
  str cell_text(const row_cell& cell, row_form form) {
    if (!cell.encrypted) return cell.value;
    const str data = form == row_form_xml ? base64_decode(cell.value) : cell.value;
    if (data.length() <= 16) return str();
    if (!have_key) {
      key = cell_encryption_key();
      have_key = true;
    }
    return decrypt_cell_with(data, key);
  }

  void read(table& t, int32_t id);
};

void row_loader::read(table& t, int32_t id) {
  if (id < 1) return;
  const str text = read_text(id);
  if (text.empty()) return;
  row_form damaged;
  const row_form form = parse_cells_quietly(text, cells, damaged);
  if (form == row_form_none) {
    log_damaged_row_file(damaged, row_file_path(t.name, id));
    return;
  }
  const bool existed = t.row_exists(id);
  table_row& row = t.make_row(id);
  if (existed) {
    // Read again over a loaded row: its old values leave the indexes first.
    for (auto& index : t.indexes) value_index_remove(index.second, id, row_cell_at(row, index.first));
  }
  // Every cell's column and text first, so that the cells grow once, and
  // only as far as the last one with text.
  row_numbers.assign(cells.size(), -1);
  if (values.size() < cells.size()) values.resize(cells.size());
  int32_t highest = -1;
  for (size_t k = 0; k < cells.size(); ++k) {
    const row_cell& cell = cells[k];
    if (cell.name.empty()) continue;
    if (cell.name == id_name()) {
      row_numbers[k] = -2;
      continue;
    }
    const int32_t n = column_number(t, k, cell.name);
    if (n < 0) continue;
    row_numbers[k] = n;
    values[k] = cell_text(cell, form);
    if (n > highest && !values[k].empty()) highest = n;
  }
  if (highest >= 0 && static_cast<size_t>(highest) >= row.cells.size())
    row.cells.resize(static_cast<size_t>(highest) + 1);
  // The texts are parts of the whole file, or fresh small buffers. Kept
  // like that, every row would hold its file, markup and all: the row's
  // texts go into one buffer of their own instead, which the cells share.
  int32_t total = 0;
  for (size_t k = 0; k < cells.size(); ++k)
    if (row_numbers[k] >= 0) total += values[k].length();
  str packed;
  if (total > 0) {
    packed.reserve(total);
    for (size_t k = 0; k < cells.size(); ++k)
      if (row_numbers[k] >= 0 && !values[k].empty()) packed.append_bytes(values[k].data(), values[k].length());
  }
  int32_t at = 0;
  for (size_t k = 0; k < cells.size(); ++k) {
    const int32_t n = row_numbers[k];
    if (n == -2) {
      const str object_id = row_cell_text(cells[k], form);
      row.object_id = object_id.empty() ? str() : str(object_id.data(), object_id.length());
      if (!row.object_id.empty()) t.object_ids[object_id_key(row.object_id)] = id;
      continue;
    }
    if (n < 0) continue;
    const int32_t length = values[k].length();
    values[k].clear();
    // A cell past the end is empty already.
    if (static_cast<size_t>(n) < row.cells.size())
      row.cells[static_cast<size_t>(n)] = length == 0 ? str() : packed.substr(at, length);
    at += length;
  }
  for (auto& index : t.indexes) value_index_add(index.second, id, row_cell_at(row, index.first));
  if (id >= t.next_id) t.next_id = id + 1;
}

}  // namespace

void read_row(table& t, int32_t id) {
  ctrl_run_mutex.must_own("read_row", 0);
  srv_run_mutex.must_not_own("read_row", 0);
  row_loader loader(t.name);
  loader.read(t, id);
}

void table::init(const str& table_name) {
  drop_rows();
  next_id = 1;
  name = table_name;
  read_next_id();
}

void table::load(const str& table_name) {
  init(table_name);
  if (!persist || passive_standby()) return;
  std::vector<int32_t> ids;
  list_row_files(name, ids);
  log_general(8, str::format("Read table %s (%d entries)", fmt_str(name), fmt_int(static_cast<int32_t>(ids.size()))));
  ctrl_run_mutex.must_own("read_row", 0);
  srv_run_mutex.must_not_own("read_row", 0);
  row_loader loader(name);
  int32_t highest = 0;
  for (int32_t id : ids) {
    loader.read(*this, id);
    if (id > highest) highest = id;
  }
  // A file that could not be read still holds its id: never hand it out.
  if (highest >= next_id && highest < INT32_MAX) next_id = highest + 1;
}

void table::read_next_id() {
  const int32_t value = read_file(name + str("/index.txt")).to_int();
  next_id = value < 1 ? 1 : value;
  // Whatever an earlier load wrote (into another directory, or into files
  // since replaced) says nothing about this file: the next change writes it.
  saved_next_id = 0;
}

bool table::save_next_id() {
  if (!persist || passive_standby() || next_id == saved_next_id || name.empty()) return true;
  if (!write_file(str::str_int(next_id), name + str("/index.txt"))) return false;
  saved_next_id = next_id;
  return true;
}

// Saving.

bool table::save_row(int32_t id, bool notify) {
  // Nothing is written for a table that has no directory yet either.
  if (id == 0 || !persist || passive_standby() || name.empty()) return true;
  const str path = row_file_path(name, id);
  table_row* row = find_row(id);
  if (!row) {
    remove_file(path, true);
  } else if (row->changed) {
    if (replication_enabled && row->object_id.empty()) {
      row->object_id = new_object_id();
      if (!row->object_id.empty()) object_ids[object_id_key(row->object_id)] = id;
    }
    if (!write_row_file(path, build_row_file(binary, row->object_id, columns, row->cells, encrypted)))
      return false;  // stays changed, for the next save to try again
    row->changed = false;
    if (replication_enabled) {
      std::map<str, str> values;
      get_row_map(id, values);
      record_change_hook(name, id, values, row->object_id);
    }
  }
  if (notify && on_change) on_change(name, id);
  return true;
}

// Object ids.

str table::object_id(int32_t id) const {
  const table_row* row = find_row(id);
  return row ? row->object_id : str();
}

const table_row& table::peek_row(int32_t id) const {
  static const table_row* empty_row = new table_row();
  const table_row* row = find_row(id);
  return row ? *row : *empty_row;
}

bool table::set_object_id(int32_t id, const str& new_id) {
  table_row* row = find_row(id);
  if (!row) return true;
  if (!row->object_id.empty()) object_ids.erase(object_id_key(row->object_id));
  row->object_id = new_id;
  if (!new_id.empty()) object_ids[object_id_key(new_id)] = id;
  row->changed = true;
  return save_row(id, true);
}

str table::find_object_id(const str& object_id) const {
  if (object_id.empty()) return str();
  auto it = object_ids.find(object_id_key(object_id));
  return it == object_ids.end() ? str() : str::str_int(it->second);
}
