#include "server/core/configuration_handlers.h"

#include <set>
#include <vector>

#include "bus/soap_message.h"
#include "bus/soap_tags.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/kadmel_dispatch.h"

std::map<str, int32_t> srv_domain_names;
std::map<int32_t, sip_log_filter> srv_domain_sip_filters;

namespace {

// One record of the domain list: the last row id and every name.
void read_domain_record(const str& record, int32_t& id, std::set<str>& names) {
  str rest = record;
  int32_t tag = 0;
  str field;
  id = 0;
  while (soap_next_tlv(rest, tag, field)) {
    if (tag == soap_tag_port_index) id = field.to_int();
    if (tag == soap_tag_domain_name) names.insert(field);
  }
}

// A port index given as decimal text; -1 for text that is not a number or
// too long to be one, so garbage never lands on slot 0 or wraps into range.
int32_t port_number(const str& text) {
  if (!text.is_number() || text.length() > 11) return -1;
  int64_t value = text.to_int64();
  return value >= 0 && value < call_port_count ? static_cast<int32_t>(value) : -1;
}

}  // namespace

void soap_replicate_domains(const str& payload) {
  srv_run_mutex.must_own("soap_replicate_domains", 1);
  srv_domain_names.clear();
  str rest = payload;
  int32_t tag = 0;
  str record;
  while (soap_next_tlv(rest, tag, record)) {
    if (tag != soap_tag_domain_id) continue;
    int32_t id = 0;
    std::set<str> names;
    read_domain_record(record, id, names);
    if (id == 0) continue;  // a record without its row id names nothing
    for (const str& name : names) srv_domain_names[name] = id;
  }
}

void soap_sip_filter(const str& payload) {
  srv_run_mutex.must_own("soap_sip_filter", 1);
  str rest = payload;
  int32_t tag = 0;
  str field, text;
  int32_t domain = 0;
  while (soap_next_tlv(rest, tag, field)) {
    if (tag == soap_tag_domain_id) domain = field.to_int();
    if (tag == soap_tag_value) text = field;
  }
  if (text.empty())
    srv_domain_sip_filters.erase(domain);
  else
    srv_domain_sip_filters[domain] = parse_sip_log_filter(text);
}

void soap_set_listener(const str& payload) {
  srv_run_mutex.must_own("soap_set_listener", 1);
  str rest = payload;
  int32_t tag = 0;
  str field, call_id;
  std::set<str> add, remove;
  while (soap_next_tlv(rest, tag, field)) {
    if (tag == soap_tag_call_id) call_id = field;
    if (tag == soap_tag_add_listener) add.insert(field);
    if (tag == soap_tag_remove_listener) remove.insert(field);
  }
  int32_t index = lookup_index(call_id);
  if (index < 0) return;
  call_port* leg = call_port_at(index);
  // Adds first, so a port both added and removed ends up absent.
  for (const str& port : add) leg->add_listener(port_number(port));
  for (const str& port : remove) leg->remove_listener(port_number(port));
}

void soap_update_socket(const str& payload) {
  srv_run_mutex.must_own("soap_update_socket", 1);
  str rest = payload;
  int32_t tag = 0;
  str field, connection;
  int32_t index = -1;
  while (soap_next_tlv(rest, tag, field)) {
    if (tag == soap_tag_call_id) index = port_number(field);
    if (tag == soap_tag_connection) connection = field;
  }
  call_port* leg = call_port_at(index);
  if (leg) leg->connection_key = connection;
}
