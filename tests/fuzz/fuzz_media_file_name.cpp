// Feeds arbitrary text, as a table cell could hold it, to the check that
// confines file deletions to the media directories. Whatever the bytes,
// nothing may crash, and an accepted name is relative, has no ".." part and
// starts in a media directory.
#include <cstdint>
#include <cstdlib>

#include "db/accounts/account_delete.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const str name(data, static_cast<int32_t>(size));
  if (!is_media_file_name(name)) return 0;
  if (name.at(0) == '/') abort();
  for (int32_t i = 0;; ++i) {
    const str part = name.field(i, '/');
    if (part.empty()) break;
    if (part == "..") abort();
  }
  const str first = name.field(0, '/');
  if (!(first == "recordings" || first == "pcap" || first.left(6) == "audio_")) abort();
  return 0;
}
