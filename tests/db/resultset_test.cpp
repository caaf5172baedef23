// Result sets: the set operations checked against std::set, copy-on-write
// sharing between handles, and the iterators' walks.

#include "db/resultset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

namespace {

resultset make(std::initializer_list<int32_t> ids) {
  resultset r;
  for (int32_t id : ids) r.push_back(id);
  return r;
}

std::vector<int32_t> forward(const resultset& r) {
  std::vector<int32_t> out;
  for (resultset::const_iterator it = r.cbegin(); it != r.cend(); ++it) out.push_back(*it);
  return out;
}

std::vector<int32_t> backward(const resultset& r) {
  std::vector<int32_t> out;
  for (resultset::const_reverse_iterator it = r.crbegin(); it != r.crend(); ++it)
    out.push_back(*it);
  return out;
}

std::vector<int32_t> forward_mutable(resultset& r) {
  std::vector<int32_t> out;
  for (resultset::iterator it = r.begin(); it != r.end(); ++it) out.push_back(*it);
  return out;
}

std::vector<int32_t> backward_mutable(resultset& r) {
  std::vector<int32_t> out;
  for (resultset::reverse_iterator it = r.rbegin(); it != r.rend(); ++it) out.push_back(*it);
  return out;
}

std::string json_of(const std::set<int32_t>& model) {
  std::string s = "[";
  for (int32_t id : model) {
    if (s.size() > 1) s += ",";
    s += std::to_string(id);
  }
  return s + "]";
}

// Everything a set must show that holds exactly the model's ids, including
// the body's own bookkeeping (count equals the bits, no empty block).
void expect_same(const resultset& r, const std::set<int32_t>& model) {
  std::vector<int32_t> want(model.begin(), model.end());
  ASSERT_EQ(r.size(), model.size());
  EXPECT_EQ(r.empty(), model.empty());
  EXPECT_EQ(forward(r), want);
  std::vector<int32_t> rev(want.rbegin(), want.rend());
  EXPECT_EQ(backward(r), rev);
  EXPECT_EQ(r.first_id(), model.empty() ? -1 : *model.begin());
  EXPECT_EQ(to_std(r.to_json()), json_of(model));
  uint64_t bits = 0;
  for (const auto& [block, b] : r.body->blocks) {
    uint32_t n = 0;
    for (uint32_t w : b.bits) n += static_cast<uint32_t>(__builtin_popcount(w));
    EXPECT_NE(n, 0u) << "empty block " << block;
    bits += n;
  }
  EXPECT_EQ(bits, r.size());
  EXPECT_GE(r.body->refs, 1);
}

resultset from_model(const std::set<int32_t>& model) {
  resultset r;
  // Descending on purpose: the set's order must not depend on the adding order.
  for (auto it = model.rbegin(); it != model.rend(); ++it) r.push_back(*it);
  return r;
}

std::set<int32_t> random_model(std::mt19937& rng, int32_t range, int n) {
  std::set<int32_t> m;
  std::uniform_int_distribution<int32_t> id(0, range - 1);
  for (int i = 0; i < n; ++i) m.insert(id(rng));
  return m;
}

}  // namespace

TEST(ResultsetTest, EdgeCasesOfTheModel) {
  resultset r = make({300, 5, 256, 5});
  EXPECT_EQ(r.size(), 3u);
  EXPECT_EQ(forward(r), (std::vector<int32_t>{5, 256, 300}));
  EXPECT_EQ(backward(r), (std::vector<int32_t>{300, 256, 5}));

  resultset e;
  EXPECT_TRUE(e.begin() == e.end());
  EXPECT_TRUE(e.rbegin() == e.rend());
  EXPECT_EQ(e.first_id(), -1);
  EXPECT_EQ(to_std(e.to_json()), "[]");
  EXPECT_EQ(to_std(make({12, 3}).to_json()), "[3,12]");
  EXPECT_EQ(to_std(make({0, 2147483647}).to_json()), "[0,2147483647]");

  resultset one = resultset::resultset_one(77);
  EXPECT_EQ(forward(one), (std::vector<int32_t>{77}));
  EXPECT_TRUE(one.contains(77));
  EXPECT_FALSE(one.contains(76));
  EXPECT_FALSE(one.contains(-1));
  EXPECT_TRUE(one.find(76) == one.end());
  EXPECT_EQ(*one.find(77), 77);
  EXPECT_EQ(*one.cfind(77), 77);

  // Negative values are not ids: ignored.
  resultset neg = resultset::resultset_one(-3);
  neg.push_back(-1);
  neg.remove(-1);
  EXPECT_TRUE(neg.empty());

  // Removing the only id of a block drops the block.
  resultset a = make({1, 600});
  a.remove(600);
  EXPECT_EQ(a.body->blocks.size(), 1u);
  EXPECT_TRUE(a.equals(make({1})));
  EXPECT_FALSE(a.equals(make({2})));
  EXPECT_FALSE(a.equals(make({1, 2})));
  EXPECT_FALSE(make({1}).equals(make({1 + 256})));

  resultset_triple t;
  EXPECT_TRUE(t.empty());
  t.push.push_back(4);
  EXPECT_FALSE(t.empty());
}

