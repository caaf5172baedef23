// str: rings of sharers, copy-on-write, compression of rings, and the
// everyday operations (parts, fields, trimming, numbers, comparison).
#include <gtest/gtest.h>

#include <random>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/mutex.h"
#include "foundation/str.h"
#include "tests/support/test_util.h"

namespace {

// Every member of s's ring, s first, checked for the ring invariants.
std::vector<const str*> ring_of(const str& s) {
  std::vector<const str*> members;
  const str* m = &s;
  do {
    members.push_back(m);
    EXPECT_EQ(m->next->prev, m);
    EXPECT_EQ(m->buffer, s.buffer);
    EXPECT_LE(0, m->start);
    EXPECT_LE(m->start, m->end);
    if (m->buffer) {
      EXPECT_LE(m->end, m->buffer->capacity);
    }
    m = m->next;
  } while (m != &s && members.size() < 10000);
  return members;
}

bool alone(const str& s) { return s.next == &s && s.prev == &s; }

int class_of(const str& s) { return get_size_class(s.buffer->capacity); }

}  // namespace

// ---- Rings, buffers and compression ----

TEST(StrRing, EmptyCStringHasNoBufferAndStillWorks) {
  str s("");
  EXPECT_EQ(s.buffer, nullptr);
  EXPECT_TRUE(alone(s));
  EXPECT_EQ(s.start, 0);
  EXPECT_EQ(s.end, 0);
  s.append_cstring("abc");
  EXPECT_EQ(to_std(s), "abc");
  EXPECT_TRUE(alone(s));
  str n(nullptr, 5);  // caller fills
  EXPECT_EQ(n.length(), 5);
  str z("x", 0), neg("x", -3);
  EXPECT_EQ(z.buffer, nullptr);
  EXPECT_EQ(neg.buffer, nullptr);
}

