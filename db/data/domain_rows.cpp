#include "db/data/domain_rows.h"

#include "db/accounts/lookup.h"
#include "db/schema/tables.h"
#include "foundation/file_util.h"
#include "foundation/xml.h"

namespace {

// One walk over the child elements of content. Elements named in names go to
// their list as raw content; every other named element sets the row map.
void walk_children(const str& content, std::map<str, str>& row, const str* const* names,
                   std::vector<str>* const* lists, int count) {
  row.clear();
  str rest = content;
  while (!rest.empty()) {
    str element = xml_take_element(rest);
    // Text before an element (line breaks of a hand-edited document) is no
    // part of it.
    int32_t open = element.find_char('<');
    if (open < 0) continue;
    xml_node child(open > 0 ? element.substr_from(open) : element, true);
    str name = child.name();
    if (name.empty()) continue;  // text, comments or a broken tail
    int hit = -1;
    for (int i = 0; i < count; ++i) {
      if (name == *names[i]) {
        hit = i;
        break;
      }
    }
    if (hit >= 0)
      lists[hit]->push_back(child.raw_content());
    else
      row[name] = child.text();
  }
}

}  // namespace

void read_row_element(const str& content, std::map<str, str>& row) {
  walk_children(content, row, nullptr, nullptr, 0);
}

void read_row_element_lists(const str& content, std::map<str, str>& row, const str* const* names,
                            std::vector<str>* const* lists, int count) {
  walk_children(content, row, names, lists, count < 0 ? 0 : count);
}

void read_row_element_lists(const str& content, std::map<str, str>& row, const str& name1,
                            std::vector<str>& list1) {
  const str* names[] = {&name1};
  std::vector<str>* lists[] = {&list1};
  walk_children(content, row, names, lists, 1);
}

void read_row_element_lists(const str& content, std::map<str, str>& row, const str& name1,
                            std::vector<str>& list1, const str& name2, std::vector<str>& list2,
                            const str& name3, std::vector<str>& list3) {
  const str* names[] = {&name1, &name2, &name3};
  std::vector<str>* lists[] = {&list1, &list2, &list3};
  walk_children(content, row, names, lists, 3);
}

bool import_row_file(const str& column, std::map<str, str>& row,
                     const std::map<str, str>& files, const str& new_path) {
  auto cell = row.find(column);
  if (cell == row.end()) return false;
  const str& value = cell->second;
  if (value.empty() || value.left(3).equals_cstring("$s/")) return false;
  auto entry = files.find(value);
  if (entry == files.end() || entry->second.empty()) return false;
  write_file(entry->second, new_path);
  cell->second = new_path;
  return true;
}

void import_row_account(int32_t domain_id, std::map<str, str>& row, const str& column) {
  auto cell = row.find(column);
  if (cell == row.end()) return;
  int32_t account = cell->second.empty() ? 0 : find_account(domain_id, cell->second);
  if (account > 0 && users.row_exists(account))
    cell->second = str::str_int(account);
  else
    row.erase(cell);
}
