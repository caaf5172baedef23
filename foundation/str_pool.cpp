// The buffer pool behind str, its rings of sharers, the general allocator
// (str::malloc and friends) and the global operators new and delete.
//
// Decisions the pool makes on its own:
// - A failed request to the system allocator ends the process with a message
//   on standard error: every caller assumes that taking a buffer succeeds, so
//   carrying on would only move the crash somewhere harder to read.
// - Sizes are signed 32-bit inside the pool. A request above 2147450880 bytes
//   (whose size rounded to 32768 no longer fits) is refused the same way,
//   never truncated; this includes the 64-bit sizes of str::malloc, realloc
//   and the global new.
// - compress moves every member of a ring, including members that another
//   thread holds. Ring changes are serialised by str_pool_mutex, but reads of
//   the bytes are not, so a buffer that another thread may be reading must
//   not move: code that hands a str to another thread while it keeps a sharer
//   itself either hands over a private copy (str::str_bytes) or pins the
//   buffer first with c_str(), whose exposed flag compress honours. The big
//   run mutexes serialise everything else that shares strs across threads.
// - Refill blocks and large blocks are 64-byte aligned, so every data area is
//   32-byte aligned; aligned new up to 32 bytes is served by the pool, larger
//   alignments by the C library.
// - Under AddressSanitizer the bytes of a buffer beyond what was asked for,
//   and the whole data area of a free buffer, are poisoned, so an overrun or
//   a use after release inside a pool block is reported like one on the heap.
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/mutex.h"
#include "foundation/sanitizer.h"
#include "foundation/str.h"

// Constant-initialised: static initialisers of every module allocate before
// any constructor of this file has run.
size_class pool_classes[pool_class_count] = {
    {32, 128, nullptr, nullptr, 0},      {96, 64, nullptr, nullptr, 0},
    {224, 32, nullptr, nullptr, 0},      {480, 16, nullptr, nullptr, 0},
    {992, 8, nullptr, nullptr, 0},       {2016, 4, nullptr, nullptr, 0},
    {4064, 2, nullptr, nullptr, 0},      {8160, 1, nullptr, nullptr, 0},
    {16352, 1, nullptr, nullptr, 0},     {32736, 1, nullptr, nullptr, 0},
    {65504, 1, nullptr, nullptr, 0},     {131040, 1, nullptr, nullptr, 0},
    {262112, 1, nullptr, nullptr, 0},    {524256, 1, nullptr, nullptr, 0},
    {1048544, 1, nullptr, nullptr, 0},   {2097120, 1, nullptr, nullptr, 0},
    {4194272, 1, nullptr, nullptr, 0},   {8388576, 1, nullptr, nullptr, 0},
    {16777184, 1, nullptr, nullptr, 0},  {33554400, 1, nullptr, nullptr, 0},
    {67108832, 1, nullptr, nullptr, 0},
};

uint32_t pool_bytes = 0;
uint64_t system_bytes_taken = 0;
uint64_t system_bytes_returned = 0;
uint32_t other_count = 0;
uint32_t malloc_header_size = 0;

char str::empty_text[1] = {0};

