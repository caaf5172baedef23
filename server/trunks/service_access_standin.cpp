#include "server/trunks/service_access_standin.h"

#include <map>

namespace {

std::map<str, int32_t>& fail_counts() {
  static std::map<str, int32_t> counts;
  return counts;
}

const str loopback_key("lo");

}  // namespace

int32_t get_service_access_fail_count(const str& key) {
  auto found = fail_counts().find(key);
  return found == fail_counts().end() ? 0 : found->second;
}

void increase_service_access_fail_count(const str& key) {
  if (key != loopback_key) fail_counts()[key]++;
}

void reset_service_access_fail_count(const str& key) { fail_counts().erase(key); }
