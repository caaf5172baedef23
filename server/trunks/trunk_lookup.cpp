#include "server/trunks/trunk_lookup.h"

#include "foundation/run_mutexes.h"

namespace {

// The loopback pseudo-trunk has no object, so lookups simply miss it.
trunk* counted_trunk(const str& id) { return find_trunk_by_id(id); }

}  // namespace

std::map<str, trunk>::iterator find_from_index(std::map<str, str>& index, const str& key) {
  srv_run_mutex.must_own("find_from_index", 1);
  auto entry = index.find(key);
  if (entry == index.end()) return trunk_table.end();
  return trunk_table.find(entry->second);
}

str trunk_display_text(const str& id) {
  const trunk* t = find_trunk_by_id(id);
  if (!t) return id;
  return str::format("%s (%s)", fmt_str(t->name), fmt_str(id));
}

void remove_index_entry(std::map<str, str>& index, const str& key) { index.erase(key); }

int32_t get_service_access_fail_count(const str& id) {
  srv_run_mutex.must_own("get_service_access_fail_count", 1);
  const trunk* t = counted_trunk(id);
  return t ? t->access_fail_count : 0;
}

void increase_service_access_fail_count(const str& id) {
  srv_run_mutex.must_own("increase_service_access_fail_count", 1);
  if (trunk* t = counted_trunk(id)) t->access_fail_count++;
}

void reset_service_access_fail_count(const str& id) {
  srv_run_mutex.must_own("reset_service_access_fail_count", 1);
  if (trunk* t = counted_trunk(id)) t->access_fail_count = 0;
}