namespace {

constexpr int64_t largest_request = 2147450880;  // rounded to 32768 it still fits 32 bits
constexpr int32_t header_size = static_cast<int32_t>(sizeof(buffer_header));

// The mutex does nothing before the first worker thread; testing the flag
// here saves the call on the start-up path.
inline void pool_lock(const char* op, uint32_t site) {
  if (!single_threaded) str_pool_mutex.lock(op, site);
}
inline void pool_unlock(const char* op, uint32_t site) {
  if (!single_threaded) str_pool_mutex.unlock(op, site);
}
inline void pool_must_own(const char* op) {
  if (str_pool_mutex.check_level != 0) str_pool_mutex.must_own(op, 1);
}

// Writes without touching the pool: we may be here because it is broken.
[[noreturn]] void pool_fatal(const char* what, uint64_t n) {
  char text[200];
  int len = snprintf(text, sizeof text, "tellmar: buffer pool: %s (%llu bytes); stopping\n", what,
                     static_cast<unsigned long long>(n));
  if (len > 0) {
    ssize_t ignored = write(2, text, static_cast<size_t>(len));
    (void)ignored;
  }
  abort();
}

int32_t checked_size(int64_t n) {
  if (n > largest_request) pool_fatal("request too large", static_cast<uint64_t>(n));
  return static_cast<int32_t>(n);
}

void* system_take(uint64_t bytes) {
  void* p = nullptr;
  if (posix_memalign(&p, 64, bytes) != 0 || p == nullptr)
    pool_fatal("the system allocator refused", bytes);
  system_bytes_taken += bytes;
  return p;
}

void refill(size_class& c) {
  const int32_t block = c.size + header_size;
  c.count += c.batch;
  pool_bytes += static_cast<uint32_t>(c.size) * static_cast<uint32_t>(c.batch);
  char* base = static_cast<char*>(system_take(static_cast<uint64_t>(block) * c.batch));
  for (int32_t i = 0; i < c.batch; i++) {
    buffer_header* b = reinterpret_cast<buffer_header*>(base + static_cast<size_t>(i) * block);
    b->capacity = c.size;
    b->flags = 0;
    b->owner = nullptr;
    b->all_next = c.all_list;
    c.all_list = b;
    b->free_next = c.free_list;
    c.free_list = b;
    poison_bytes(b->data(), static_cast<size_t>(c.size));
  }
}

// Only the bytes asked for are usable until the text grows into the rest.
void hand_out(buffer_header* b, int32_t n) {
  unpoison_bytes(b->data(), static_cast<size_t>(n));
  poison_bytes(b->data() + n, static_cast<size_t>(b->capacity - n));
}

inline bool is_exposed(const buffer_header* b) {
  return (__atomic_load_n(&b->flags, __ATOMIC_RELAXED) & buffer_exposed) != 0;
}

inline void mark_exposed(buffer_header* b) {
  if (!is_exposed(b)) __atomic_fetch_or(&b->flags, buffer_exposed, __ATOMIC_RELAXED);
}

// Texts shorter than this are copied under the lock when a private str
// grows; longer ones are copied outside it.
constexpr int32_t copy_outside_lock = 1024;

}  // namespace

int get_size_class(int32_t n) {
  if (n <= 32) return 0;
  if (n > pool_largest_size) return pool_class_count;
  // Class k holds n + 32 <= 2^(k+6).
  return std::bit_width(static_cast<uint32_t>(n) + 31u) - 6;
}

int32_t get_class_size(int k) {
  if (k < 0) k = 0;
  if (k >= pool_class_count) k = pool_class_count - 1;
  return pool_classes[k].size;
}

buffer_header* get_cstring_static(int32_t n, str* owner) {
  pool_must_own("get_cstring_static");
  if (n > pool_largest_size) {
    int64_t capacity = (static_cast<int64_t>(checked_size(n)) + 32767) & ~int64_t{32767};
    other_count++;
    pool_bytes += static_cast<uint32_t>(capacity);
    buffer_header* b = static_cast<buffer_header*>(system_take(static_cast<uint64_t>(capacity) + header_size));
    b->all_next = nullptr;
    b->free_next = nullptr;
    b->owner = owner;
    b->capacity = static_cast<int32_t>(capacity);
    b->flags = 0;
    b->ring_members = 1;
    hand_out(b, n);
    return b;
  }
  size_class& c = pool_classes[get_size_class(n)];
  if (c.free_list == nullptr) refill(c);
  buffer_header* b = c.free_list;
  c.free_list = b->free_next;
  b->capacity = c.size;
  b->flags = 0;
  b->ring_members = 1;
  b->owner = owner;
  hand_out(b, n < 0 ? 0 : n);
  return b;
}

void release_cstring(buffer_header* b) {
  pool_must_own("release_cstring");
  int k = get_size_class(b->capacity);
  if (k < pool_class_count) {
    size_class& c = pool_classes[k];
    b->free_next = c.free_list;
    c.free_list = b;
    b->owner = nullptr;
    poison_bytes(b->data(), static_cast<size_t>(c.size));
    return;
  }
  system_bytes_returned += static_cast<uint64_t>(b->capacity) + header_size;
  other_count--;
  ::free(b);
}

// The members of a buffer's ring are counted in its header (in the word
// that links it while free), so that compress need not walk a long ring to
// learn that it is long. Changed only under the pool lock.
void insert_nolock(str& s, str& other) {
  s.buffer->ring_members++;
  s.next = other.next;
  s.prev = &other;
  other.next = &s;
  s.next->prev = &s;
}

void unlink_nolock(str& s) {
  str* rest = s.next;
  if (rest == &s) return;
  s.buffer->ring_members--;
  s.buffer->owner = rest;
  s.prev->next = rest;
  rest->prev = s.prev;
  s.next = s.prev = &s;
  compress(*rest);
}