TEST(StrRing, CopiesShareOneRingInEveryDestructionOrder) {
  std::vector<int> order = {0, 1, 2};
  do {
    SCOPED_TRACE(::testing::PrintToString(order));
    str* original = new str("twenty bytes of text");
    buffer_header* buffer = original->buffer;
    str* copies[3] = {original, new str(*original), new str(*original)};
    EXPECT_EQ(original->count_references(), 3);
    EXPECT_EQ(copies[2]->count_references(), 3);
    EXPECT_EQ(ring_of(*original).size(), 3u);
    delete copies[order[0]];
    delete copies[order[1]];
    str* last = copies[order[2]];
    EXPECT_TRUE(alone(*last));
    EXPECT_EQ(last->buffer, buffer);
    EXPECT_EQ(buffer->owner, last);
    EXPECT_EQ(to_std(*last), "twenty bytes of text");
    delete last;  // the text's buffer goes back first, then the str itself
    EXPECT_TRUE(pool_classes[0].free_list == buffer || pool_classes[0].free_list->free_next == buffer);
    EXPECT_EQ(buffer->owner, nullptr);
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(StrRing, CopyOfEmptyHasNoBuffer) {
  str a;
  str b(a);
  EXPECT_EQ(b.buffer, nullptr);
  EXPECT_TRUE(alone(b));
  str c = empty_str;
  EXPECT_TRUE(alone(c));
  EXPECT_TRUE(alone(empty_str));
}

TEST(StrRing, AppendToOneOfThreeSharersMakesItPrivate) {
  str a(std::string(20, 'q').c_str());
  str b(a), c(a);
  buffer_header* old = a.buffer;
  b.append_char('!');
  EXPECT_NE(b.buffer, old);
  EXPECT_TRUE(alone(b));
  EXPECT_EQ(b.buffer->capacity, 32);
  EXPECT_EQ(to_std(b), std::string(20, 'q') + "!");
  EXPECT_EQ(a.buffer, old);
  EXPECT_EQ(c.buffer, old);
  EXPECT_EQ(a.count_references(), 2);
  EXPECT_EQ(to_std(a), std::string(20, 'q'));
  EXPECT_EQ(to_std(c), std::string(20, 'q'));
}

TEST(StrRing, AssignmentJoinsAndLeavesRings) {
  str a("alpha"), b("beta");
  str a2(a);
  b = a;
  EXPECT_EQ(to_std(b), "alpha");
  EXPECT_EQ(a.count_references(), 3);
  b = b;
  EXPECT_EQ(a.count_references(), 3);
  str part = a.substr(1, 2);
  part = a;  // same ring: only the range changes
  EXPECT_EQ(to_std(part), "alpha");
  EXPECT_EQ(a.count_references(), 4);
  b = empty_str;
  EXPECT_EQ(b.buffer, nullptr);
  EXPECT_TRUE(alone(b));
  EXPECT_EQ(a.count_references(), 3);
  a2 = "other";
  EXPECT_EQ(to_std(a2), "other");
  EXPECT_TRUE(alone(a2));
  a2 = "";
  EXPECT_EQ(a2.buffer, nullptr);
}

TEST(StrRing, MoveTakesThePlaceInTheRing) {
  str a("moving text");
  str b(a);
  str m(std::move(b));
  EXPECT_EQ(b.buffer, nullptr);
  EXPECT_TRUE(alone(b));
  EXPECT_EQ(to_std(m), "moving text");
  EXPECT_EQ(a.count_references(), 2);
  EXPECT_EQ(ring_of(a).size(), 2u);
  str c("other");
  c = std::move(m);
  EXPECT_EQ(to_std(c), "moving text");
  EXPECT_EQ(a.count_references(), 2);
  // Moving a ring member onto another member of the same ring.
  str d(a);
  d = std::move(c);
  EXPECT_EQ(a.count_references(), 2);
  EXPECT_EQ(to_std(d), "moving text");
  std::vector<str> v;
  for (int i = 0; i < 100; i++) v.push_back(str::str_int(i));
  for (int i = 0; i < 100; i++) {
    EXPECT_EQ(v[i].to_int(), i);
    EXPECT_TRUE(alone(v[i]));
  }
}

TEST(StrRing, CompressMovesSmallPartsOutOfLargeBuffers) {
  struct row {
    int32_t from, len;
    int32_t capacity_after;  // capacity of the part's buffer after the big one goes
  } rows[] = {
      {100, 10, 32}, {0, 3000, 4064}, {500, 4100, 8160}, {4990, 10, 32}, {0, 32, 32}, {0, 33, 96},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.len);
    str* big = new str(std::string(5000, 'b').c_str());
    big->set_at(r.from, 'X');
    EXPECT_EQ(big->buffer->capacity, 8160);
    buffer_header* old = big->buffer;
    str part = big->substr(r.from, r.len);
    delete big;
    EXPECT_EQ(part.buffer->capacity, r.capacity_after);
    EXPECT_EQ(part.length(), r.len);
    EXPECT_EQ(part.at(0), 'X');
    if (r.capacity_after != 8160) {
      EXPECT_EQ(part.start, 0);
      EXPECT_EQ(pool_classes[7].free_list, old);
      EXPECT_EQ(part.buffer->owner, &part);
    } else {
      EXPECT_EQ(part.buffer, old);
    }
  }
}

TEST(StrRing, ExposedBuffersAreNeverMoved) {
  for (int which = 0; which < 2; which++) {
    SCOPED_TRACE(which);
    str* big = new str(std::string(5000, 'b').c_str());
    buffer_header* old = big->buffer;
    str part = big->substr(100, 10);
    if (which == 0)
      (void)big->c_str();
    else
      (void)part.c_str();
    delete big;
    EXPECT_EQ(part.buffer, old);
    EXPECT_EQ(part.start, 100);
    EXPECT_EQ(to_std(part), std::string(10, 'b'));
  }
}

TEST(StrRing, CompressLooksAtNoMoreThanSixteenOtherMembers) {
  for (int members : {16, 17, 18, 30}) {
    SCOPED_TRACE(members);
    str* big = new str(std::string(900, 'c').c_str());
    ASSERT_EQ(class_of(*big), 4);
    buffer_header* old = big->buffer;
    std::vector<str> parts;
    parts.reserve(members);
    for (int i = 0; i < members; i++) parts.push_back(big->substr(8, 4));
    delete big;
    bool moved = parts[0].buffer != old;
    EXPECT_EQ(moved, members <= 17);
    for (const str& p : parts) {
      EXPECT_EQ(p.buffer, parts[0].buffer);
      EXPECT_EQ(to_std(p), "cccc");
      EXPECT_EQ(p.start, moved ? 0 : 8);
    }
    EXPECT_EQ(static_cast<int>(ring_of(parts[0]).size()), members);
  }
}

// The ring's member count, which lets compress skip long rings without a
// walk, must stay exact through copies, parts, drops, moves and private
// copies in any order.
TEST(StrRing, MemberCountFollowsTheRing) {
  std::mt19937 rng(77);
  for (int round = 0; round < 200; round++) {
    std::vector<str> live;
    live.emplace_back(std::string(300 + rng() % 3000, 'r').c_str());
    for (int step = 0; step < 60; step++) {
      const size_t pick = rng() % live.size();
      switch (rng() % 6) {
        case 0: live.push_back(live[pick]); break;
        case 1: live.push_back(live[pick].substr(static_cast<int32_t>(rng() % 50), static_cast<int32_t>(rng() % 40))); break;
        case 2: if (live.size() > 1) live.erase(live.begin() + static_cast<long>(pick)); break;
        case 3: live[pick].append_char('+'); break;
        case 4: { str moved(std::move(live[pick])); live[pick] = moved; } break;
        default: live[pick] = live[rng() % live.size()]; break;
      }
      for (const str& m : live) {
        if (m.buffer == nullptr) continue;
        const uint64_t counted = ring_count(m.buffer);
        ASSERT_EQ(counted, ring_of(m).size()) << "round " << round << " step " << step;
      }
    }
  }
}

TEST(StrRing, CompressCoversTheRangeOfAllMembers) {
  str* big = new str(std::string(2000, 'd').c_str());
  for (int i = 0; i < 2000; i++) big->set_at(i, static_cast<char>('a' + i % 26));
  str p1 = big->substr(300, 10), p2 = big->substr(350, 20), p3 = big->substr(320, 0);
  std::string e1 = to_std(p1), e2 = to_std(p2);
  delete big;
  EXPECT_EQ(p1.buffer, p2.buffer);
  EXPECT_EQ(p1.buffer->capacity, 96);  // 300..370
  EXPECT_EQ(p1.start, 0);
  EXPECT_EQ(p2.start, 50);
  EXPECT_EQ(to_std(p1), e1);
  EXPECT_EQ(to_std(p2), e2);
  EXPECT_EQ(p3.length(), 0);
}

TEST(StrRing, WritableGrowsInPlaceUntilTheClassIsFull) {
  str s;
  std::string expect;
  buffer_header* last = nullptr;
  int moves = 0;
  for (int i = 0; i < 5000; i++) {
    s.append_char(static_cast<char>('a' + i % 26));
    expect.push_back(static_cast<char>('a' + i % 26));
    if (s.buffer != last) {
      moves++;
      last = s.buffer;
      EXPECT_EQ(s.buffer->capacity, get_class_size(get_size_class(s.length())));
    }
  }
  EXPECT_EQ(moves, 8);  // classes 0..7
  EXPECT_EQ(to_std(s), expect);
  EXPECT_TRUE(alone(s));
}

TEST(StrRing, ReserveKeepsTheTextAndMakesRoom) {
  str s;
  s.reserve(1000);
  EXPECT_TRUE(s.empty());
  ASSERT_NE(s.buffer, nullptr);
  EXPECT_GE(s.buffer_size(), 1000);
  buffer_header* b = s.buffer;
  for (int i = 0; i < 1000; i++) s.append_char('x');
  EXPECT_EQ(s.buffer, b);
  str shared(s);
  shared.reserve(10);  // shared: gets its own buffer, text kept
  EXPECT_NE(shared.buffer, b);
  EXPECT_EQ(to_std(shared), std::string(1000, 'x'));
  EXPECT_EQ(s.count_references(), 1);
}

TEST(StrRing, RawAccess) {
  str none;
  ASSERT_NE(none.c_str(), nullptr);
  EXPECT_EQ(*none.c_str(), 0);
  EXPECT_EQ(*none.writable_data(), 0);
  str a("hello");
  str b(a);
  EXPECT_EQ(a.buffer->flags & buffer_exposed, 0u);
  const char* p = a.c_str();
  EXPECT_EQ(memcmp(p, "hello", 5), 0);
  EXPECT_NE(a.buffer->flags & buffer_exposed, 0u);
  EXPECT_EQ(a.buffer, b.buffer);  // c_str does not make private
  char* w = b.writable_data();
  EXPECT_NE(b.buffer, a.buffer);
  w[0] = 'j';
  EXPECT_EQ(to_std(b), "jello");
  EXPECT_EQ(to_std(a), "hello");
  str c = a + byte_00;
  EXPECT_STREQ(c.c_str(), "hello");
}

TEST(StrRing, ThreadsSharingRingsKeepThemWhole) {
  single_threaded = false;
  const str shared("shared text");  // class 0: never compressed
  std::atomic<bool> bad{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([&shared, &bad, t] {
      std::vector<str> mine;
      for (int i = 0; i < 20000; i++) {
        mine.push_back(shared);
        if (mine.size() > 20) mine.erase(mine.begin() + (i * 7 + t) % 20);
        str own = str::str_int(i);
        own += shared;
        if (own.length() != str::str_int(i).length() + 11) bad = true;
        std::vector<int>* heap = new std::vector<int>(static_cast<size_t>(i % 50));
        delete heap;
        if (i % 16 == 0) {
          // A private ring that compress moves while the others allocate.
          str* big = new str(str::str_repeat(static_cast<char>('a' + t), 3000 + i % 2000));
          str part = big->substr(i % 100, 20);
          str part2 = part;
          delete big;
          if (part.buffer->capacity != 32 ||
              to_std(part2) != std::string(20, static_cast<char>('a' + t)))
            bad = true;
        }
      }
      for (const str& s : mine)
        if (to_std(s) != "shared text") bad = true;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(bad);
  EXPECT_EQ(shared.count_references(), 1);
  EXPECT_EQ(ring_of(shared).size(), 1u);
}

// ---- Operations ----

TEST(StrOps, Constants) {
  struct row {
    const str& s;
    std::string text;
  } rows[] = {{empty_str, ""},       {white_space, " \t\r\n"}, {crlf, "\r\n"},
              {blank, " "},          {comma_blank, ", "},      {lf, "\n"},
              {true_str, "true"},    {false_str, "false"},     {byte_00, std::string(1, '\0')},
              {byte_01, "\x01"},     {byte_ff, "\xff"},        {backslash, "\\"},
              {slash, "/"},          {dot, "."},               {dot_dot, ".."}};
  for (const row& r : rows) EXPECT_EQ(to_std(r.s), r.text);
  EXPECT_EQ(empty_str.buffer, nullptr);
}

TEST(StrOps, IntegerTexts) {
  struct row {
    str got;
    const char* want;
  } rows[] = {
      {str::str_int(7, 3), "007"},
      {str::str_int(-5, 3), "-05"},
      {str::str_int(1234, 2), "1234"},
      {str::str_int(-5, 11), "-0000000005"},
      {str::str_int(5, 12), "5"},
      {str::str_int(5, 10), "0000000005"},
      {str::str_int(5, 0), "5"},
      {str::str_int(5, -4), "5"},
      {str::str_int(0), "0"},
      {str::str_int(INT32_MIN), "-2147483648"},
      {str::str_int(INT32_MAX), "2147483647"},
      {str::str_int64(INT64_MIN), "-9223372036854775808"},
      {str::str_int64(-42, 5), "-0042"},
      {str::str_int64(1, 19), "0000000000000000001"},
      {str::str_int64(1, 20), "1"},
      {str::str_unsigned(4294967295u), "4294967295"},
      {str::str_unsigned(3, 4), "0003"},
      {str::str_uint64(18446744073709551615ull), "18446744073709551615"},
      {str::str_uint64(9, 20), "00000000000000000009"},
      {str::str_uint64(9, 21), "9"},
  };
  for (const row& r : rows) EXPECT_EQ(to_std(r.got), r.want);
}

TEST(StrOps, DoubleTexts) {
  struct row {
    double v;
    const char* want;
  } rows[] = {{2.5, "2.5"},    {3.0, "3"},         {0.0, "0"},        {100.0, "100"},
              {-0.25, "-0.25"}, {1.0 / 3, "0.333333"}, {1e6, "1000000"}, {1e-7, "0"},
              {1e22, "10000000000000000000000"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.v);
    EXPECT_EQ(to_std(str::str_double(r.v)), r.want);
  }
  // Huge values are written in full, not cut.
  char full[400];
  snprintf(full, sizeof full, "%.0f", 1e300);
  EXPECT_EQ(to_std(str::str_double(1e300)), full);
}

TEST(StrOps, CharacterConstructors) {
  EXPECT_EQ(to_std(str::str_repeat('a', 3)), "aaa");
  EXPECT_EQ(str::str_repeat('a', 0).buffer, nullptr);
  EXPECT_EQ(str::str_repeat('a', -1).buffer, nullptr);
  EXPECT_EQ(to_std(str::str_repeat_uchar(0xfe, 2)), "\xfe\xfe");
  EXPECT_EQ(to_std(str::str_chars2('a', 'b')), "ab");
  EXPECT_EQ(to_std(str::str_chars3('a', '\0', 'c')), std::string("a\0c", 3));
  EXPECT_EQ(to_std(str::str_chars4('w', 'x', 'y', 'z')), "wxyz");
  EXPECT_EQ(to_std(str::str_bytes("a\0b", 3)), std::string("a\0b", 3));
}

TEST(StrOps, AtAndSetAt) {
  str s("abc");
  EXPECT_EQ(s.at(0), 'a');
  EXPECT_EQ(s.at(-1), 0);
  EXPECT_EQ(s.at(3), 0);
  EXPECT_EQ(empty_str.at(0), 0);
  str shared(s);
  s.set_at(5, 'x');
  EXPECT_EQ(to_std(s), std::string("abc\0\0x", 6));
  EXPECT_EQ(to_std(shared), "abc");
  s.set_at(-1, 'y');
  EXPECT_EQ(s.length(), 6);
  s.set_at(1, 'B');
  EXPECT_EQ(to_std(s), std::string("aBc\0\0x", 6));
  str e;
  e.set_at(0, 'q');
  EXPECT_EQ(to_std(e), "q");
  // A part: writing makes it private and leaves the source alone.
  str src("hello world");
  str p = src.substr(6, 5);
  p.set_at(0, 'W');
  EXPECT_EQ(to_std(p), "World");
  EXPECT_EQ(to_std(src), "hello world");
}

TEST(StrOps, Comparison) {
  str with_buffer("x");
  str empty_with_buffer = with_buffer.substr(1, 1);
  ASSERT_NE(empty_with_buffer.buffer, nullptr);
  EXPECT_TRUE(empty_with_buffer.empty());
  EXPECT_TRUE(empty_with_buffer == empty_str);
  EXPECT_TRUE(empty_str == empty_with_buffer);
  EXPECT_TRUE(empty_with_buffer.equals_cstring(""));
  EXPECT_FALSE(with_buffer.equals_cstring(""));
  EXPECT_TRUE(with_buffer.differs_cstring("y"));
  EXPECT_TRUE(str("abc").equals_cstring("abc"));
  EXPECT_FALSE(str("abc").equals_cstring("ab"));
  EXPECT_TRUE(str("a\0b", 3).equals_bytes("a\0b", 3));
  EXPECT_FALSE(str("a\0b", 3).equals_bytes("a\0c", 3));
  EXPECT_TRUE(empty_str.equals_bytes(nullptr, 0));
  EXPECT_TRUE(str("Content-LENGTH").equals_nocase(str("content-length")));
  EXPECT_FALSE(str("a@").equals_nocase(str("a`")));  // only letters fold
  EXPECT_FALSE(str("[").equals_nocase(str("{")));
  EXPECT_TRUE(str("\xc4").equals_nocase_cstring("\xc4"));
  EXPECT_FALSE(str("\xc4").equals_nocase_cstring("\xe4"));
  EXPECT_TRUE(empty_str.equals_nocase(empty_with_buffer));
  EXPECT_FALSE(str("a").equals_nocase(empty_str));

  struct row {
    const char* a;
    const char* b;
    bool less;
  } rows[] = {{"ab", "abc", true},  {"abc", "abd", true},  {"", "a", true},
              {"abc", "abc", false}, {"abd", "abc", false}, {"b", "abc", false},
              {"a", "", false},      {"", "", false},       {"\x7f", "\x80", true},
              {"\xff", "\x01", false}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.a) + " < " + r.b);
    str a(r.a), b(r.b);
    EXPECT_EQ(a < b, r.less);
    EXPECT_EQ(b > a, r.less);
    EXPECT_EQ(a >= b, !r.less);
    EXPECT_EQ(a == b, strcmp(r.a, r.b) == 0);
    EXPECT_EQ(a != b, strcmp(r.a, r.b) != 0);
  }
}

TEST(StrOps, ConcatenationAndAppending) {
  EXPECT_EQ(to_std(str("ab") + str("cd")), "abcd");
  EXPECT_EQ((empty_str + empty_str).buffer, nullptr);
  EXPECT_EQ(to_std(empty_str + str("x")), "x");
  str s("abc");
  s += s;
  EXPECT_EQ(to_std(s), "abcabc");
  s += empty_str;
  EXPECT_EQ(to_std(s), "abcabc");
  // Appending a part of itself, shared and private.
  str t("0123456789");
  str tail = t.substr(7, 3);
  t += tail;
  EXPECT_EQ(to_std(t), "0123456789789");
  EXPECT_EQ(to_std(tail), "789");
  str u("hello");
  str copy(u);
  u += copy;
  EXPECT_EQ(to_std(u), "hellohello");
  EXPECT_EQ(to_std(copy), "hello");
  // Raw pointer into one's own text, across a move to a larger class.
  str v(std::string(30, 'v').c_str());
  v.set_at(0, 'A');
  const char* own = v.c_str();
  v.append_bytes(own, 30);
  EXPECT_EQ(to_std(v), "A" + std::string(29, 'v') + "A" + std::string(29, 'v'));
  str w;
  w.append_char('a').add_char('b').append_cstring("cd").append_bytes("ef", 2);
  EXPECT_EQ(to_std(w), "abcdef");
  str big;
  for (int i = 0; i < 12; i++) big += big.empty() ? str("x") : big;
  EXPECT_EQ(big.length(), 2048);
}

TEST(StrOps, Search) {
  struct row {
    const char* hay;
    const char* needle;
    int32_t first, last;
  } rows[] = {{"", "a", -1, -1},       {"", "", -1, -1},          {"abc", "", 0, 0},
              {"abcabc", "bc", 1, 4},  {"abcabc", "abcd", -1, -1}, {"aaaa", "aa", 0, 2},
              {"abc", "abc", 0, 0},    {"xabc", "c", 3, 3},        {"ab", "abc", -1, -1}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.hay) + " / " + r.needle);
    EXPECT_EQ(str(r.hay).find(str(r.needle)), r.first);
    EXPECT_EQ(str(r.hay).find_last(str(r.needle)), r.last);
  }
  str hay("a\0b\0c", 5);
  EXPECT_EQ(hay.find(str("\0c", 2)), 3);
  EXPECT_EQ(hay.find_char('b'), 2);
  EXPECT_EQ(hay.find_char('z'), -1);
  EXPECT_EQ(empty_str.find_char('a'), -1);
  EXPECT_TRUE(hay.contains_char('\0'));
  EXPECT_TRUE(char_in_set('\t', white_space));
  EXPECT_FALSE(char_in_set('x', white_space));
  EXPECT_FALSE(char_in_set('x', empty_str));
  // Search within a part sees only the part.
  str big("xxabcxx");
  str part = big.substr(1, 3);
  EXPECT_EQ(part.find(str("abc")), -1);
  EXPECT_EQ(part.find_last(str("x")), 0);
}

