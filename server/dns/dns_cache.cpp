// The resolver's cache: entries by "TYPE name", each with its expiry timer,
// and the host file in front of the address types.
#include "foundation/clock.h"
#include "foundation/log.h"
#include "server/dns/dns_resolver.h"
#include "server/dns/hosts_file.h"

namespace {

// Longest alias chain followed; longer chains (or loops) stop there.
constexpr int max_alias_steps = 16;

str cache_key(dns_type type, const str& normalized_name) {
  return dns_type_name(type) + str(" ") + normalized_name;
}

void log_dns(int level, const str& text, const str& extra = empty_str) {
  if (should_log(log_cat_dns, level)) log_add_message_global(log_cat_dns, level, 0, text, extra);
}

void expire_entry(const str& key) { global_resolver.unregister_entry(key); }

void arm_expiry(dns_cache_entry& entry, const str& key, int32_t ttl) {
  static const bool named =
      (set_callback_name(&expire_entry, "dns_resolver::unregister_entry"), true);
  (void)named;
  entry.expiry.callback(sip_timer_queue, seconds_to_ns(ttl), callback_argument(&expire_entry, key));
}

str first_word(const str& value) { return value.field_by_set(0, str(" \r\n")); }

// One lookup without the alias step; true on a hit.
bool lookup_one(dns_resolver& r, const str& name, dns_type type, str& out, bool all) {
  if (type == dns_type_a || type == dns_type_aaaa) {
    str text = hosts_file_lookup(name);
    if (!text.empty() && parse_ip_adr(text).length() == (type == dns_type_a ? 4 : 16)) {
      out = text;
      return true;
    }
  }
  mutex_guard guard(dns_resolver_mutex, "dns_resolver::cache_lookup");
  auto it = r.cache.find(cache_key(type, name));
  if (it == r.cache.end()) return false;
  bool address = type == dns_type_a || type == dns_type_aaaa;
  out = address && !all ? first_word(it->second.value) : it->second.value;
  return true;
}

}  // namespace

bool dns_resolver::cache_lookup(const str& name, dns_type type, str& out, bool all) {
  out.clear();
  str current = qualify_dns_name(name);
  if (lookup_one(*this, current, type, out, all)) return true;
  if (type == dns_type_cname) return false;
  // Follow cached aliases; past the first step only one address is given,
  // as for any lookup through an alias.
  for (int step = 0; step < max_alias_steps; step++) {
    str alias;
    if (!lookup_one(*this, current, dns_type_cname, alias, false) || alias.empty()) return false;
    str target = normalize_dns_name(first_word(alias));
    if (target == current) return false;
    current = target;
    if (lookup_one(*this, current, type, out, false)) return true;
  }
  out.clear();
  return false;
}

void dns_resolver::add_cache(const str& name, const str& value, int32_t ttl, dns_type type,
                             bool append) {
  if (ttl < 1) {
    log_dns(6, str::format("DNS: TTL %d is less that 1 sec, default it to 1", fmt_int(ttl)));
    ttl = 1;
  }
  str key = cache_key(type, normalize_dns_name(name));
  bool added = false;
  {
    mutex_guard guard(dns_resolver_mutex, "dns_resolver::add_cache");
    auto it = cache.find(key);
    if (it == cache.end()) {
      it = cache.emplace(key, dns_cache_entry()).first;
      it->second.value = value;
      added = true;
    } else if (append) {
      it->second.value += str("\n") + value;
    } else {
      it->second.value = value;
    }
    arm_expiry(it->second, key, ttl);
  }
  if (added) log_dns(8, str::format("DNS: Add %s (ttl=%d)", fmt_str(key), fmt_int(ttl)), value);
}

void dns_resolver::unregister_entry(const str& key) {
  str copy = key;  // the key may live in the entry about to go
  bool erased = false;
  {
    mutex_guard guard(dns_resolver_mutex, "dns_resolver::unregister_entry");
    erased = cache.erase(copy) > 0;
  }
  if (erased) log_dns(8, str::format("DNS: %s expired", fmt_str(copy)));
}

str dns_resolver::canonical_name(const str& name) {
  str current = name;
  for (int step = 0; step < max_alias_steps; step++) {
    str alias;
    if (!cache_lookup(current, dns_type_cname, alias, false)) break;
    str target = first_word(alias);
    if (target.empty() || target == current) break;
    current = target;
  }
  return current;
}

str dns_resolver::json_stringify() {
  mutex_guard guard(dns_resolver_mutex, "dns_resolver::json_stringify");
  uint64_t now = now_ns();
  str out("[");
  bool first = true;
  for (auto& [key, entry] : cache) {
    if (!first) out.append_char(',');
    first = false;
    out += str::format("{\"type\":%j,\"name\":%j,\"value\":%j,\"duration\":%d}",
                       fmt_str(key.field(0, ' ')), fmt_str(key.substr_from(key.find_char(' ') + 1)),
                       fmt_str(entry.value), fmt_int(entry.expiry.seconds_left(now)));
  }
  out.append_char(']');
  return out;
}
