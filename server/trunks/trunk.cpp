#include "server/trunks/trunk.h"

#include <cstdlib>

#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "server/transport/known_callids.h"

std::map<str, trunk> trunk_table;
std::map<str, str> trunk_lines;
std::map<str, str> trunk_callids;

void (*disconnect_sip_clients_hook)(const str& trunk_id) = nullptr;

void drop_trunk_connections(const str& trunk_id) {
  if (disconnect_sip_clients_hook) disconnect_sip_clients_hook(trunk_id);
}

trunk& trunk_table_find_or_add(const str& id) {
  auto found = trunk_table.find(id);
  if (found != trunk_table.end()) return found->second;
  trunk& t = trunk_table[id];
  t.id = id;
  return t;
}

trunk* find_trunk_by_id(const str& id) {
  auto found = trunk_table.find(id);
  return found == trunk_table.end() ? nullptr : &found->second;
}

int32_t srvtrunks_size() {
  srv_run_mutex.lock("srvtrunks_size", 1);
  const int32_t n = static_cast<int32_t>(trunk_table.size());
  srv_run_mutex.unlock("srvtrunks_size", 1);
  return n;
}

void str_map_put(const str& value, std::map<str, str>& index, const str& key) { index[key] = value; }

int32_t server_trunk_number(const str& trunk_id) {
  const trunk* t = find_trunk_by_id(trunk_id);
  return t ? t->sip_port : -1;
}

void trunk::set_line(const str& new_line) {
  auto old = trunk_lines.find(line);
  if (!line.empty() && old != trunk_lines.end() && old->second == id) trunk_lines.erase(old);
  line = new_line;
  if (!line.empty()) str_map_put(id, trunk_lines, line);
}

void trunk::ensure_dialog_ids() {
  if (!call_id.empty()) return;
  call_id = random_id(8) + str("@pbx");
  from_tag = str::str_int(rand());
  // The line is a secret of the trunk's row that the set-up message brings;
  // a trunk handed down without one gets an unguessable line of its own,
  // never one that can be worked out from its id.
  if (line.empty()) set_line(random_cnonce());
  str_map_put(id, trunk_callids, call_id);
  add_known_callid(call_id, from_tag);
}