// A set of few blocks against one of many takes the path that looks each
// block up; both paths must give the same common ids and count.
TEST(ResultsetTest, FewBlocksAgainstManyIntersect) {
  resultset many, few;
  std::set<int32_t> common;
  for (int32_t id = 0; id < 8192; id += 3) many.push_back(id);
  for (int32_t id : {6, 2561, 2562, 8190, 100000}) {
    few.push_back(id);
    if (id < 8192 && id % 3 == 0) common.insert(id);
  }
  expect_same(resultset::intersect(few, many), common);
  expect_same(resultset::intersect(many, few), common);
  EXPECT_EQ(resultset::intersect_count(few, many), common.size());
  EXPECT_EQ(resultset::intersect_count(many, few), common.size());
  EXPECT_EQ(resultset::intersect_count(few, resultset()), 0u);
}

TEST(ResultsetTest, CombiningSets) {
  struct combine_case {
    const char* name;
    std::vector<int32_t> a, b, both, either, a_minus_b;
  };
  const combine_case cases[] = {
      {"overlap", {1, 3}, {2, 3}, {3}, {1, 2, 3}, {1}},
      {"blocks", {1, 2, 256, 300}, {2, 300, 512}, {2, 300}, {1, 2, 256, 300, 512}, {1, 256}},
      {"empty b", {4, 9}, {}, {}, {4, 9}, {4, 9}},
      {"empty a", {}, {4, 9}, {}, {4, 9}, {}},
      {"disjoint blocks", {0, 255}, {256, 511}, {}, {0, 255, 256, 511}, {0, 255}},
      {"same bits, other blocks", {1, 5}, {257, 261}, {}, {1, 5, 257, 261}, {1, 5}},
      {"equal", {7, 70000}, {7, 70000}, {7, 70000}, {7, 70000}, {}},
  };
  for (const combine_case& c : cases) {
    SCOPED_TRACE(c.name);
    resultset a, b;
    for (int32_t id : c.a) a.push_back(id);
    for (int32_t id : c.b) b.push_back(id);
    const std::string a_json = to_std(a.to_json()), b_json = to_std(b.to_json());

    resultset i = resultset::intersect(a, b);
    expect_same(i, std::set<int32_t>(c.both.begin(), c.both.end()));
    EXPECT_EQ(resultset::intersect_count(a, b), c.both.size());
    EXPECT_EQ(resultset::intersect_count(b, a), c.both.size());
    EXPECT_EQ(resultset::intersect_count(a, a), c.a.size());
    expect_same(resultset::intersect(b, a), std::set<int32_t>(c.both.begin(), c.both.end()));
    resultset u = resultset::concat(a, b);
    expect_same(u, std::set<int32_t>(c.either.begin(), c.either.end()));
    expect_same(resultset::concat(b, a), std::set<int32_t>(c.either.begin(), c.either.end()));

    resultset d = a;
    d.remove_all(b);
    expect_same(d, std::set<int32_t>(c.a_minus_b.begin(), c.a_minus_b.end()));
    resultset ap = a;
    ap.append(b);
    expect_same(ap, std::set<int32_t>(c.either.begin(), c.either.end()));
    resultset ar = a;
    ar.append_range(b.cbegin(), b.cend());
    expect_same(ar, std::set<int32_t>(c.either.begin(), c.either.end()));

    // The inputs are left as they were.
    EXPECT_EQ(to_std(a.to_json()), a_json);
    EXPECT_EQ(to_std(b.to_json()), b_json);
  }
}