void cleanup_nolock(str& s) {
  pool_must_own("cleanup_nolock");
  if (s.buffer) {
    if (s.next == &s)
      release_cstring(s.buffer);
    else
      unlink_nolock(s);
    s.buffer = nullptr;
  }
  s.start = s.end = 0;
}

void compress(str& s) {
  pool_must_own("compress");
  buffer_header* old = s.buffer;
  if (old == nullptr || is_exposed(old)) return;
  int k = get_size_class(old->capacity);
  if (k == 0) return;
  const int32_t limit = pool_classes[k - 1].size;  // k = 21: the largest class
  int32_t lo = s.start, hi = s.end;
  if (hi - lo > limit) return;
  // A ring with more than 16 other members is left alone whatever their
  // ranges; the count says so without walking it (a parser's packet text
  // is shared by dozens of parts, each of whose drops lands here).
  if (old->ring_members > 17) return;
  int others = 0;
  for (str* m = s.next; m != &s; m = m->next) {
    // Long rings are left alone: the walk is done under the global lock.
    if (++others > 16) return;
    if (m->start < lo) lo = m->start;
    if (m->end > hi) hi = m->end;
    if (hi - lo > limit) return;
  }
  buffer_header* fresh = get_cstring_static(hi - lo, &s);
  fresh->ring_members = old->ring_members;
  memcpy(fresh->data(), old->data() + lo, static_cast<size_t>(hi - lo));
  release_cstring(old);
  str* m = &s;
  do {
    m->buffer = fresh;
    m->start -= lo;
    m->end -= lo;
    m = m->next;
  } while (m != &s);
}

// ---- Construction and life ----

void str::construct_op(const void* bytes, int32_t n, const char* op) {
  if (buffer) clear();
  start = end = 0;
  if (n <= 0) return;
  pool_lock(op, 1);
  buffer = get_cstring_static(n, this);
  pool_unlock(op, 2);
  if (bytes) memcpy(buffer->data(), bytes, static_cast<size_t>(n));
  end = n;
}

void str::construct(const void* bytes, int32_t n) { construct_op(bytes, n, "construct"); }

str::str(const char* cstring) : buffer(nullptr), next(this), prev(this), start(0), end(0) {
  if (cstring && *cstring) construct_op(cstring, checked_size(static_cast<int64_t>(strlen(cstring))), "construct");
}

str::str(const void* bytes, int32_t n) : buffer(nullptr), next(this), prev(this), start(0), end(0) {
  construct_op(bytes, n, "construct");
}

void str::drop(const char* op) {
  pool_lock(op, 1);
  pool_must_own(op);
  if (next == this)
    release_cstring(buffer);
  else
    unlink_nolock(*this);
  buffer = nullptr;
  start = end = 0;
  pool_unlock(op, 2);
}

void str::take_place(str& other) {
  pool_lock("str", 1);
  buffer = other.buffer;
  start = other.start;
  end = other.end;
  if (other.next != &other) {
    next = other.next;
    prev = other.prev;
    prev->next = this;
    next->prev = this;
  }
  if (buffer->owner == &other) buffer->owner = this;
  other.buffer = nullptr;
  other.next = other.prev = &other;
  other.start = other.end = 0;
  pool_unlock("str", 2);
}

str& str::operator=(const str& other) {
  if (this == &other || (buffer == nullptr && other.buffer == nullptr)) return *this;
  pool_lock("operator=", 1);
  if (buffer == other.buffer) {
    start = other.start;
    end = other.end;
  } else {
    cleanup_nolock(*this);
    linkto_nolock(other);
  }
  pool_unlock("operator=", 2);
  return *this;
}

str& str::operator=(str&& other) noexcept {
  if (this == &other) return *this;
  if (other.buffer == nullptr) {
    clear();
    return *this;
  }
  if (buffer) {
    pool_lock("operator=", 1);
    cleanup_nolock(*this);  // may move other's ring; read it afterwards
    pool_unlock("operator=", 2);
  }
  take_place(other);
  return *this;
}

str& str::assign_cstring(const char* cstring) {
  if (cstring == nullptr || *cstring == 0) {
    clear();
    return *this;
  }
  str fresh(cstring);
  return *this = static_cast<str&&>(fresh);
}

