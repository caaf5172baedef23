// DNS answers on arbitrary bytes: the message reader and the record texts
// never crash or read outside the message, and the resolver's intake, given
// the bytes as the answer to its one request in flight (a.example, type A),
// caches nothing but that name and its alias chain, with address texts that
// are address literals.
#include <cstdint>
#include <cstdlib>
#include <set>

#include "foundation/ip_address.h"
#include "server/dns/dns_message.h"
#include "server/dns/dns_resolver.h"

namespace {

std::vector<ip_endpoint> no_servers() { return {}; }
str no_domain() { return str(); }
void ignore(const str&) {}

uint32_t pending_id() {
  static uint32_t id = [] {
    dns_server_list = no_servers;
    dns_search_domain = no_domain;
    global_resolver.request_dns(str("a.example"), dns_type_a, callback_argument(&ignore, str()));
    return global_resolver.requests.begin()->first;
  }();
  return id;
}

void check_cache() {
  std::set<str> chain{str("a.example")};
  for (str name("a.example");;) {
    auto alias = global_resolver.cache.find(str("CNAME ") + name);
    if (alias == global_resolver.cache.end() || chain.count(alias->second.value)) break;
    name = alias->second.value;
    chain.insert(name);
  }
  for (auto& [key, entry] : global_resolver.cache) {
    str type = key.field(0, ' ');
    str name = key.substr_from(key.find_char(' ') + 1);
    if (!chain.count(name)) abort();
    if (type == str("A") && !entry.value.empty() && is_host_name(entry.value.field(0, '\n'))) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  str message(data, static_cast<int32_t>(size));
  dns_header_and_records m;
  if (parse_dns_message(message, m)) {
    for (const auto* list : {&m.answers, &m.authority})
      for (const dns_record& r : *list) {
        if (r.data_offset < 0 || r.data_offset + r.data_length > message.length()) abort();
        str text;
        if (dns_record_text(message, r, text) && r.type == dns_wire_cname && !is_valid_dns_name(text))
          abort();
        uint32_t ttl = 0;
        dns_soa_negative_ttl(message, r, ttl);
      }
  }
  uint32_t id = pending_id();
  if (size >= 2) {
    message.set_at(0, static_cast<char>(id >> 8));
    message.set_at(1, static_cast<char>(id & 0xFF));
  }
  global_resolver.process_answer(message, id);
  check_cache();
  global_resolver.cache.clear();
  return 0;
}
