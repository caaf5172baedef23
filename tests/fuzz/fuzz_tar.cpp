// Feeds arbitrary bytes to the tar reader: the header rules on the first
// block, and read_tar_files, which must either refuse the input and leave
// the map as it was, or give safe names whose entries the writer writes and
// the reader reads back the same.
#include <stdlib.h>

#include <cstdint>
#include <map>
#include <vector>

#include "db/data/tar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  str archive(data, static_cast<int32_t>(size));
  str name = tar_entry_name(archive);
  if (name.length() > tar_name_max) abort();
  if (archive.length() >= 135 && tar_octal_value(archive.substr(124, 11)) < -1) abort();
  tar_checksum_ok(archive);

  std::map<str, str> files;
  const str marker("\x01marker");
  files[marker] = str("kept");
  if (!read_tar_files(archive, files)) {
    if (files.size() != 1 || !files[marker].equals_cstring("kept")) abort();
    return 0;
  }
  files.erase(marker);
  tar_writer writer;
  for (const auto& f : files) {
    if (!tar_safe_path(f.first)) abort();
    if (!writer.add_file(f.first, f.second)) abort();
  }
  std::vector<str> chunks;
  if (!writer.finish(chunks)) abort();
  str again;
  for (const str& c : chunks) again += c;
  std::map<str, str> reread;
  if (!read_tar_files(again, reread) || reread != files) abort();
  return 0;
}