// Random sequences of changes, each applied to a result set and a std::set,
// over id ranges from a few blocks to sparse ids across the whole range.
TEST(ResultsetTest, RandomOperationsMatchStdSet) {
  struct range_case {
    int32_t range;
    int steps;
  };
  const range_case ranges[] = {{300, 3000}, {2048, 4000}, {100000, 4000}, {2147483647, 2000}};
  for (const range_case& rc : ranges) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(testing::Message() << "range " << rc.range << " seed " << seed);
      std::mt19937 rng(seed * 7919 + static_cast<uint32_t>(rc.range));
      std::uniform_int_distribution<int32_t> id_of(0, rc.range - 1);
      std::set<int32_t> model;
      resultset r;
      resultset shared;  // shares r's body now and then
      std::set<int32_t> shared_model;
      for (int step = 0; step < rc.steps; ++step) {
        // Ids near ones already present exercise block edges.
        int32_t id = id_of(rng);
        if (!model.empty() && rng() % 2) {
          auto it = model.lower_bound(id);
          if (it == model.end()) --it;
          int64_t near = int64_t{*it} + static_cast<int32_t>(rng() % 5) - 2;
          if (near >= 0 && near < rc.range) id = static_cast<int32_t>(near);
        }
        switch (rng() % 12) {
          case 0: case 1: case 2: case 3:
            r.push_back(id);
            model.insert(id);
            break;
          case 4: case 5:
            r.remove(id);
            model.erase(id);
            break;
          case 6: {
            resultset::iterator it = r.find(id);
            if (it != r.end()) {
              r.erase(it);
              EXPECT_EQ(*it, id);
            }
            model.erase(id);
            break;
          }
          case 7:
            ASSERT_EQ(r.contains(id), model.count(id) == 1) << id;
            break;
          case 8:
            shared = r;
            shared_model = model;
            break;
          case 9: {
            std::set<int32_t> other = random_model(rng, rc.range, static_cast<int>(rng() % 40));
            for (int32_t x : model)
              if (rng() % 3 == 0) other.insert(x);
            resultset o = from_model(other);
            switch (rng() % 4) {
              case 0:
                r.append(o);
                model.insert(other.begin(), other.end());
                break;
              case 1:
                r.remove_all(o);
                for (int32_t x : other) model.erase(x);
                break;
              case 2: {
                const uint64_t counted = resultset::intersect_count(r, o);
                ASSERT_EQ(resultset::intersect_count(o, r), counted);
                r = resultset::intersect(r, o);
                std::set<int32_t> both;
                for (int32_t x : model)
                  if (other.count(x)) both.insert(x);
                model = both;
                ASSERT_EQ(counted, model.size());
                break;
              }
              default:
                r = resultset::concat(o, r);
                model.insert(other.begin(), other.end());
                break;
            }
            break;
          }
          case 10:
            if (rng() % 20 == 0) {
              r.clear();
              model.clear();
            }
            break;
          default:
            ASSERT_TRUE(r.equals(from_model(model)));
            break;
        }
        if (step % 97 == 0) {
          expect_same(r, model);
          expect_same(shared, shared_model);
        }
      }
      expect_same(r, model);
      expect_same(shared, shared_model);
    }
  }
}

TEST(ResultsetTest, CopyOnWriteKeepsHandlesApart) {
  struct change_case {
    const char* name;
    void (*change)(resultset&);
  };
  const change_case changes[] = {
      {"push_back", [](resultset& r) { r.push_back(1000); }},
      {"push_back present", [](resultset& r) { r.push_back(5); }},
      {"remove", [](resultset& r) { r.remove(5); }},
      {"remove last of block", [](resultset& r) { r.remove(700); }},
      {"erase", [](resultset& r) { r.erase(r.find(300)); }},
      {"clear", [](resultset& r) { r.clear(); }},
      {"append", [](resultset& r) { r.append(make({1, 2, 3})); }},
      {"remove_all", [](resultset& r) { r.remove_all(make({5, 256})); }},
      {"assign", [](resultset& r) { r = make({9}); }},
  };
  for (const change_case& c : changes) {
    SCOPED_TRACE(c.name);
    // The copy changed: the original keeps its ids.
    resultset original = make({5, 256, 300, 700});
    resultset copy(original);
    EXPECT_EQ(original.body, copy.body);
    EXPECT_EQ(original.body->refs, 2);
    c.change(copy);
    EXPECT_EQ(to_std(original.to_json()), "[5,256,300,700]");
    EXPECT_EQ(original.body->refs, 1);

    // The original changed: the copy keeps its ids.
    resultset original2 = make({5, 256, 300, 700});
    resultset copy2;
    copy2 = original2;
    c.change(original2);
    EXPECT_EQ(to_std(copy2.to_json()), "[5,256,300,700]");
    EXPECT_EQ(to_std(original2.to_json()), to_std(copy.to_json()));
  }

  // Removing a set from itself through a second handle on its body.
  resultset a = make({1, 2, 300});
  resultset b = a;
  a.remove_all(b);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(to_std(b.to_json()), "[1,2,300]");
  resultset c = make({1, 2, 300});
  c.remove_all(c);
  EXPECT_TRUE(c.empty());
  c.append(c);
  EXPECT_TRUE(c.empty());

  // Self-assignment and assignment between sharers keep the count right.
  resultset s = make({4});
  resultset& self = s;
  s = self;
  EXPECT_EQ(s.body->refs, 1);
  resultset t = s;
  t = s;
  EXPECT_EQ(s.body->refs, 2);
  {
    resultset u = t;
    EXPECT_EQ(s.body->refs, 3);
  }
  EXPECT_EQ(s.body->refs, 2);

  // concat with an empty set shares the other set's body; with ids it has its own.
  resultset big = make({1, 2, 3});
  resultset none;
  resultset shared = resultset::concat(big, none);
  EXPECT_EQ(shared.body, big.body);
  resultset own = resultset::concat(big, make({9}));
  EXPECT_NE(own.body, big.body);
  shared.push_back(50);
  EXPECT_EQ(to_std(big.to_json()), "[1,2,3]");

  // An intersection is never tied to its inputs.
  resultset i = resultset::intersect(big, big);
  i.remove(1);
  EXPECT_EQ(to_std(i.to_json()), "[2,3]");
  EXPECT_EQ(to_std(big.to_json()), "[1,2,3]");
}