void str::linkto(const str& other) {
  if (other.buffer == nullptr) {
    start = end = 0;
    return;
  }
  pool_lock("linkto", 1);
  linkto_nolock(other);
  pool_unlock("linkto", 2);
}

void str::linkto_nolock(const str& other) {
  if (other.buffer) {
    buffer = other.buffer;
    insert_nolock(*this, const_cast<str&>(other));
  }
  start = other.start;
  end = other.end;
}

void str::link_part(const str& src, int32_t from, int32_t to) {
  pool_lock("linkto", 1);
  buffer = src.buffer;
  insert_nolock(*this, const_cast<str&>(src));
  start = src.start + from;
  end = src.start + to;
  pool_unlock("linkto", 2);
}

void str::writable(int32_t n) {
  if (n < 0) n = 0;
  pool_lock("writable", 1);
  pool_must_own("writable");
  if (buffer == nullptr) {
    if (n > 0) {
      buffer = get_cstring_static(n, this);
      start = 0;
      end = n;
    }
    pool_unlock("writable", 2);
    return;
  }
  const bool alone = next == this;
  if (alone && static_cast<int64_t>(end) + n <= buffer->capacity) {
    unpoison_bytes(buffer->data() + end, static_cast<size_t>(n));
    end += n;
    pool_unlock("writable", 3);
    return;
  }
  const int32_t len = end - start;
  const int32_t total = checked_size(static_cast<int64_t>(len) + n);
  buffer_header* fresh = get_cstring_static(total, this);
  buffer_header* old = buffer;
  if (alone && len > copy_outside_lock) {
    // Nobody else can reach a private buffer: copy without holding up the
    // pool, and only then give the old buffer back.
    pool_unlock("writable", 4);
    memcpy(fresh->data(), old->data() + start, static_cast<size_t>(len));
    pool_lock("writable", 5);
    release_cstring(old);
  } else {
    memcpy(fresh->data(), old->data() + start, static_cast<size_t>(len));
    if (alone)
      release_cstring(old);
    else
      unlink_nolock(*this);
  }
  buffer = fresh;
  start = 0;
  end = total;
  pool_unlock("writable", 6);
}

void str::reserve(int32_t n) {
  pool_lock("reserve", 1);
  pool_must_own("reserve");
  if (buffer == nullptr) {
    if (n > 0) {
      buffer = get_cstring_static(n, this);
      start = end = 0;
    }
    pool_unlock("reserve", 2);
    return;
  }
  const bool alone = next == this;
  // Room is counted from the text's start, where appends will write.
  if (alone && static_cast<int64_t>(start) + n <= buffer->capacity) {
    pool_unlock("reserve", 3);
    return;
  }
  const int32_t len = end - start;
  buffer_header* fresh = get_cstring_static(n > len ? n : len, this);
  memcpy(fresh->data(), buffer->data() + start, static_cast<size_t>(len));
  if (alone)
    release_cstring(buffer);
  else
    unlink_nolock(*this);
  buffer = fresh;
  start = 0;
  end = len;
  pool_unlock("reserve", 4);
}

int32_t str::buffer_size() const {
  if (buffer == nullptr) return 0;
  pool_lock("buffer_size", 1);
  int32_t capacity = buffer ? buffer->capacity : 0;
  pool_unlock("buffer_size", 2);
  return capacity;
}

int32_t str::count_references() const {
  int32_t lowest, highest;
  return count_references(lowest, highest);
}

int32_t str::count_references(int32_t& lowest_start, int32_t& highest_end) const {
  pool_lock("count_references", 1);
  int32_t count = count_references_nolock(lowest_start, highest_end);
  pool_unlock("count_references", 2);
  return count;
}

int32_t str::count_references_nolock(int32_t& lowest_start, int32_t& highest_end) const {
  pool_must_own("count_references_nolock");
  int32_t count = 1;
  lowest_start = start;
  highest_end = end;
  for (const str* m = next; m != this; m = m->next) {
    count++;
    if (m->start < lowest_start) lowest_start = m->start;
    if (m->end > highest_end) highest_end = m->end;
  }
  return count;
}

const char* str::c_str() const {
  if (buffer == nullptr) return empty_text;
  mark_exposed(buffer);
  return buffer->data() + start;
}

char* str::writable_data() {
  if (buffer == nullptr) return empty_text;
  writable(0);
  mark_exposed(buffer);
  return buffer->data() + start;
}

void str::set_thread_level(uint32_t level) { str_pool_mutex.set_check_level(level); }

// ---- General allocator ----

