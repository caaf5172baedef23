// resultset: a set of row ids, the answer of every table query.
//
// A resultset is a one-pointer handle to a shared, reference-counted body.
// Copying, assigning or returning a handle shares the body; the first change
// made through a handle whose body is shared moves that handle to a private
// copy (copy-on-write), so a change through one handle never shows in another.
// Ids are kept as 256-bit blocks in a map ordered by block number: each id is
// held once and every walk yields the ids ascending (descending with the
// reverse iterators), whatever the order in which they were added. Ids are 0
// to 2147483647; a negative id is never in a set and marks the past-the-end
// position of an iterator.
//
// Iterators hold no reference: they point at a handle (not its body), look the
// handle's current body up at every step, and so see changes made through that
// handle during a walk. The handle must outlive its iterators and stay in place.
//
// Ownership and threads: handles are plain values. Reference counts are plain
// integers, so a body with all its handles and iterators is used by one thread
// at a time; the control side uses them while holding ctrl_run_mutex.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

// 256 ids: id block * 256 + offset is present when bit offset % 32 of word
// offset / 32 is set.
struct id_block {
  uint32_t bits[8];
};

using id_block_map = std::map<int32_t, id_block>;

struct resultset_body {
  resultset_body() = default;
  resultset_body(const resultset_body&) = delete;  // a copy must not take over the hint
  resultset_body& operator=(const resultset_body&) = delete;

  int32_t refs = 1;     // handles sharing this body
  uint64_t count = 0;   // ids in the set
  id_block_map blocks;  // only blocks with at least one set bit
  // The block found by the last lookup, so that walks and runs of nearby
  // lookups skip the tree search; blocks.end() when there is none.
  id_block_map::iterator hint = blocks.end();
};

class resultset {
 public:
  class iterator;
  class const_iterator;
  class reverse_iterator;
  class const_reverse_iterator;

  resultset();
  static resultset resultset_one(int32_t id);
  resultset(const resultset& other);  // shares other's body
  resultset& operator=(const resultset& other);
  ~resultset();

  uint64_t size() const { return body->count; }
  bool empty() const { return body->count == 0; }
  bool contains(int32_t id) const;
  iterator find(int32_t id);
  const_iterator cfind(int32_t id) const;
  int32_t first_id() const;  // -1 for an empty set
  bool equals(const resultset& other) const;
  str to_json() const;  // "[3,12]"; "[]" when empty

  void push_back(int32_t id);
  void remove(int32_t id);
  void erase(const iterator& it);  // the iterator keeps standing at its id
  void clear();
  void append(const resultset& other);
  void append_range(const_iterator first, const_iterator last);
  void remove_all(const resultset& other);

  static resultset concat(const resultset& a, const resultset& b);
  static resultset intersect(const resultset& a, const resultset& b);
  // The size of intersect(a, b), without building it.
  static uint64_t intersect_count(const resultset& a, const resultset& b);

  // Gives this handle a private body when its body is shared.
  void detach();

  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;
  const_iterator cbegin() const;
  const_iterator cend() const;
  reverse_iterator rbegin();
  reverse_iterator rend();
  const_reverse_iterator crbegin() const;
  const_reverse_iterator crend() const;

  // The steps and tests behind the iterators' operators. Two positions are
  // equal when both are past the end (whatever they walk), or when they walk
  // the same handle object at the same id.
  static bool same_position(int32_t id_a, const resultset* set_a, int32_t id_b,
                            const resultset* set_b) {
    return (id_a < 0 && id_b < 0) || (set_a == set_b && id_a == id_b);
  }
  static void iterator_next(iterator& it);
  static void iterator_prev(iterator& it);
  static int32_t iterator_get(const iterator& it) { return it.id; }
  static bool iterator_equal(const iterator& a, const iterator& b) {
    return same_position(a.id, a.set, b.id, b.set);
  }
  static bool iterator_not_equal(const iterator& a, const iterator& b) {
    return !iterator_equal(a, b);
  }
  static void const_iterator_next(const_iterator& it);
  static void const_iterator_prev(const_iterator& it);
  static int32_t const_iterator_get(const const_iterator& it) { return it.id; }
  static bool const_iterator_equal(const const_iterator& a, const const_iterator& b) {
    return same_position(a.id, a.set, b.id, b.set);
  }
  static bool const_iterator_not_equal(const const_iterator& a, const const_iterator& b) {
    return !const_iterator_equal(a, b);
  }
  static void reverse_iterator_next(reverse_iterator& it);
  static int32_t reverse_iterator_get(const reverse_iterator& it) { return it.id; }
  static bool reverse_iterator_equal(const reverse_iterator& a, const reverse_iterator& b) {
    return same_position(a.id, a.set, b.id, b.set);
  }
  static bool reverse_iterator_ne(const reverse_iterator& a, const reverse_iterator& b) {
    return !reverse_iterator_equal(a, b);
  }
  static void const_reverse_iterator_next(const_reverse_iterator& it);
  static int32_t const_reverse_iterator_get(const const_reverse_iterator& it) { return it.id; }
  static bool const_reverse_iterator_equal(const const_reverse_iterator& a,
                                           const const_reverse_iterator& b) {
    return same_position(a.id, a.set, b.id, b.set);
  }
  static const_iterator to_const_iterator(const iterator& it);