TEST(StrOps, Parts) {
  const str s("abcdef");
  struct row {
    int32_t from, len;
    const char* want;
    bool no_buffer;
  } rows[] = {{-2, 5, "abc", false}, {4, 10, "ef", false}, {6, 1, "", false},
              {7, 1, "", true},      {0, 0, "", true},     {0, -1, "", true},
              {-10, 3, "", true},    {2, 2, "cd", false},  {INT32_MIN, INT32_MAX, "", true},
              {1, INT32_MAX, "bcdef", false}};
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.from << "," << r.len);
    str p = s.substr(r.from, r.len);
    EXPECT_EQ(to_std(p), r.want);
    EXPECT_EQ(p.buffer == nullptr, r.no_buffer);
    if (p.buffer) {
      EXPECT_EQ(p.buffer, s.buffer);
    }
  }
  EXPECT_EQ(s.count_references(), 1);
  EXPECT_EQ(to_std(s.substr_from(2)), "cdef");
  EXPECT_EQ(to_std(s.substr_from(-3)), "abcdef");
  EXPECT_EQ(s.substr_from(6).buffer, nullptr);
  EXPECT_EQ(to_std(s.left(2)), "ab");
  EXPECT_EQ(to_std(s.left(20)), "abcdef");
  EXPECT_EQ(to_std(str("abc").right(10)), "abc");
  EXPECT_EQ(to_std(str("abc").right(2)), "bc");
  EXPECT_EQ(str("abc").right(0).length(), 0);
  EXPECT_EQ(str("abc").right(-2).length(), 0);
  str p = s.substr(1, 3);
  EXPECT_EQ(s.count_references(), 2);
  EXPECT_EQ(p.buffer, s.buffer);
}

