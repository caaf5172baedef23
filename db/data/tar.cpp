// The tar writer and reader. Headers are built in a stack buffer and copied
// once into their chunk; contents and padding are shared, never copied.
#include "db/data/tar.h"

#include <time.h>

#include <cstring>

#include "foundation/file_util.h"
#include "foundation/log.h"

const str tar_content_type("application/x-tar");

namespace {

constexpr int32_t end_blocks_size = 2 * tar_block_size;
constexpr int32_t size_offset = 124;
constexpr int32_t size_width = 11;
constexpr int32_t checksum_offset = 148;
constexpr int32_t typeflag_offset = 156;

// 1024 zero bytes, pinned so that padding chunks may share it from any thread.
const str& zero_bytes() {
  static const str zeros = [] {
    str z = str::str_repeat('\0', end_blocks_size);
    z.c_str();
    return z;
  }();
  return zeros;
}

void log_writer(const str& text) {
  if (should_log(log_cat_webserver, 5)) log_add_message_global(log_cat_webserver, 5, 0, text, empty_str);
}

void log_reader(const str& text) {
  if (should_log(log_cat_general, 0)) log_add_message_global(log_cat_general, 0, 0, text, empty_str);
}

// Exactly `digits` octal digits, zero-filled; higher digits are lost.
void put_octal(char* at, int digits, uint32_t value) {
  for (int i = digits - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + (value & 7));
    value >>= 3;
  }
}

// The bytes the reader accepts in a name (tar_entry_name).
bool storable_name(const str& name) {
  if (name.empty() || name.length() > tar_name_max) return false;
  const char* p = name.data();
  for (int32_t i = 0; i < name.length(); ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c < 0x21 || c > 0x7f) return false;
  }
  return true;
}

str make_header(const str& name, bool directory, int32_t length, int32_t mtime) {
  char h[tar_block_size];
  std::memset(h, 0, sizeof h);
  std::memcpy(h, name.data(), static_cast<size_t>(name.length()));
  std::memcpy(h + 100, directory ? "0040755" : "0100644", 7);
  put_octal(h + 108, 7, 500);
  put_octal(h + 116, 7, 100);
  put_octal(h + size_offset, size_width, static_cast<uint32_t>(length));
  put_octal(h + 136, 11, static_cast<uint32_t>(mtime));
  std::memset(h + checksum_offset, ' ', 8);
  h[typeflag_offset] = directory ? '5' : '0';
  uint32_t sum = 0;
  for (unsigned char c : h) sum += c;
  put_octal(h + checksum_offset, 6, sum);
  h[checksum_offset + 6] = '\0';
  return str(h, tar_block_size);
}

bool all_zero(const str& block) {
  const char* p = block.data();
  for (int32_t i = 0; i < block.length(); ++i)
    if (p[i] != 0) return false;
  return true;
}

}  // namespace

// Writer ---------------------------------------------------------------------

tar_writer::tar_writer() : mtime(static_cast<int32_t>(::time(nullptr))) {}

bool tar_writer::add_directory(const str& path) {
  str name = path + slash;
  if (!storable_name(name)) {
    log_writer(str::format("tar: Cannot add %s because its name cannot be stored", fmt_str(name)));
    if (bad_names++ == 0) first_bad_name = name;
    return false;
  }
  int64_t grown = static_cast<int64_t>(size) + tar_block_size;
  if ((max_size > 0 && grown > max_size) || grown > INT32_MAX) {
    log_writer(str("tar: Cannot add file because it would exceed the total size"));
    ++left_out;
    return false;
  }
  chunks.push_back(make_header(name, true, 0, mtime));
  size += tar_block_size;
  return true;
}

bool tar_writer::add_file(const str& name, const str& content) {
  if (!storable_name(name)) {
    log_writer(str::format("tar: Cannot add %s because its name cannot be stored", fmt_str(name)));
    if (bad_names++ == 0) first_bad_name = name;
    return false;
  }
  int32_t length = content.length();
  int32_t padding = (length % tar_block_size) == 0 ? 0 : tar_block_size - length % tar_block_size;
  int64_t grown = static_cast<int64_t>(size) + tar_block_size + length;
  if ((max_size > 0 && grown > max_size) || grown + padding > INT32_MAX) {
    log_writer(str("tar: Cannot add file because it would exceed the total size"));
    ++left_out;
    return false;
  }
  chunks.push_back(make_header(name, false, length, mtime));
  if (length > 0) chunks.push_back(content);
  if (padding > 0) chunks.push_back(zero_bytes().left(padding));
  size += tar_block_size + length + padding;
  return true;
}

void tar_writer::add_disk_file(const str& path) {
  str content = read_file(path);
  if (!content.empty()) add_file(path, content);
}

