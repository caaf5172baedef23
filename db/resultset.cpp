// resultset: copy-on-write id sets in 256-bit blocks.

#include "db/resultset.h"

#include <cstring>
#include <iterator>

#include "foundation/log.h"

namespace {

constexpr int32_t no_bit = -1;

// Lowest set bit at or after position p (0..255); no_bit when none.
inline int32_t lowest_from(const id_block& b, int32_t p) {
  int32_t w = p >> 5;
  uint32_t word = b.bits[w] & (~0u << (p & 31));
  for (;;) {
    if (word) return (w << 5) + __builtin_ctz(word);
    if (++w == 8) return no_bit;
    word = b.bits[w];
  }
}

// Highest set bit at or before position p (0..255); no_bit when none.
inline int32_t highest_upto(const id_block& b, int32_t p) {
  int32_t w = p >> 5;
  uint32_t word = b.bits[w] & (~0u >> (31 - (p & 31)));
  for (;;) {
    if (word) return (w << 5) + 31 - __builtin_clz(word);
    if (--w < 0) return no_bit;
    word = b.bits[w];
  }
}

inline int32_t lowest_id(const id_block_map::const_iterator& it) {
  return (it->first << 8) + lowest_from(it->second, 0);
}

inline int32_t highest_id(const id_block_map::const_iterator& it) {
  return (it->first << 8) + highest_upto(it->second, 255);
}

inline bool block_is_clear(const id_block& b) {
  uint32_t any = 0;
  for (uint32_t w : b.bits) any |= w;
  return any == 0;
}

inline uint32_t block_popcount(const id_block& b) {
  uint32_t n = 0;
  for (uint32_t w : b.bits) n += static_cast<uint32_t>(__builtin_popcount(w));
  return n;
}

// The block of that number, through the hint when it already stands there.
inline id_block_map::iterator lookup_block(resultset_body* b, int32_t block) {
  id_block_map::iterator h = b->hint;
  if (h != b->blocks.end() && h->first == block) return h;
  h = b->blocks.find(block);
  if (h != b->blocks.end()) b->hint = h;
  return h;
}

// The block of that number, created empty when missing. Ids mostly arrive
// ascending, so a block above the last one goes straight to the end.
inline id_block_map::iterator block_for_insert(resultset_body* b, int32_t block) {
  id_block_map& m = b->blocks;
  id_block_map::iterator h = b->hint;
  if (h != m.end() && h->first == block) return h;
  if (m.empty() || std::prev(m.end())->first < block) {
    h = m.emplace_hint(m.end(), block, id_block{});
  } else {
    h = m.lower_bound(block);
    if (h == m.end() || h->first != block) h = m.emplace_hint(h, block, id_block{});
  }
  b->hint = h;
  return h;
}

inline void erase_block(resultset_body* b, id_block_map::iterator it) {
  if (b->hint == it) b->hint = b->blocks.end();
  b->blocks.erase(it);
}

void release(resultset_body* b) {
  if (--b->refs < 1) delete b;
}

void log_failed_step(const char* text) {
  if (should_log(log_cat_general, 2))
    log_add_message_global(log_cat_general, 2, 0, str(text), empty_str);
}

// The next greater id after id in the set's current body; -1 at the end.
// A negative id stays where it is.
int32_t step_forward(const resultset* set, int32_t id, const char* failure) {
  if (id < 0 || !set) return id;
  resultset_body* b = set->body;
  const int32_t block = id >> 8;
  id_block_map::iterator it = lookup_block(b, block);
  if (it == b->blocks.end()) {
    // The walk's block went away under it: carry on from the next block up,
    // so that the caller's loop still ends.
    log_failed_step(failure);
    it = b->blocks.upper_bound(block);
    if (it == b->blocks.end()) return -1;
    b->hint = it;
    return lowest_id(it);
  }
  const int32_t offset = id & 255;
  if (offset < 255) {
    int32_t p = lowest_from(it->second, offset + 1);
    if (p != no_bit) return (block << 8) + p;
  }
  ++it;
  if (it == b->blocks.end()) return -1;
  b->hint = it;
  return lowest_id(it);
}

// The next smaller id before id; -1 past the first. From a negative id the
// walk starts again at the greatest id.
int32_t step_back(const resultset* set, int32_t id, const char* failure) {
  if (!set) return -1;  // a default iterator walks nothing
  resultset_body* b = set->body;
  id_block_map& m = b->blocks;
  if (id < 0) {
    if (m.empty()) return -1;
    id_block_map::iterator last = std::prev(m.end());
    b->hint = last;
    return highest_id(last);
  }
  const int32_t block = id >> 8;
  id_block_map::iterator it = lookup_block(b, block);
  if (it == m.end()) {
    log_failed_step(failure);
    it = m.lower_bound(block);
    if (it == m.begin()) return -1;
    --it;
    b->hint = it;
    return highest_id(it);
  }
  const int32_t offset = id & 255;
  if (offset > 0) {
    int32_t p = highest_upto(it->second, offset - 1);
    if (p != no_bit) return (block << 8) + p;
  }
  if (it == m.begin()) return -1;
  --it;
  b->hint = it;
  return highest_id(it);
}

// Decimal digits of a non-negative id, written backwards from end.
inline char* put_decimal(char* end, uint32_t v) {
  do {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  return end;
}

}  // namespace

resultset::resultset() : body(new resultset_body) {}

resultset::resultset(const resultset& other) : body(other.body) { ++body->refs; }

resultset resultset::resultset_one(int32_t id) {
  resultset r;
  r.push_back(id);
  return r;
}

resultset& resultset::operator=(const resultset& other) {
  if (this == &other) return *this;
  ++other.body->refs;  // first, in case both handles share the body
  release(body);
  body = other.body;
  return *this;
}

resultset::~resultset() { release(body); }

void resultset::detach() {
  if (body->refs < 2) return;
  resultset_body* fresh = new resultset_body;
  fresh->count = body->count;
  fresh->blocks = body->blocks;
  fresh->hint = fresh->blocks.end();
  --body->refs;
  body = fresh;
}

bool resultset::contains(int32_t id) const {
  if (id < 0) return false;
  id_block_map::iterator it = lookup_block(body, id >> 8);
  if (it == body->blocks.end()) return false;
  const int32_t offset = id & 255;
  return (it->second.bits[offset >> 5] >> (offset & 31)) & 1u;
}

resultset::iterator resultset::find(int32_t id) {
  return iterator(contains(id) ? id : -1, this);
}

resultset::const_iterator resultset::cfind(int32_t id) const {
  return const_iterator(contains(id) ? id : -1, this);
}

int32_t resultset::first_id() const {
  if (body->blocks.empty()) return -1;
  return lowest_id(body->blocks.begin());
}

bool resultset::equals(const resultset& other) const {
  if (body == other.body) return true;
  if (body->count != other.body->count) return false;
  // Every block holds an id, so equal counts and equal blocks of one set,
  // in order, mean equal sets.
  id_block_map::const_iterator a = body->blocks.begin();
  id_block_map::const_iterator b = other.body->blocks.begin();
  const id_block_map::const_iterator b_end = other.body->blocks.end();
  for (; a != body->blocks.end(); ++a, ++b) {
    if (b == b_end || a->first != b->first) return false;
    if (std::memcmp(a->second.bits, b->second.bits, sizeof a->second.bits) != 0) return false;
  }
  return true;
}

str resultset::to_json() const {
  str out;
  uint64_t estimate = body->count * 11 + 2;
  if (estimate > (64u << 20)) estimate = 64u << 20;
  out.reserve(static_cast<int32_t>(estimate));
  char chunk[4096];
  char* p = chunk;
  *p++ = '[';
  bool first = true;
  for (const auto& [block, bits] : body->blocks) {
    for (int32_t w = 0; w < 8; ++w) {
      uint32_t word = bits.bits[w];
      while (word) {
        if (p > chunk + sizeof chunk - 16) {
          out.append_bytes(chunk, static_cast<int32_t>(p - chunk));
          p = chunk;
        }
        const uint32_t id = (static_cast<uint32_t>(block) << 8) + (w << 5) +
                            static_cast<uint32_t>(__builtin_ctz(word));
        word &= word - 1;
        if (!first) *p++ = ',';
        first = false;
        char digits[12];
        char* d = put_decimal(digits + sizeof digits, id);
        const size_t n = static_cast<size_t>(digits + sizeof digits - d);
        std::memcpy(p, d, n);
        p += n;
      }
    }
  }
  *p++ = ']';
  out.append_bytes(chunk, static_cast<int32_t>(p - chunk));
  return out;
}

void resultset::push_back(int32_t id) {
  if (id < 0) return;
  detach();
  id_block& b = block_for_insert(body, id >> 8)->second;
  const int32_t offset = id & 255;
  const uint32_t mask = 1u << (offset & 31);
  uint32_t& word = b.bits[offset >> 5];
  if (word & mask) return;
  word |= mask;
  ++body->count;
}

void resultset::remove(int32_t id) {
  if (id < 0) return;
  detach();
  id_block_map::iterator it = lookup_block(body, id >> 8);
  if (it == body->blocks.end()) return;
  const int32_t offset = id & 255;
  const uint32_t mask = 1u << (offset & 31);
  uint32_t& word = it->second.bits[offset >> 5];
  if (!(word & mask)) return;
  word &= ~mask;
  --body->count;
  if (word == 0 && block_is_clear(it->second)) erase_block(body, it);
}

void resultset::erase(const iterator& it) { remove(it.id); }

void resultset::clear() {
  if (body->count == 0) return;
  if (body->refs >= 2) {
    // A private copy would be emptied at once: start a new body instead.
    --body->refs;
    body = new resultset_body;
    return;
  }
  body->blocks.clear();
  body->hint = body->blocks.end();
  body->count = 0;
}

void resultset::append(const resultset& other) {
  if (other.body->count == 0 || other.body == body) return;
  detach();
  for (const auto& [block, bits] : other.body->blocks) {
    id_block_map::iterator it = block_for_insert(body, block);
    uint32_t added = 0;
    for (int w = 0; w < 8; ++w) {
      const uint32_t fresh = bits.bits[w] & ~it->second.bits[w];
      added += static_cast<uint32_t>(__builtin_popcount(fresh));
      it->second.bits[w] |= fresh;
    }
    body->count += added;
  }
}

void resultset::append_range(const_iterator first, const_iterator last) {
  // A walk that never meets last ends past the end rather than looping there.
  while (first != last && first.id >= 0) {
    push_back(*first);
    ++first;
  }
}

void resultset::remove_all(const resultset& other) {
  if (other.body->count == 0) return;
  if (other.body == body) {
    // Every id goes.
    if (body->refs >= 2) {
      --body->refs;
      body = new resultset_body;
    } else {
      clear();
    }
    return;
  }
  detach();
  id_block_map& m = body->blocks;
  for (const auto& [block, bits] : other.body->blocks) {
    id_block_map::iterator it = lookup_block(body, block);
    if (it == m.end()) continue;
    uint32_t removed = 0;
    uint32_t left = 0;
    for (int w = 0; w < 8; ++w) {
      const uint32_t gone = it->second.bits[w] & bits.bits[w];
      removed += static_cast<uint32_t>(__builtin_popcount(gone));
      it->second.bits[w] &= ~gone;
      left |= it->second.bits[w];
    }
    body->count -= removed;
    if (left == 0) erase_block(body, it);
  }
}

resultset resultset::concat(const resultset& a, const resultset& b) {
  const bool a_larger = a.body->count > b.body->count;
  resultset out(a_larger ? a : b);
  out.append(a_larger ? b : a);
  return out;
}

namespace {

// Calls visit(block, x, y) for every block number present in both sets,
// ascending: one lookup per block of the smaller set when it is much the
// smaller, else one merge walk over both.
template <class Visit>
void for_common_blocks(const resultset& a, const resultset& b, Visit&& visit) {
  const resultset& small = a.body->count > b.body->count ? b : a;
  const resultset& large = &small == &a ? b : a;
  const id_block_map& sm = small.body->blocks;
  const id_block_map& lm = large.body->blocks;
  if (sm.empty() || lm.empty()) return;
  if (sm.size() * 8 < lm.size()) {
    for (const auto& [block, bits] : sm) {
      id_block_map::const_iterator it = lm.find(block);
      if (it != lm.end()) visit(block, bits, it->second);
    }
    return;
  }
  id_block_map::const_iterator x = sm.begin();
  id_block_map::const_iterator y = lm.begin();
  while (x != sm.end() && y != lm.end()) {
    if (x->first < y->first) {
      ++x;
    } else if (y->first < x->first) {
      ++y;
    } else {
      visit(x->first, x->second, y->second);
      ++x;
      ++y;
    }
  }
}

}  // namespace

resultset resultset::intersect(const resultset& a, const resultset& b) {
  if (a.body == b.body) return a;
  resultset out;
  resultset_body* o = out.body;
  for_common_blocks(a, b, [o](int32_t block, const id_block& x, const id_block& y) {
    id_block r;
    uint32_t n = 0;
    for (int w = 0; w < 8; ++w) {
      r.bits[w] = x.bits[w] & y.bits[w];
      n += static_cast<uint32_t>(__builtin_popcount(r.bits[w]));
    }
    if (n == 0) return;
    o->blocks.emplace_hint(o->blocks.end(), block, r);
    o->count += n;
  });
  return out;
}

uint64_t resultset::intersect_count(const resultset& a, const resultset& b) {
  if (a.body == b.body) return a.body->count;
  uint64_t n = 0;
  for_common_blocks(a, b, [&n](int32_t, const id_block& x, const id_block& y) {
    for (int w = 0; w < 8; ++w) n += static_cast<uint64_t>(__builtin_popcount(x.bits[w] & y.bits[w]));
  });
  return n;
}

resultset::iterator resultset::begin() { return iterator(first_id(), this); }
resultset::iterator resultset::end() { return iterator(-1, this); }
resultset::const_iterator resultset::begin() const { return const_iterator(first_id(), this); }
resultset::const_iterator resultset::end() const { return const_iterator(-1, this); }
resultset::const_iterator resultset::cbegin() const { return const_iterator(first_id(), this); }
resultset::const_iterator resultset::cend() const { return const_iterator(-1, this); }

resultset::reverse_iterator resultset::rbegin() {
  return reverse_iterator(body->blocks.empty() ? -1 : highest_id(std::prev(body->blocks.end())),
                          this);
}
resultset::reverse_iterator resultset::rend() { return reverse_iterator(-1, this); }

resultset::const_reverse_iterator resultset::crbegin() const {
  return const_reverse_iterator(
      body->blocks.empty() ? -1 : highest_id(std::prev(body->blocks.end())), this);
}
resultset::const_reverse_iterator resultset::crend() const {
  return const_reverse_iterator(-1, this);
}

void resultset::iterator_next(iterator& it) { it.id = step_forward(it.set, it.id, "resultset #1"); }
void resultset::iterator_prev(iterator& it) { it.id = step_back(it.set, it.id, "resultset #3"); }

void resultset::const_iterator_next(const_iterator& it) {
  it.id = step_forward(it.set, it.id, "resultset #2");
}
void resultset::const_iterator_prev(const_iterator& it) {
  it.id = step_back(it.set, it.id, "resultset #4");
}

void resultset::reverse_iterator_next(reverse_iterator& it) {
  it.id = step_back(it.set, it.id, "resultset #3");
}

void resultset::const_reverse_iterator_next(const_reverse_iterator& it) {
  it.id = step_back(it.set, it.id, "resultset #4");
}

resultset::const_iterator resultset::to_const_iterator(const iterator& it) {
  return const_iterator(it.id, it.set);
}
