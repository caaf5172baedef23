// The buffer pool: size classes, refills, large blocks, the general
// allocator behind new and delete, its fatal limits, and the statistics
// text and memory dumps.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/sanitizer.h"
#include "foundation/str.h"
#include "tests/support/test_util.h"

namespace {

// Runs a test body in a fresh temporary working directory.
class PoolDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.create("pooldump"));
    ASSERT_TRUE(dir_.enter());
  }
  void TearDown() override { ASSERT_TRUE(dir_.remove()); }
  temp_dir dir_;
};

}  // namespace

TEST(Pool, SizeClasses) {
  struct row {
    int32_t n;
    int k;
  } rows[] = {{-5, 0},       {0, 0},        {1, 0},         {32, 0},        {33, 1},
              {96, 1},       {97, 2},       {224, 2},       {225, 3},       {8160, 7},
              {8161, 8},     {67108832, 20}, {67108833, 21}, {INT32_MAX, 21}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.n);
    EXPECT_EQ(get_size_class(r.n), r.k);
  }
  for (int k = 0; k < pool_class_count; k++) {
    SCOPED_TRACE(k);
    EXPECT_EQ(pool_classes[k].size + 32, int64_t{1} << (k + 6));
    EXPECT_EQ(get_class_size(k), pool_classes[k].size);
    EXPECT_EQ(get_size_class(pool_classes[k].size), k);
    const int64_t refill = static_cast<int64_t>(pool_classes[k].batch) * (pool_classes[k].size + 32);
    EXPECT_EQ(refill, k <= 7 ? 8192 : int64_t{1} << (k + 6));
  }
  EXPECT_EQ(pool_largest_size, pool_classes[20].size);
}

TEST(Pool, RefillCarvesOneSystemBlockPerBatch) {
  // Class 5: 2016 data bytes, 4 buffers per 8192-byte refill.
  std::vector<void*> held;
  held.reserve(100);
  uint64_t block_size = 0, count = 0;
  get_buffer_count(5, block_size, count);
  EXPECT_EQ(block_size, 2048u);
  int refills = 0;
  while (refills < 3) {
    const uint64_t taken = system_bytes_taken;
    const uint32_t bytes = pool_bytes;
    const int32_t before = pool_classes[5].count;
    void* p = str::malloc(2000);
    held.push_back(p);
    if (pool_classes[5].count != before) {
      refills++;
      EXPECT_EQ(pool_classes[5].count - before, 4);
      EXPECT_EQ(system_bytes_taken - taken, 8192u);
      EXPECT_EQ(pool_bytes - bytes, 4u * 2016u);
      // The last buffer of the block comes first; the other three follow
      // in falling address order.
      buffer_header* h = reinterpret_cast<buffer_header*>(static_cast<char*>(p) - 32);
      EXPECT_EQ(pool_classes[5].all_list, h);
      EXPECT_EQ(pool_classes[5].free_list, reinterpret_cast<buffer_header*>(reinterpret_cast<char*>(h) - 2048));
    }
    ASSERT_LT(held.size(), 100u);
  }
  const int32_t count_now = pool_classes[5].count;
  for (void* p : held) str::free(p);
  EXPECT_EQ(pool_classes[5].count, count_now);  // never given back
  // A freed buffer is the next one handed out.
  void* again = str::malloc(1500);
  EXPECT_EQ(again, held.back());
  str::free(again);
}

TEST(Pool, LargeBlocks) {
  struct row {
    uint64_t request;
    int32_t capacity;
  } rows[] = {{67108833, 67108864}, {67108865, 67141632}, {100000000, 100007936}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.request);
    uint32_t others = 0;
    get_other_count(others);
    const uint64_t taken = system_bytes_taken, returned = system_bytes_returned;
    const uint32_t bytes = pool_bytes;
    void* p = str::malloc(r.request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(str::malloc_size(p), static_cast<uint64_t>(r.capacity));
    uint32_t now = 0;
    get_other_count(now);
    EXPECT_EQ(now, others + 1);
    EXPECT_EQ(other_count, others + 1);
    EXPECT_EQ(system_bytes_taken - taken, static_cast<uint64_t>(r.capacity) + 32);
    EXPECT_EQ(pool_bytes - bytes, static_cast<uint32_t>(r.capacity));
    buffer_header* h = reinterpret_cast<buffer_header*>(static_cast<char*>(p) - 32);
    EXPECT_EQ(h->all_next, nullptr);
    memset(p, 0x5a, r.request);
    str::free(p);
    EXPECT_EQ(other_count, others);
    EXPECT_EQ(system_bytes_returned - returned, static_cast<uint64_t>(r.capacity) + 32);
  }
  // A str that large is a large block too.
  str s = str::str_repeat('z', 67108833);
  EXPECT_EQ(s.buffer_size(), 67108864);
  EXPECT_EQ(s.at(67108832), 'z');
}