void* str::malloc(uint64_t n) {
  if (n == 0) return nullptr;
  if (n > static_cast<uint64_t>(largest_request)) pool_fatal("request too large", n);
  pool_lock("malloc", 1);
  buffer_header* b = get_cstring_static(static_cast<int32_t>(n), nullptr);
  b->flags = buffer_exposed | buffer_malloc_block;
  if (malloc_header_size == 0) malloc_header_size = header_size;
  pool_unlock("malloc", 2);
  return b->data();
}

void str::free(void* p) {
  if (p == nullptr) return;
  pool_lock("free", 1);
  release_cstring(reinterpret_cast<buffer_header*>(static_cast<char*>(p) - header_size));
  pool_unlock("free", 2);
}

void* str::realloc(void* p, uint64_t n) {
  if (p == nullptr) return str::malloc(n);
  if (n == 0) {
    str::free(p);
    return nullptr;
  }
  if (n > static_cast<uint64_t>(largest_request)) pool_fatal("request too large", n);
  buffer_header* b = reinterpret_cast<buffer_header*>(static_cast<char*>(p) - header_size);
  const int k = get_size_class(b->capacity);
  if (k < pool_class_count && k == get_size_class(static_cast<int32_t>(n))) {
    b->capacity = static_cast<int32_t>(n);
    unpoison_bytes(p, static_cast<size_t>(n));
    poison_bytes(static_cast<char*>(p) + n, static_cast<size_t>(pool_classes[k].size) - n);
    return p;
  }
  void* fresh = str::malloc(n);
  uint64_t keep = static_cast<uint64_t>(b->capacity);
  memcpy(fresh, p, static_cast<size_t>(keep < n ? keep : n));
  str::free(p);
  return fresh;
}

uint64_t str::malloc_size(void* p) {
  if (p == nullptr) return 0;
  return static_cast<uint64_t>(
      reinterpret_cast<buffer_header*>(static_cast<char*>(p) - header_size)->capacity);
}

// ---- Global operators new and delete ----
//
// Sanitizer builds leave them to the C library so that heap faults stay
// visible. New never returns null: a failed allocation stops the process.
// A request of 0 bytes still gets a block, since new must return a unique
// pointer.
#ifndef TELLMAR_NO_POOL_NEW

namespace {
constexpr std::size_t pool_alignment = 32;

inline void* pool_new(std::size_t n) { return str::malloc(n ? n : 1); }

void* aligned_new(std::size_t n, std::align_val_t al) {
  const std::size_t alignment = static_cast<std::size_t>(al);
  if (alignment <= pool_alignment) return pool_new(n);
  void* p = nullptr;
  if (posix_memalign(&p, alignment, n ? n : 1) != 0 || p == nullptr)
    pool_fatal("the system allocator refused an aligned block", n);
  return p;
}

inline void aligned_delete(void* p, std::align_val_t al) {
  if (static_cast<std::size_t>(al) <= pool_alignment)
    str::free(p);
  else
    ::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return pool_new(n); }
void* operator new[](std::size_t n) { return pool_new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return pool_new(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return pool_new(n); }
void operator delete(void* p) noexcept { str::free(p); }
void operator delete[](void* p) noexcept { str::free(p); }
void operator delete(void* p, std::size_t) noexcept { str::free(p); }
void operator delete[](void* p, std::size_t) noexcept { str::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { str::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { str::free(p); }

void* operator new(std::size_t n, std::align_val_t al) { return aligned_new(n, al); }
void* operator new[](std::size_t n, std::align_val_t al) { return aligned_new(n, al); }
void* operator new(std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
  return aligned_new(n, al);
}
void* operator new[](std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
  return aligned_new(n, al);
}
void operator delete(void* p, std::align_val_t al) noexcept { aligned_delete(p, al); }
void operator delete[](void* p, std::align_val_t al) noexcept { aligned_delete(p, al); }
void operator delete(void* p, std::size_t, std::align_val_t al) noexcept { aligned_delete(p, al); }
void operator delete[](void* p, std::size_t, std::align_val_t al) noexcept {
  aligned_delete(p, al);
}
void operator delete(void* p, std::align_val_t al, const std::nothrow_t&) noexcept {
  aligned_delete(p, al);
}
void operator delete[](void* p, std::align_val_t al, const std::nothrow_t&) noexcept {
  aligned_delete(p, al);
}

#endif  // TELLMAR_NO_POOL_NEW
