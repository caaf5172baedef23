// Counters by name in ordered maps; references stay valid for the life of
// the process.
#include "system/resource_usage_standin.h"

#include <map>
#include <utility>

#include "foundation/clock.h"

namespace {

const char* const global_names[] = {
    "cpu_max", "cpu_avg", "memory_all", "memory_javascript", "calls_global", "legs_global",
    "registrations_global", "subscriptions_global", "reg_add_global", "reg_sub_global", "sip_all",
    "sip_udp", "sip_tcp", "sip_tls", "http_all", "http_tcp", "http_tls", "tcp_syn", "tftp", "snmp",
    "ntp", "ftp", "csta", "ldap", "ldaps"};

std::map<str, resource_usage>& globals() {
  static auto* m = [] {
    auto* made = new std::map<str, resource_usage>();
    for (const char* name : global_names) (*made)[str(name)];
    return made;
  }();
  return *m;
}

std::map<std::pair<int32_t, str>, resource_usage>& scoped() {
  static auto* m = new std::map<std::pair<int32_t, str>, resource_usage>();
  return *m;
}

}  // namespace

void resource_usage::add(int32_t n, uint64_t time) {
  accumulator += static_cast<uint32_t>(n);
  last_time = time;
}

void resource_usage::set_max(int32_t value, uint64_t time) {
  if (value > level) level = value;
  last = value;
  last_time = time;
}

resource_usage& global_counter(const str& name) {
  static resource_usage* null_counter = new resource_usage();
  auto it = globals().find(name);
  return it == globals().end() ? *null_counter : it->second;
}

resource_usage& domain_counter(int32_t domain, const str& name) { return scoped()[{domain, name}]; }

void record_calls_legs(int32_t calls, int32_t legs) {
  static const str calls_name("calls_global");
  static const str legs_name("legs_global");
  uint64_t now = now_ns();
  global_counter(calls_name).set_max(calls, now);
  global_counter(legs_name).set_max(legs, now);
}

void record_domain_calls_legs(int32_t domain, int32_t calls, int32_t legs) {
  static const str calls_name("calls");
  static const str legs_name("legs");
  uint64_t now = now_ns();
  domain_counter(domain, calls_name).set_max(calls, now);
  domain_counter(domain, legs_name).set_max(legs, now);
}