TEST(StrOps, Fields) {
  struct row {
    const char* text;
    char sep;
    int32_t n;
    const char* field;
    const char* rest;
  } rows[] = {
      {"  ab cd", ' ', 0, "ab", "ab cd"},
      {"  ab cd", ' ', 1, "cd", "cd"},
      {"  ab cd", ' ', 2, "", ""},
      {"ab\r\ncd ef", ' ', 0, "ab", "ab\r\ncd ef"},
      {"ab\r\ncd ef", ' ', 1, "ef", "ef"},
      {"a::b:c", ':', 1, "b", "b:c"},
      {"a::b:c", ':', 2, "c", "c"},
      {"a::b:c", ':', 3, "", ""},
      {"a::b:c", ':', -5, "a", "a::b:c"},
      {"::::", ':', 0, "", ""},
      {"", ':', 0, "", ""},
      {"a:b:", ':', 2, "", ""},
      {"a:\rb", ':', 1, "", "\rb"},
      {"x", ':', 0, "x", "x"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.text << " #" << r.n);
    str s(r.text);
    EXPECT_EQ(to_std(s.field(r.n, r.sep)), r.field);
    EXPECT_EQ(to_std(s.field_rest(r.n, r.sep)), r.rest);
  }
  struct set_row {
    const char* text;
    const char* set;
    int32_t n;
    const char* field;
    const char* rest;
  } set_rows[] = {
      {" a,b ;c", " ,;", 0, "a", "a,b ;c"},
      {" a,b ;c", " ,;", 1, "b", "b ;c"},
      {" a,b ;c", " ,;", 2, "c", "c"},
      {" a,b ;c", " ,;", 3, "", ""},
      {"a\r\nb c", " ", 0, "a\r\nb", "a\r\nb c"},  // CR and LF only end it when in the set
      {"a\r\nb c", " \r\n", 1, "b", "b c"},
      {"abc", "", 0, "abc", "abc"},
  };
  for (const set_row& r : set_rows) {
    SCOPED_TRACE(::testing::Message() << r.text << " #" << r.n);
    str s(r.text);
    EXPECT_EQ(to_std(s.field_by_set(r.n, str(r.set))), r.field);
    EXPECT_EQ(to_std(s.field_rest_by_set(r.n, str(r.set))), r.rest);
  }
  str s("key=value");
  str f = s.field(1, '=');
  EXPECT_EQ(f.buffer, s.buffer);
}