TEST(ResultsetTest, IteratorSteps) {
  resultset r = make({4, 9});
  resultset::iterator e = r.end();
  --e;
  EXPECT_EQ(*e, 9);
  resultset::iterator it = r.begin();
  EXPECT_EQ(*it, 4);
  --it;
  EXPECT_TRUE(it == r.end());
  EXPECT_EQ(*it, -1);
  ++it;  // stays past the end
  EXPECT_TRUE(it == r.end());

  resultset::reverse_iterator rv = r.rend();
  ++rv;
  EXPECT_EQ(*rv, 9);
  rv++;
  EXPECT_EQ(*rv, 4);
  ++rv;
  EXPECT_TRUE(rv == r.rend());

  resultset::const_reverse_iterator crv = r.crend();
  ++crv;
  EXPECT_EQ(*crv, 9);

  resultset::const_iterator ce = r.cend();
  ce--;
  EXPECT_EQ(*ce, 9);

  // Across a block boundary both ways.
  resultset edge = make({255, 256});
  resultset::iterator x = edge.find(255);
  ++x;
  EXPECT_EQ(*x, 256);
  --x;
  EXPECT_EQ(*x, 255);

  // Postfix forms move in place and yield the moved iterator.
  resultset::iterator p = r.begin();
  EXPECT_EQ(*(p++), 9);
  EXPECT_EQ(*p, 9);
  EXPECT_EQ(*(p--), 4);

  // Equality: past-the-end matches across sets; handles sharing a body differ.
  resultset other = make({1});
  EXPECT_TRUE(r.end() == other.end());
  EXPECT_TRUE(resultset::iterator() == r.end());
  EXPECT_TRUE(r.cend() == other.cend());
  EXPECT_TRUE(r.rend() == other.rend());
  EXPECT_TRUE(r.crend() == other.crend());
  resultset sharer = r;
  EXPECT_FALSE(r.find(4) == sharer.find(4));
  EXPECT_TRUE(r.find(4) != sharer.find(4));
  EXPECT_TRUE(r.find(4) == r.begin());
  EXPECT_FALSE(r.cfind(4) == sharer.cfind(4));
  EXPECT_FALSE(r.begin() == r.end());

  resultset::const_iterator c = resultset::to_const_iterator(r.find(9));
  EXPECT_EQ(*c, 9);
  EXPECT_EQ(c.set, &r);

  // Default iterators stand past the end of nothing.
  resultset::const_reverse_iterator d;
  EXPECT_EQ(d.id, -1);
  EXPECT_EQ(d.set, nullptr);
  ++d;
  EXPECT_EQ(d.id, -1);
  resultset::iterator di;
  ++di;
  --di;
  di++;
  EXPECT_EQ(di.id, -1);

  // A walk over every kind agrees on a larger set.
  resultset big;
  std::set<int32_t> model;
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    int32_t id = static_cast<int32_t>(rng() % 50000);
    big.push_back(id);
    model.insert(id);
  }
  std::vector<int32_t> want(model.begin(), model.end());
  EXPECT_EQ(forward_mutable(big), want);
  EXPECT_EQ(forward(big), want);
  std::vector<int32_t> from_range_for;
  for (int32_t id : big) from_range_for.push_back(id);
  EXPECT_EQ(from_range_for, want);
  std::vector<int32_t> rev(want.rbegin(), want.rend());
  EXPECT_EQ(backward_mutable(big), rev);
  std::vector<int32_t> back_steps;
  for (resultset::iterator it2 = --big.end(); it2 != big.end(); --it2) back_steps.push_back(*it2);
  EXPECT_EQ(back_steps, rev);
}

