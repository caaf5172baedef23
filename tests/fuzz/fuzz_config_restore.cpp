// Feeds arbitrary bytes to the configuration restore, in a scratch working
// directory. Byte 0 chooses the form: even, the rest is the upload itself
// (uploads that name a pbx.xml are left out: an accepted one would restart
// the system with whatever listeners its settings name); odd, the rest is
// cut at zero bytes into entry names and contents (a name ending in "/" is
// a directory), packed beside a settings file that opens no port. Nothing
// may crash or hang, nothing may be written outside the working directory,
// and a refused upload leaves no staging directory behind.
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "db/data/config_backup.h"
#include "db/data/tar.h"
#include "foundation/file_util.h"
#include "foundation/str.h"
#include "tests/fuzz/fuzz_work_dir.h"

namespace {

char work_dir[] = "/tmp/fuzz_config_restore_XXXXXX";
const char settings_text[] = "<pbx-config><ip_sip_udp_port></ip_sip_udp_port></pbx-config>";

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

void remove_work_dir() { nftw(work_dir, remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

bool set_up() {
  if (!mkdtemp(work_dir)) abort();
  atexit(remove_work_dir);
  return true;
}


str packed_archive(const uint8_t* data, size_t size) {
  tar_writer writer;
  std::vector<str> parts;
  size_t at = 0;
  while (at <= size && parts.size() < 64) {
    const void* zero = memchr(data + at, 0, size - at);
    size_t end = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size;
    parts.emplace_back(data + at, static_cast<int32_t>(end - at));
    at = end + 1;
  }
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    const str& name = parts[i];
    if (name.length() > 0 && name.at(name.length() - 1) == '/')
      writer.add_directory(name.left(name.length() - 1));
    else
      writer.add_file(name, parts[i + 1]);
  }
  writer.add_file(str("pbx.xml"), str(settings_text));
  std::vector<str> chunks;
  writer.finish(chunks);
  str archive;
  for (const str& c : chunks) archive += c;
  return archive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = set_up();
  (void)ready;
  if (size < 1 || size > 65536) return 0;
  in_work_dir inside(work_dir);
  str archive;
  if (data[0] & 1) {
    archive = packed_archive(data + 1, size - 1);
  } else {
    if (memmem(data + 1, size - 1, "pbx.xml", 7)) return 0;
    archive = str(data + 1, static_cast<int32_t>(size - 1));
  }
  const restore_result result = restore_configuration(archive, str("fuzz"));
  if (!(data[0] & 1) && result != restore_result::bad_archive && result != restore_result::no_archive)
    abort();
  if (is_directory(str(".restore-staging"))) abort();
  if (file_has_content(str("/tmp/fuzz_restore_escape"))) abort();
  return 0;
}