TEST(StrOps, Trimming) {
  struct row {
    const char* text;
    const char* set;
    const char* both;
    const char* left;
    const char* right;
  } rows[] = {
      {"  a b \t\r\n", " \t\r\n", "a b", "a b \t\r\n", "  a b"},
      {"   ", " \t\r\n", "", "", ""},
      {" x ", "", " x ", " x ", " x "},
      {"", " ", "", "", ""},
      {"xxaxx", "x", "a", "axx", "xxa"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    str s(r.text), set(r.set);
    EXPECT_EQ(to_std(s.trim_set(set)), r.both);
    EXPECT_EQ(to_std(s.trim_left_set(set)), r.left);
    EXPECT_EQ(to_std(s.trim_right_set(set)), r.right);
    if (strlen(r.set) == 1) {
      EXPECT_EQ(to_std(s.trim_char(r.set[0])), r.both);
      EXPECT_EQ(to_std(s.trim_left_char(r.set[0])), r.left);
      EXPECT_EQ(to_std(s.trim_right_char(r.set[0])), r.right);
    }
  }
  EXPECT_EQ(str("   ").trim_set(white_space).buffer, nullptr);
  str s(" abc ");
  EXPECT_EQ(s.trim_char(' ').buffer, s.buffer);
}

TEST(StrOps, IntegerReading) {
  struct row {
    const char* text;
    int32_t i;
    int64_t i64;
    uint32_t u;
  } rows[] = {
      {"", 0, 0, 0},
      {" \t42abc", 42, 42, 42},
      {"4294967297", 1, 4294967297LL, 1},
      {"-", 0, 0, 0},
      {"-5", -5, -5, 0},
      {"+5", 5, 5, 5},
      {"+-5", -5, -5, 0},
      {"-+5", 0, 0, 0},
      {"2147483648", INT32_MIN, 2147483648LL, 2147483648u},
      {"-2147483648", INT32_MIN, -2147483648LL, 0},
      {"9223372036854775808", 0, INT64_MIN, 0},
      {"\n5", 0, 0, 0},
      {"  007", 7, 7, 7},
      {"12 34", 12, 12, 12},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(str(r.text).to_int(), r.i);
    EXPECT_EQ(str(r.text).to_int64(), r.i64);
    EXPECT_EQ(str(r.text).to_unsigned(), r.u);
  }
  // Only the part's own bytes count.
  str s("12345");
  EXPECT_EQ(s.substr(1, 2).to_int(), 23);
}

TEST(StrOps, DoubleReadingAgreesWithTheCLibrary) {
  const char* texts[] = {"",     "3.25", " -1e3x", "abc",  "  .5", "1e400", "0x10",
                         "nan?", "+2",   "\t7.",   "1,5",  "-"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    double want = 0.0;
    if (*t && sscanf(t, "%lf", &want) != 1) want = 0.0;
    double got = str(t).to_double();
    if (std::isnan(want))
      EXPECT_TRUE(std::isnan(got));
    else
      EXPECT_EQ(got, want);
  }
  std::string longtext(300, '1');
  EXPECT_EQ(from_std(longtext).to_double(), strtod(longtext.c_str(), nullptr));
  str s("1.5xyz");
  EXPECT_EQ(s.substr(0, 2).to_double(), 1.0);  // reads only the part
}

TEST(StrOps, NumberTests) {
  struct row {
    const char* text;
    bool number, decimal;
  } rows[] = {
      {"", false, false},       {"+5", false, false},   {"5-", false, false},
      {"1 2", false, false},    {" -12 ", true, true},  {"\t7\t", true, true},
      {"-", false, false},      {"-.5", false, true},   {"1.", false, true},
      {"3.25", false, true},    {".", false, false},    {"1.2.3", false, false},
      {".-5", false, false},    {"0", true, true},      {"--1", false, false},
      {"1x", false, false},     {"  ", false, false},   {"12\n", false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(str(r.text).is_number(), r.number);
    EXPECT_EQ(str(r.text).is_decimal(), r.decimal);
  }
}

TEST(StrOps, Case) {
  EXPECT_EQ(to_std(str("Hello World 123").to_lower()), "hello world 123");
  EXPECT_EQ(to_std(str("Hello World 123").to_upper()), "HELLO WORLD 123");
  EXPECT_EQ(to_std(str("\xc3\x84X").to_lower()), "\xc3\xa4x");  // UTF-8 aware
  EXPECT_EQ(empty_str.to_lower().buffer, nullptr);
  EXPECT_EQ(empty_str.to_upper().buffer, nullptr);
}

TEST(StrOps, ReplaceAll) {
  struct row {
    const char* text;
    const char* from;
    const char* to;
    const char* want;
  } rows[] = {
      {"a.b.c", ".", "::", "a::b::c"}, {"aaa", "aa", "b", "ba"},   {"abc", "", "x", "abc"},
      {"abc", "x", "y", "abc"},        {"abab", "ab", "", ""},     {"xax", "a", "aa", "xaax"},
      {"", "a", "b", ""},              {"ab", "abc", "x", "ab"},   {"a", "a", "a", "a"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(to_std(str(r.text).replace_all(str(r.from), str(r.to))), r.want);
  }
}

TEST(StrOps, BytewiseOperators) {
  str a("\x0f\xf0\xff", 3), b("\xff\x0f\x00\x01\x02", 5);
  EXPECT_EQ(to_std(a & b), std::string("\x0f\x00\x00\x00\x00", 5));
  EXPECT_EQ(to_std(a | b), std::string("\xff\xff\xff\x00\x00", 5));
  EXPECT_EQ(to_std(a ^ b), std::string("\xf0\xff\xff\x00\x00", 5));
  EXPECT_EQ(to_std(b ^ a), std::string("\xf0\xff\xff\x00\x00", 5));
  EXPECT_EQ(to_std(!str("\x00\x05\x00", 3)), std::string("\x01\x00\x01", 3));
  EXPECT_TRUE((empty_str & empty_str).empty());
  str key("ab");
  str copy(key);
  key.xor_pad(0x36, 4);
  EXPECT_EQ(to_std(key), std::string("\x57\x54\x36\x36", 4));
  EXPECT_EQ(to_std(copy), "ab");
  str longer("abcd");
  longer.xor_pad(0x100 | 0x01, 2);
  EXPECT_EQ(to_std(longer), "`ccd");
}

TEST(StrOps, ForwardSlashes) {
  EXPECT_EQ(to_std(str("a\\b\\c").forward_slashes()), "a/b/c");
  EXPECT_EQ(to_std(str("a\0b\\", 4).forward_slashes()), "ab/");
  EXPECT_EQ(to_std(str("/plain/path").forward_slashes()), "/plain/path");
  EXPECT_TRUE(str("\0\0", 2).forward_slashes().empty());
}

TEST(StrOps, MillisecondHelpers) {
  EXPECT_TRUE(u64_greater(5, 3));
  EXPECT_TRUE(u64_less(3, 5));
  EXPECT_TRUE(u64_not_less(5, 5));
  EXPECT_TRUE(u64_is_zero(0));
  uint64_t x = 0;
  u64_assign(x, 77);
  EXPECT_EQ(x, 77u);
  EXPECT_EQ(ms_to_seconds(5999), 5);
}