TEST(ResultsetTest, ChangesDuringAWalk) {
  // Erasing the current id while its block keeps others: the walk goes on.
  resultset r = make({1, 2, 3, 300, 301});
  std::vector<int32_t> seen;
  for (resultset::iterator it = r.begin(); it != r.end(); ++it) {
    seen.push_back(*it);
    if (*it == 2 || *it == 300) {
      r.erase(it);
      EXPECT_EQ(*it, *it == 2 ? 2 : 300);
    }
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 300, 301}));
  EXPECT_EQ(to_std(r.to_json()), "[1,3,301]");

  // Ids added ahead of the iterator are met; ids added behind it are not.
  resultset g = make({10, 20});
  seen.clear();
  for (resultset::iterator it = g.begin(); it != g.end(); ++it) {
    seen.push_back(*it);
    if (*it == 10) {
      g.push_back(15);
      g.push_back(5);
      g.push_back(1000);
    }
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{10, 15, 20, 1000}));

  // A walk of a handle that shares its body sees the handle's own changes
  // only, and the sharer is untouched.
  resultset base = make({1, 2, 3});
  resultset walker = base;
  seen.clear();
  for (resultset::iterator it = walker.begin(); it != walker.end(); ++it) {
    seen.push_back(*it);
    if (*it == 1) walker.remove(2);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(to_std(base.to_json()), "[1,2,3]");

  // Erasing the last id of a block is logged as a failed step; the walk still
  // ends, having visited everything else.
  log_capture log(2);
  resultset f = make({1, 300, 301, 600});
  seen.clear();
  for (resultset::iterator it = f.begin(); it != f.end(); ++it) {
    seen.push_back(*it);
    if (*it == 1) f.erase(it);
  }
  EXPECT_TRUE(log.has("resultset #1", 2));
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 300, 301, 600}));

  // Failed steps name the iterator kind and direction.
  struct failure_case {
    const char* line;
    int32_t (*step)(resultset&);
  };
  const failure_case failures[] = {
      {"resultset #1", [](resultset& s) { resultset::iterator i = s.find(300); s.clear(); return *++i; }},
      {"resultset #2", [](resultset& s) { resultset::const_iterator i = s.cfind(300); s.clear(); return *++i; }},
      {"resultset #3", [](resultset& s) { resultset::iterator i = s.find(300); s.clear(); return *--i; }},
      {"resultset #4", [](resultset& s) { resultset::const_iterator i = s.cfind(300); s.clear(); return *--i; }},
      {"resultset #3", [](resultset& s) { resultset::reverse_iterator i = s.rbegin(); s.clear(); return *++i; }},
      {"resultset #4", [](resultset& s) { resultset::const_reverse_iterator i = s.crbegin(); s.clear(); return *++i; }},
  };
  for (const failure_case& fc : failures) {
    SCOPED_TRACE(fc.line);
    log.reset();
    resultset s = make({300});
    EXPECT_EQ(fc.step(s), -1);
    EXPECT_TRUE(log.has(fc.line, 2));
  }

  // A failed step moves on to the neighbouring block.
  resultset n = make({10, 300, 600});
  resultset::iterator up = n.find(300);
  n.remove(300);
  ++up;
  EXPECT_EQ(*up, 600);
  resultset::iterator down = n.find(600);
  n.remove(600);
  --down;
  EXPECT_EQ(*down, 10);

  // append_range stops at last, and at the end when last is never met.
  resultset src = make({1, 2, 3, 4});
  resultset dst;
  dst.append_range(src.cfind(2), src.cfind(4));
  EXPECT_EQ(to_std(dst.to_json()), "[2,3]");
  resultset dst2;
  dst2.append_range(src.cfind(3), src.cfind(1));
  EXPECT_EQ(to_std(dst2.to_json()), "[3,4]");
}
