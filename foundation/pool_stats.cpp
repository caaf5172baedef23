// Buffer pool statistics and the memory dumps an administrator asks for.
// Nothing here runs on its own: the dumps are written only when called.
// Dump files hold raw buffer contents (passwords and keys among them), so
// they are created readable by the owner only.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "foundation/file_util.h"
#include "foundation/mutex.h"
#include "foundation/sanitizer.h"
#include "foundation/str.h"

uint32_t quick_dump_counter = 1;

namespace {

inline void pool_lock(const char* op, uint32_t site) {
  if (!single_threaded) str_pool_mutex.lock(op, site);
}
inline void pool_unlock(const char* op, uint32_t site) {
  if (!single_threaded) str_pool_mutex.unlock(op, site);
}

bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t k = write(fd, p, n);
    if (k < 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

#if TELLMAR_ASAN
// The room of a buffer beyond its text is poisoned under the sanitizer; the
// dump shows it anyway, read byte by byte without the sanitizer's checks.
__attribute__((no_sanitize("address"))) void copy_unchecked(char* to, const char* from, size_t n) {
  const volatile char* v = from;
  for (size_t i = 0; i < n; i++) to[i] = v[i];
}

void write_buffer(int fd, buffer_header* b) {
  std::vector<char> copy(static_cast<size_t>(b->capacity));
  copy_unchecked(copy.data(), b->data(), copy.size());
  write_all(fd, copy.data(), copy.size());
}
#else
void write_buffer(int fd, buffer_header* b) {
  write_all(fd, b->data(), static_cast<size_t>(b->capacity));
}
#endif

}  // namespace

str str::get_meminfo() {
  char text[1024];
  uint32_t total = 0;  // a 32-bit sum, as the readers of this text expect
  for (int k = 0; k < pool_class_count; k++)
    total += static_cast<uint32_t>(pool_classes[k].size) * static_cast<uint32_t>(pool_classes[k].count);
  int n = snprintf(text, sizeof text, "%d:", static_cast<int32_t>(total));
  for (int k = 0; k < pool_class_count; k++)
    n += snprintf(text + n, sizeof text - static_cast<size_t>(n), " %d/%d", pool_classes[k].size,
                  pool_classes[k].count);
  n += snprintf(text + n, sizeof text - static_cast<size_t>(n), " %u", other_count);
  return str(text, n);
}

void get_buffer_count(int k, uint64_t& block_size, uint64_t& count) {
  if (k < 0) k = 0;
  if (k >= pool_class_count) k = pool_class_count - 1;
  pool_lock("get_buffer_count", 1);
  block_size = static_cast<uint64_t>(pool_classes[k].size) + sizeof(buffer_header);
  count = static_cast<uint64_t>(pool_classes[k].count);
  pool_unlock("get_buffer_count", 2);
}

void get_other_count(uint32_t& count) {
  pool_lock("get_other_count", 1);
  count = other_count;
  pool_unlock("get_other_count", 2);
}

void str::dump_everything() {
  // write_file creates the directory "dump" on the way.
  write_file(get_meminfo(), str("dump/info.txt"));
  pool_lock("dump_everything", 1);
  for (int k = 0; k < pool_class_count; k++) {
    for (buffer_header* b = pool_classes[k].all_list; b != nullptr; b = b->all_next) {
      if (b->owner == nullptr) continue;
      int32_t lowest = 0, highest = 0;
      const int32_t members = b->owner->count_references_nolock(lowest, highest);
      char name[96];
      snprintf(name, sizeof name, "dump/s%p-%02d-%03d-%03d.bin", static_cast<void*>(b), members,
               lowest, highest);
      const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0) continue;
      write_buffer(fd, b);
      close(fd);
    }
  }
  pool_unlock("dump_everything", 2);
}

void str::quick_dump() {
  const uint32_t n = quick_dump_counter++;
  char path[64];
  snprintf(path, sizeof path, "dump/quickinfo_%u.txt", n);
  write_file(get_meminfo(), str(path));
}
