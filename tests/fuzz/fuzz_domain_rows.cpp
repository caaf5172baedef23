// Feeds arbitrary bytes to the readers of domain backup documents as the
// content of a row element. Nothing may crash or hang; every column read has
// a name; collecting some children into lists takes exactly those names out
// of the row and changes nothing else; a file reference that names no
// non-empty archive entry restores nothing.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "db/data/domain_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const str text(data, static_cast<int32_t>(size));

  std::map<str, str> plain;
  read_row_element(text, plain);
  for (const auto& cell : plain)
    if (cell.first.empty()) abort();

  const str member("member"), permission("permission"), access("access");
  std::vector<str> members, permissions, accesses;
  std::map<str, str> rest;
  read_row_element_lists(text, rest, member, members, permission, permissions, access, accesses);
  std::map<str, str> expected = plain;
  expected.erase(member);
  expected.erase(permission);
  expected.erase(access);
  if (rest != expected) abort();
  if (plain.count(member) && members.empty()) abort();

  // Every value names an entry that is missing or empty: nothing is written.
  const std::map<str, str> files{{str("1"), str()}};
  for (auto& cell : plain) {
    std::map<str, str> row = plain;
    if (import_row_file(cell.first, row, files, str("recordings/fuzz.wav"))) abort();
    if (row != plain) abort();
  }
  return 0;
}
