#include "web/browser_calls_standin.h"

#include <map>

#include "web/http_connection_standin.h"

namespace {

std::map<uint32_t, std::map<str, browser_call>>& calls_by_connection() {
  static std::map<uint32_t, std::map<str, browser_call>> calls;
  return calls;
}

}  // namespace

browser_call* find_browser_call(const http_request& connection, const str& call_id) {
  auto on_connection = calls_by_connection().find(connection.id);
  if (on_connection == calls_by_connection().end()) return nullptr;
  auto found = on_connection->second.find(call_id);
  return found == on_connection->second.end() ? nullptr : &found->second;
}

browser_call& add_browser_call(uint32_t connection_id, const str& call_id) {
  return calls_by_connection()[connection_id][call_id];
}

void clear_browser_calls() { calls_by_connection().clear(); }