TEST(Pool, GeneralAllocator) {
  EXPECT_EQ(str::malloc(0), nullptr);
  str::free(nullptr);
  EXPECT_EQ(str::malloc_size(nullptr), 0u);
  void* p = str::malloc(40);
  EXPECT_EQ(malloc_header_size, 32u);
  buffer_header* h = reinterpret_cast<buffer_header*>(static_cast<char*>(p) - 32);
  EXPECT_EQ(h->flags, 5u);
  EXPECT_EQ(h->owner, nullptr);
  EXPECT_EQ(str::malloc_size(p), 96u);
  for (int i = 0; i < 40; i++) static_cast<char*>(p)[i] = static_cast<char>(i);
  void* q = str::realloc(p, 90);
  EXPECT_EQ(q, p);
  EXPECT_EQ(str::malloc_size(q), 90u);
  void* r = str::realloc(q, 100);
  EXPECT_NE(r, q);
  EXPECT_EQ(str::malloc_size(r), 224u);
  for (int i = 0; i < 40; i++) EXPECT_EQ(static_cast<char*>(r)[i], static_cast<char>(i));
  void* s = str::realloc(r, 10);  // shrinking across a class moves too
  EXPECT_EQ(str::malloc_size(s), 32u);
  for (int i = 0; i < 10; i++) EXPECT_EQ(static_cast<char*>(s)[i], static_cast<char>(i));
  EXPECT_EQ(str::realloc(s, 0), nullptr);
  void* fresh = str::realloc(nullptr, 50);
  EXPECT_EQ(str::malloc_size(fresh), 96u);
  str::free(fresh);
}

TEST(Pool, NewAndDeleteUseThePool) {
#ifdef TELLMAR_NO_POOL_NEW
  GTEST_SKIP() << "built without the pool's new";
#else
  const uint32_t before = malloc_header_size;
  (void)before;
  int* one = new int(5);
  EXPECT_EQ(str::malloc_size(one), 32u);
  delete one;
  char* arr = new char[1000];
  EXPECT_EQ(str::malloc_size(arr), 2016u);
  delete[] arr;
  // new of 0 bytes still gives distinct pointers.
  void* a = ::operator new(0);
  void* b = ::operator new(0);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  ::operator delete(a);
  ::operator delete(b);
  void* nt = ::operator new(64, std::nothrow);
  EXPECT_NE(nt, nullptr);
  ::operator delete(nt, std::nothrow);
#endif
}

TEST(Pool, AlignmentOfBlocks) {
  struct alignas(32) a32 {
    char c[40];
  };
  struct alignas(64) a64 {
    char c[10];
  };
  struct alignas(4096) a4k {
    char c[10];
  };
  std::vector<void*> plain;
  for (int32_t n : {1, 16, 33, 100, 500, 5000, 70000000}) {
    void* p = str::malloc(static_cast<uint64_t>(n));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u) << n;
    plain.push_back(p);
  }
  for (void* p : plain) str::free(p);
  for (int i = 0; i < 20; i++) {
    a32* x = new a32;
    a64* y = new a64;
    a4k* z = new a4k[3];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(x) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(y) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(z) % 4096, 0u);
    delete x;
    delete y;
    delete[] z;
  }
}

TEST(PoolDeath, OversizedRequestsStopTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(str::malloc(2147450881ull), "request too large");
  EXPECT_DEATH(str::malloc(uint64_t{1} << 40), "request too large");
  EXPECT_DEATH(
      {
        void* p = str::malloc(100);
        str::realloc(p, uint64_t{1} << 33);
      },
      "request too large");
  EXPECT_DEATH(
      {
        str s(nullptr, 1 << 30);
        str t = s + s;  // 2 GiB does not fit the 32-bit length
      },
      "too long|too large");
}

TEST(PoolDeath, FailedSystemAllocationStopsWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address limit breaks the sanitizer's own memory";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = 256u << 20;
        setrlimit(RLIMIT_AS, &limit);
        str::malloc(1u << 30);
      },
      "system allocator refused");
}