  // The common step of a forward walk, inline: the next id within the same
  // 32-bit word of the block the body looked up last. False leaves the step
  // to the full path.
  static bool step_in_word(const resultset* set, int32_t& id) {
    if (id < 0) return false;
    resultset_body* b = set->body;
    const id_block_map::iterator h = b->hint;
    if ((id & 255) == 255 || h == b->blocks.end() || h->first != (id >> 8)) return false;
    const int32_t p = (id & 255) + 1;
    const uint32_t word = h->second.bits[p >> 5] & (~0u << (p & 31));
    if (!word) return false;
    id = (id & ~255) + (p & ~31) + __builtin_ctz(word);
    return true;
  }

  // Prefix and postfix ++/-- both move in place and yield the moved iterator.
  class iterator {
   public:
    int32_t id = -1;          // negative: past the end
    resultset* set = nullptr;  // the handle walked
    iterator() = default;
    iterator(int32_t id, resultset* set) : id(id), set(set) {}
    int32_t operator*() const { return id; }
    iterator& operator++() {
      if (!step_in_word(set, id)) iterator_next(*this);
      return *this;
    }
    iterator& operator++(int) {
      if (!step_in_word(set, id)) iterator_next(*this);
      return *this;
    }
    iterator& operator--() { iterator_prev(*this); return *this; }
    iterator& operator--(int) { iterator_prev(*this); return *this; }
    bool operator==(const iterator& o) const { return iterator_equal(*this, o); }
    bool operator!=(const iterator& o) const { return iterator_not_equal(*this, o); }
  };

  class const_iterator {
   public:
    int32_t id = -1;
    const resultset* set = nullptr;
    const_iterator() = default;
    const_iterator(int32_t id, const resultset* set) : id(id), set(set) {}
    int32_t operator*() const { return id; }
    const_iterator& operator++() {
      if (!step_in_word(set, id)) const_iterator_next(*this);
      return *this;
    }
    const_iterator& operator++(int) {
      if (!step_in_word(set, id)) const_iterator_next(*this);
      return *this;
    }
    const_iterator& operator--() { const_iterator_prev(*this); return *this; }
    const_iterator& operator--(int) { const_iterator_prev(*this); return *this; }
    bool operator==(const const_iterator& o) const { return const_iterator_equal(*this, o); }
    bool operator!=(const const_iterator& o) const { return const_iterator_not_equal(*this, o); }
  };

  class reverse_iterator {
   public:
    int32_t id = -1;
    resultset* set = nullptr;
    reverse_iterator() = default;
    reverse_iterator(int32_t id, resultset* set) : id(id), set(set) {}
    int32_t operator*() const { return id; }
    reverse_iterator& operator++() { reverse_iterator_next(*this); return *this; }
    reverse_iterator& operator++(int) { reverse_iterator_next(*this); return *this; }
    bool operator==(const reverse_iterator& o) const { return reverse_iterator_equal(*this, o); }
    bool operator!=(const reverse_iterator& o) const { return reverse_iterator_ne(*this, o); }
  };

  class const_reverse_iterator {
   public:
    int32_t id = -1;
    const resultset* set = nullptr;
    const_reverse_iterator() = default;
    const_reverse_iterator(int32_t id, const resultset* set) : id(id), set(set) {}
    int32_t operator*() const { return id; }
    const_reverse_iterator& operator++() { const_reverse_iterator_next(*this); return *this; }
    const_reverse_iterator& operator++(int) { const_reverse_iterator_next(*this); return *this; }
    bool operator==(const const_reverse_iterator& o) const {
      return const_reverse_iterator_equal(*this, o);
    }
    bool operator!=(const const_reverse_iterator& o) const {
      return !const_reverse_iterator_equal(*this, o);
    }
  };

  resultset_body* body;  // never null while the handle lives
};

// The three sets through which an account can be rung: its registrations,
// itself when it takes calls through Teams, and its push registrations.
struct resultset_triple {
  resultset registrations;
  resultset teams;
  resultset push;
  bool empty() const { return registrations.empty() && teams.empty() && push.empty(); }
};
