// Result sets driven by a byte string read as a sequence of operations on two
// handles that share bodies now and then, each mirrored on a std::set; any
// difference in ids, order, size or sharing stops the run.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "db/resultset.h"

namespace {

void check(const resultset& r, const std::set<int32_t>& model) {
  if (r.size() != model.size()) abort();
  auto m = model.begin();
  for (resultset::const_iterator it = r.cbegin(); it != r.cend(); ++it, ++m)
    if (m == model.end() || *it != *m) abort();
  if (m != model.end()) abort();
  auto back = model.rbegin();
  for (resultset::const_reverse_iterator it = r.crbegin(); it != r.crend(); ++it, ++back)
    if (back == model.rend() || *it != *back) abort();
  if (r.first_id() != (model.empty() ? -1 : *model.begin())) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  resultset sets[2];
  std::set<int32_t> models[2];
  size_t i = 0;
  while (i + 4 <= size) {
    const uint8_t op = data[i];
    const int which = op >> 7;
    // Ids from three bytes, spread so that blocks and pages both vary.
    const int32_t id = static_cast<int32_t>((uint32_t{data[i + 1]} << 12) |
                                            (uint32_t{data[i + 2]} << 4) | (data[i + 3] & 15));
    i += 4;
    resultset& r = sets[which];
    std::set<int32_t>& m = models[which];
    resultset& o = sets[1 - which];
    std::set<int32_t>& om = models[1 - which];
    switch (op & 15) {
      case 0: case 1: case 2:
        r.push_back(id);
        m.insert(id);
        break;
      case 3: case 4:
        r.remove(id);
        m.erase(id);
        break;
      case 5:
        if (r.contains(id) != (m.count(id) == 1)) abort();
        break;
      case 6:
        r = o;
        m = om;
        break;
      case 7:
        r.append(o);
        m.insert(om.begin(), om.end());
        break;
      case 8:
        r.remove_all(o);
        for (int32_t x : om) m.erase(x);
        break;
      case 9: {
        r = resultset::intersect(r, o);
        std::set<int32_t> both;
        for (int32_t x : m)
          if (om.count(x)) both.insert(x);
        m = both;
        break;
      }
      case 10:
        r = resultset::concat(r, o);
        m.insert(om.begin(), om.end());
        break;
      case 11:
        if (r.equals(o) != (m == om)) abort();
        break;
      case 12: {
        // Erase every id from id upwards during one walk.
        const bool present = m.count(id) == 1;
        for (resultset::iterator it = r.find(id); it != r.end(); ++it) r.erase(it);
        if (present) m.erase(m.lower_bound(id), m.end());
        break;
      }
      case 13:
        r.clear();
        m.clear();
        break;
      default:
        check(r, m);
        break;
    }
  }
  check(sets[0], models[0]);
  check(sets[1], models[1]);
  return 0;
}