// Pool blocks are larger than the bytes asked for and are reused after a
// release: under the sanitizer the unused room and free buffers are
// poisoned, so these faults are reported instead of passing silently.
TEST(PoolDeath, SanitizerSeesOverrunsAndReuseInsidePoolBuffers) {
#if !TELLMAR_ASAN
  GTEST_SKIP() << "only a build with AddressSanitizer reports these";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* fault = "use-after-poison";
  EXPECT_DEATH(
      {
        str s("abcde");  // a 32-byte class buffer
        volatile char* p = s.writable_data();
        p[5] = 'x';
      },
      fault);
  EXPECT_DEATH(
      {
        str s = str::str_repeat('q', 300);  // a 480-byte class buffer
        const volatile char* p = s.c_str();
        (void)p[300];
      },
      fault);
  EXPECT_DEATH(
      {
        str s("released text");
        const volatile char* p = s.c_str();
        s.clear();
        (void)p[0];
      },
      fault);
  EXPECT_DEATH(
      {
        volatile char* p = static_cast<char*>(str::malloc(20));
        p[20] = 1;
      },
      fault);
  EXPECT_DEATH(
      {
        void* p = str::malloc(40);
        volatile char* q = static_cast<char*>(str::realloc(p, 33));  // kept in place, smaller
        q[33] = 1;
      },
      fault);
  // Growth inside the same buffer makes the new bytes usable.
  str grown("abc");
  const char* before = grown.c_str();
  grown += str("defgh");
  EXPECT_EQ(grown.c_str(), before);
  EXPECT_EQ(std::string(grown.c_str(), 8), "abcdefgh");
#endif
}

TEST(PoolStats, MeminfoText) {
  // Building the text may itself refill a class on a fresh pool (as in a
  // sanitizer build, where nothing else uses the pool); a first call takes
  // those refills so that the second text and the counts agree.
  str::get_meminfo();
  str info = str::get_meminfo();
  int32_t counts[pool_class_count];  // read before anything else allocates
  for (int k = 0; k < pool_class_count; k++) counts[k] = pool_classes[k].count;
  const uint32_t others = other_count;
  std::istringstream in(to_std(info));
  std::string total_text;
  in >> total_text;
  ASSERT_FALSE(total_text.empty());
  ASSERT_EQ(total_text.back(), ':');
  int64_t total = 0;
  uint32_t sum = 0;
  for (int k = 0; k < pool_class_count; k++) {
    std::string entry;
    in >> entry;
    EXPECT_EQ(entry, std::to_string(pool_classes[k].size) + "/" + std::to_string(counts[k]));
    sum += static_cast<uint32_t>(pool_classes[k].size) * static_cast<uint32_t>(counts[k]);
  }
  total = std::stoll(total_text.substr(0, total_text.size() - 1));
  EXPECT_EQ(total, static_cast<int32_t>(sum));
  std::string last;
  in >> last;
  EXPECT_EQ(last, std::to_string(others));
  std::string extra;
  EXPECT_FALSE(in >> extra);
  EXPECT_EQ(info.find(str("  ")), -1);
}

TEST(PoolStats, BufferCounts) {
  struct row {
    int k;
    uint64_t block;
    int real;
  } rows[] = {{25, 67108864, 20}, {-3, 64, 0}, {7, 8192, 7}, {20, 67108864, 20}};
  for (const row& r : rows) {
    uint64_t block = 0, count = 99;
    get_buffer_count(r.k, block, count);
    EXPECT_EQ(block, r.block);
    EXPECT_EQ(count, static_cast<uint64_t>(pool_classes[r.real].count));
  }
}

TEST_F(PoolDumpTest, DumpEverythingWritesEachHeldBuffer) {
  str a("abcde");
  str b = a.substr(1, 2);
  str c = a.substr(2, 3);
  ASSERT_EQ(a.count_references(), 3);
  str other = str::str_repeat('q', 300);  // class 3
  str::dump_everything();
  EXPECT_NE(file_text("dump/info.txt").find(": 32/"), std::string::npos);
  char name[128];
  snprintf(name, sizeof name, "dump/s%p-03-000-005.bin", static_cast<void*>(a.buffer));
  std::string content = file_text(name);
  ASSERT_EQ(content.size(), 32u);
  EXPECT_EQ(content.substr(0, 5), "abcde");
  struct stat st;
  ASSERT_EQ(stat(name, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  snprintf(name, sizeof name, "dump/s%p-01-000-300.bin", static_cast<void*>(other.buffer));
  EXPECT_EQ(file_text(name).size(), 480u);
  // Free buffers and allocator blocks are not dumped.
  void* block = str::malloc(20);
  snprintf(name, sizeof name, "dump/s%p", static_cast<char*>(block) - 32);
  str::dump_everything();
  std::string listing;
  FILE* ls = popen("ls dump", "r");
  char line[256];
  while (fgets(line, sizeof line, ls)) listing += line;
  pclose(ls);
  EXPECT_EQ(listing.find(name + 5), std::string::npos);
  str::free(block);
}

TEST_F(PoolDumpTest, QuickDumpsAreNumbered) {
  const uint32_t first = quick_dump_counter;
  str::quick_dump();
  str::quick_dump();
  EXPECT_EQ(quick_dump_counter, first + 2);
  for (uint32_t n : {first, first + 1}) {
    std::string text = file_text("dump/quickinfo_" + std::to_string(n) + ".txt");
    EXPECT_NE(text.find(':'), std::string::npos) << n;
    EXPECT_NE(text.find(" 32/"), std::string::npos) << n;
  }
}