void tar_writer::add_tree(const str& path) {
  // A name too long to store ends the descent, which also bounds the
  // recursion through a directory link that points back up the tree.
  if (!add_directory(path) && !storable_name(path + slash)) return;
  std::vector<dir_entry> entries;
  list_directory(entries, path);
  for (const dir_entry& e : entries) {
    str full = path + slash + e.name;
    if (e.is_dir) {
      add_tree(full);
    } else {
      add_disk_file(full);
    }
  }
}

bool tar_writer::finish(std::vector<str>& out) {
  out.clear();
  int64_t grown = static_cast<int64_t>(size) + end_blocks_size;
  if ((max_size > 0 && grown > max_size) || grown > INT32_MAX) return false;
  chunks.push_back(zero_bytes());
  size += end_blocks_size;
  out = chunks;
  return true;
}

// Reader ---------------------------------------------------------------------

str tar_entry_name(const str& block) {
  int32_t n = block.length() < tar_name_max + 1 ? block.length() : tar_name_max + 1;
  const char* p = block.data();
  for (int32_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == 0) return i == 0 ? str() : block.left(i);
    if (c < 0x21 || c > 0x7f) return str();
  }
  return str();
}

int32_t tar_octal_value(const str& field) {
  int64_t value = 0;
  const char* p = field.data();
  for (int32_t i = 0; i < field.length(); ++i) {
    char c = p[i];
    if (c == ' ') {
      value *= 8;
    } else if (c >= '0' && c <= '7') {
      value = value * 8 + (c - '0');
    } else {
      return -1;
    }
    if (value > INT32_MAX) return -1;
  }
  return static_cast<int32_t>(value);
}

bool tar_checksum_ok(const str& header) {
  if (header.length() < tar_block_size) return false;
  const char* p = header.data();
  // The stored value: octal digits after optional blanks, ended by NUL,
  // blank or the end of the field.
  int32_t i = checksum_offset, end = checksum_offset + 8;
  while (i < end && p[i] == ' ') ++i;
  int64_t stored = 0;
  int digits = 0;
  for (; i < end && p[i] >= '0' && p[i] <= '7'; ++i, ++digits) stored = stored * 8 + (p[i] - '0');
  if (digits == 0 || (i < end && p[i] != '\0' && p[i] != ' ')) return false;
  int64_t unsigned_sum = 0, signed_sum = 0;
  for (int32_t k = 0; k < tar_block_size; ++k) {
    bool in_field = k >= checksum_offset && k < checksum_offset + 8;
    unsigned char u = in_field ? ' ' : static_cast<unsigned char>(p[k]);
    unsigned_sum += u;
    signed_sum += static_cast<signed char>(u);
  }
  return stored == unsigned_sum || stored == signed_sum;
}

bool tar_safe_path(const str& name) {
  if (name.empty()) return false;
  const char* p = name.data();
  int32_t n = name.length();
  if (p[0] == '/' || p[0] == '\\') return false;
  int32_t from = 0;
  for (int32_t i = 0; i <= n; ++i) {
    if (i < n && p[i] != '/' && p[i] != '\\') continue;
    int32_t len = i - from;
    if (len == 1 && p[from] == '.') return false;
    if (len == 2 && p[from] == '.' && p[from + 1] == '.') return false;
    from = i + 1;
  }
  return true;
}

bool read_tar_files(const str& archive, std::map<str, str>& files) {
  std::map<str, str> found;
  int32_t total = archive.length();
  int32_t pos = 0;
  while (pos < total) {
    str header = archive.substr(pos, tar_block_size);
    str name = tar_entry_name(header);
    if (name.empty()) {
      if (header.length() == tar_block_size && all_zero(header)) {
        pos += tar_block_size;
        continue;
      }
      log_reader(str("Configuration: This is not a tar file"));
      return false;
    }
    if (header.length() < tar_block_size || !tar_checksum_ok(header)) {
      log_reader(str("Configuration: This is not a tar file"));
      return false;
    }
    int32_t length = tar_octal_value(header.substr(size_offset, size_width));
    if (length < 0) {
      log_reader(str("Configuration: This is not a tar file"));
      return false;
    }
    if (header.at(typeflag_offset) != '0') {
      log_reader(str::format("Configuration: Cannot read tar file %s", fmt_str(name)));
      return false;
    }
    if (!tar_safe_path(name)) {
      log_reader(str::format("Configuration: Unsafe name in tar file %s", fmt_str(name)));
      return false;
    }
    int64_t padded = static_cast<int64_t>(length) +
                     ((length % tar_block_size) == 0 ? 0 : tar_block_size - length % tar_block_size);
    if (static_cast<int64_t>(total) - pos - tar_block_size < padded) {
      log_reader(str::format("Configuration: Tar file ends inside %s", fmt_str(name)));
      return false;
    }
    found[name] = archive.substr(pos + tar_block_size, length);
    pos += tar_block_size + static_cast<int32_t>(padded);
  }
  for (auto& entry : found) files[entry.first] = entry.second;
  return true;
}
