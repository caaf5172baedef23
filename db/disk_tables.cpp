// The registry of loaded disk tables.

#include "db/disk_tables.h"

#include <iterator>
#include <map>

#include "db/disk_table.h"

namespace {

// Never freed: tables unregister from their destructors, which may run
// after the end of main.
std::map<str, disk_table*>& registered() {
  static std::map<str, disk_table*>* tables = new std::map<str, disk_table*>;
  return *tables;
}

}  // namespace

disk_table& find_disk_table(const str& name) {
  static disk_table unknown;  // never declared, never read
  auto t = registered().find(name);
  return t == registered().end() ? unknown : *t->second;
}

void register_disk_table(const str& name, disk_table& table) {
  if (!name.empty()) registered()[name] = &table;
}

void unregister_disk_table(disk_table& table) {
  std::map<str, disk_table*>& tables = registered();
  for (auto t = tables.begin(); t != tables.end();) t = t->second == &table ? tables.erase(t) : std::next(t);
}
