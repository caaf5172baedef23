// Transport lists and manual tables in ordered maps keyed by ip_prefix, all
// behind access_list_mutex. The check builds its keys on the stack, skips
// manual tables that are empty (a bit per table) and searches sorted copies
// of the others.
#include "server/access_list.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "server/blacklist.h"
#include "server/bound_ports.h"

const int32_t ipv4_manual_lengths[ipv4_manual_tables] = {32, 30, 29, 28, 27, 26, 25, 24,
                                                         23, 22, 21, 20, 16, 8,  0};
const int32_t ipv6_manual_lengths[ipv6_manual_tables] = {128, 96, 64, 0};

mutex access_list_mutex;
access_map auto_sip_udp;
access_map auto_sip_tcp;
access_map auto_http;
std::map<str, int32_t> white_ports_sip_udp;
std::map<str, int32_t> white_ports_sip_tcp;
std::map<str, int32_t> white_ports_http;
manual_map ipv4_manual[ipv4_manual_tables];
manual_map ipv6_manual[ipv6_manual_tables];

namespace {

// Bit i set: table i of its family holds entries. Guarded by the mutex.
uint32_t ipv4_filled = 0;
uint32_t ipv6_filled = 0;

// Sorted copies of the manual tables for the check: a binary search over
// contiguous memory instead of a walk down a tree. Kept in step by the
// changes, which are rare. Guarded by the mutex.
using manual_lookup = std::vector<std::pair<ip_prefix, bool>>;
manual_lookup ipv4_lookup[ipv4_manual_tables];
manual_lookup ipv6_lookup[ipv6_manual_tables];

manual_lookup::iterator lookup_position(manual_lookup& table, const ip_prefix& p) {
  return std::lower_bound(table.begin(), table.end(), p,
                          [](const std::pair<ip_prefix, bool>& e, const ip_prefix& key) { return e.first < key; });
}

void lookup_set(manual_lookup& table, const ip_prefix& p, bool enabled) {
  auto it = lookup_position(table, p);
  if (it != table.end() && it->first == p)
    it->second = enabled;
  else
    table.insert(it, {p, enabled});
}

void lookup_erase(manual_lookup& table, const ip_prefix& p) {
  auto it = lookup_position(table, p);
  if (it != table.end() && it->first == p) table.erase(it);
}

uint64_t load_be64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; i++) v = v << 8 | p[i];
  return v;
}

void store_be64(uint64_t v, uint8_t* p) {
  for (int i = 7; i >= 0; i--) {
    p[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

// The first n bits of a 64-bit word (n from 0 to 64).
uint64_t keep_bits(uint64_t word, int32_t n) {
  if (n <= 0) return 0;
  if (n >= 64) return word;
  return word & ~(~uint64_t{0} >> n);
}

struct transport_list {
  access_map* entries;
  std::map<str, int32_t>* white;
  void (*expires)(const str&);
};

// Null for a value that names no transport list.
const transport_list* list_of(int32_t transport) {
  static const transport_list lists[3] = {
      {&auto_sip_udp, &white_ports_sip_udp, bw_sip_udp_expires},
      {&auto_sip_tcp, &white_ports_sip_tcp, bw_sip_tcp_expires},
      {&auto_http, &white_ports_http, bw_http_expires},
  };
  if (transport < 1 || transport > 3) return nullptr;
  return &lists[transport - 1];
}

void name_callbacks() {
  static const bool named = (set_callback_name(bw_sip_udp_expires, "bw_sip_udp_expires"),
                             set_callback_name(bw_sip_tcp_expires, "bw_sip_tcp_expires"),
                             set_callback_name(bw_http_expires, "bw_http_expires"), true);
  (void)named;
}

// The manual table of the prefix's family and length; null when none.
manual_map* manual_table(const ip_prefix& p, bool v6, uint32_t** filled, int* index) {
  const int32_t* lengths = v6 ? ipv6_manual_lengths : ipv4_manual_lengths;
  const int count = v6 ? ipv6_manual_tables : ipv4_manual_tables;
  for (int i = 0; i < count; i++) {
    if (lengths[i] != p.bits) continue;
    *filled = v6 ? &ipv6_filled : &ipv4_filled;
    *index = i;
    return v6 ? &ipv6_manual[i] : &ipv4_manual[i];
  }
  return nullptr;
}

// With the mutex held. 1, -1, or 0 when the manual tables do not decide.
int32_t check_manual(const ip_prefix& p, bool v6) {
  const uint32_t filled = v6 ? ipv6_filled : ipv4_filled;
  if (filled == 0) return 0;
  const int32_t* lengths = v6 ? ipv6_manual_lengths : ipv4_manual_lengths;
  manual_lookup* tables = v6 ? ipv6_lookup : ipv4_lookup;
  const int count = v6 ? ipv6_manual_tables : ipv4_manual_tables;
  for (int i = 0; i < count; i++) {
    if ((filled & (1u << i)) == 0) continue;
    const ip_prefix key = p.masked(lengths[i]);
    auto it = lookup_position(tables[i], key);
    if (it != tables[i].end() && it->first == key) return it->second ? 1 : -1;
  }
  return 0;
}

// With the mutex held. A black entry of the address and port or of the
// host blocks; otherwise a white one of either allows.
//
// The entries of one address lie together, the host entry (port 0, 32 or
// 128 bits) first, so one descent finds the host and a short walk on from
// it the address and port; an address with many ports falls back to a
// second descent.
int32_t check_list(const access_map& list, const ip_prefix& p) {
  if (list.empty()) return 0;
  const ip_prefix h = p.host();
  auto it = list.lower_bound(h);
  const access_entry* host = nullptr;
  if (it != list.end() && it->first == h) {
    host = &it->second;
    ++it;
  }
  const access_entry* exact = nullptr;
  bool decided = false;
  for (int steps = 0; steps < 4; ++steps, ++it) {
    if (it == list.end() || p < it->first) {
      decided = true;
      break;
    }
    if (it->first == p) {
      exact = &it->second;
      decided = true;
      break;
    }
  }
  if (!decided) {
    auto found = list.find(p);
    if (found != list.end()) exact = &found->second;
  }
  if ((exact && !exact->enabled) || (host && !host->enabled)) return -1;
  return exact || host ? 1 : 0;
}

// With the mutex held.
void remove_entry(const transport_list& list, const ip_prefix& p) {
  auto it = list.entries->find(p);
  if (it == list.entries->end()) return;
  if (it->second.enabled && p.has_port()) {
    auto count = list.white->find(p.address());
    if (count != list.white->end() && --count->second <= 0) list.white->erase(count);
  }
  list.entries->erase(it);  // cancels its timer
}

void expire(int32_t transport, const str& bits) {
  ip_prefix p;
  if (!ip_prefix::from_bit_string(bits, p)) {
    if (should_log(log_cat_general, 0))
      log_add_message_global(log_cat_general, 0, 0, str("Bitstring length does not match"), empty_str);
    return;
  }
  mutex_guard guard(access_list_mutex, "access_list_expires");
  remove_entry(*list_of(transport), p);
}

bool is_true_text(const str& text) { return text.equals_cstring("true"); }

}  // namespace

// ---- ip_prefix ----

ip_prefix ip_prefix::host_and_port(const ip_endpoint& endpoint) {
  uint8_t bytes[16] = {};
  int32_t n = endpoint.address.length();
  if (n > 16) n = 16;
  if (n > 0) memcpy(bytes, endpoint.address.data(), static_cast<size_t>(n));
  ip_prefix p;
  p.high = load_be64(bytes);
  p.low = load_be64(bytes + 8);
  p.port = static_cast<uint16_t>(endpoint.port);
  p.bits = static_cast<uint16_t>(n * 8 + 16);
  return p;
}

ip_prefix ip_prefix::of(const ip_endpoint& endpoint, int32_t mask) {
  ip_prefix p = host_and_port(endpoint);
  if (mask == 48 || mask == 144) return p;
  return p.masked(mask);
}

ip_prefix ip_prefix::host() const {
  ip_prefix p = *this;
  p.port = 0;
  p.bits = bits < 64 ? 32 : 128;
  return p;
}

ip_prefix ip_prefix::masked(int32_t n) const {
  if (n < 0) n = 0;
  if (n > 128) n = 128;
  ip_prefix p;
  p.high = keep_bits(high, n);
  p.low = keep_bits(low, n - 64);
  p.port = 0;
  p.bits = static_cast<uint16_t>(n);
  return p;
}

str ip_prefix::address() const {
  const ip_prefix m = masked(has_port() ? (bits < 64 ? 32 : 128) : bits);
  uint8_t bytes[16];
  store_be64(m.high, bytes);
  store_be64(m.low, bytes + 8);
  return str(bytes, is_ipv6() ? 16 : 4);
}

str ip_prefix::bit_string() const {
  uint8_t bytes[20];
  store_be64(high, bytes);
  store_be64(low, bytes + 8);
  bytes[16] = static_cast<uint8_t>(port >> 8);
  bytes[17] = static_cast<uint8_t>(port);
  bytes[18] = static_cast<uint8_t>(bits >> 8);
  bytes[19] = static_cast<uint8_t>(bits);
  return str(bytes, 20);
}

bool ip_prefix::from_bit_string(const str& text, ip_prefix& out) {
  if (text.length() != 20) return false;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(text.data());
  out.high = load_be64(b);
  out.low = load_be64(b + 8);
  out.port = static_cast<uint16_t>(b[16] << 8 | b[17]);
  out.bits = static_cast<uint16_t>(b[18] << 8 | b[19]);
  return true;
}

// ---- checks ----

int32_t access_check(const ip_endpoint& endpoint, int32_t transport) {
  const ip_prefix p = ip_prefix::host_and_port(endpoint);
  const bool v6 = endpoint.address.length() == 16;
  mutex_guard guard(access_list_mutex, "access_check");
  const int32_t manual = check_manual(p, v6);
  if (manual != 0) return manual;
  const transport_list* list = list_of(transport);
  return list ? check_list(*list->entries, p) : 0;
}

bool access_allowed(const ip_endpoint& endpoint, int32_t transport) {
  return access_check(endpoint, transport) >= 0;
}

int32_t access_kind_of(int32_t listener_kind) {
  return listener_kind == listener_sip ? access_sip_tcp : access_http;
}

// ---- changes ----

void access_list_add(const ip_endpoint& endpoint, int32_t mask, bool enabled, int32_t transport,
                     int32_t duration, const str& comment) {
  const transport_list* list = list_of(transport);
  const ip_prefix p = ip_prefix::of(endpoint, mask);
  mutex_guard guard(access_list_mutex, "access_list_add");
  // A blacklisted peer stays blocked until its black entry goes: answering
  // it or any later white entry must not lift it.
  if (enabled && list && check_list(*list->entries, p) < 0) return;
  forget_authentication_failure(endpoint);
  if (!list) return;
  name_callbacks();
  auto found = list->entries->find(p);
  const bool existed = found != list->entries->end();
  access_entry& entry = existed ? found->second : (*list->entries)[p];
  entry.enabled = enabled;
  if (!comment.empty()) entry.comment = comment;
  if (duration <= 0) {
    entry.expiry.clear();
  } else if (!existed || (entry.expiry.is_armed() && entry.expiry.seconds_left() < duration)) {
    entry.expiry.callback(ctrl_timer_queue, seconds_to_ns(duration),
                          callback_argument(list->expires, p.bit_string()));
  }
  if (enabled && !existed && p.has_port()) (*list->white)[p.address()]++;
  if (enabled && transport != access_sip_udp) drop_connection_counter(p.address(), transport);
}

void access_manual_add(const ip_endpoint& endpoint, int32_t mask, bool enabled, int32_t id) {
  forget_authentication_failure(endpoint);
  const ip_prefix p = ip_prefix::of(endpoint, mask);
  const bool v6 = endpoint.address.length() == 16;
  uint32_t* filled = nullptr;
  int index = 0;
  {
    mutex_guard guard(access_list_mutex, "access_manual_add");
    manual_map* table = manual_table(p, v6, &filled, &index);
    if (!table) return;
    (*table)[p] = manual_entry{id, enabled};
    lookup_set(v6 ? ipv6_lookup[index] : ipv4_lookup[index], p, enabled);
    *filled |= 1u << index;
  }
  if (!enabled) return;
  drop_connection_counter(endpoint.address, access_http);
  drop_connection_counter(endpoint.address, access_sip_tcp);
}

bool access_manual_add_row(const str& adr, const str& mask, const str& type, int32_t id) {
  const str text = adr.trim_set(str(" \t\r\n"));
  const str address = parse_ip_adr(text);
  const bool v6 = address.length() == 16;
  const bool literal = v6 || is_dotted_quad(text);
  const str digits = mask.trim_set(str(" \t\r\n"));
  bool number = digits.length() >= 1 && digits.length() <= 3;
  for (int32_t i = 0; number && i < digits.length(); i++) number = digits.at(i) >= '0' && digits.at(i) <= '9';
  const int32_t bits = number ? digits.to_int() : -1;
  if (!literal || bits < 0 || bits > (v6 ? 128 : 32)) {
    if (should_log(log_cat_general, 2))
      log_add_message_global(log_cat_general, 2, 0,
                             str::format("Access list row %d ignored: address %s, mask %s", fmt_int(id),
                                         fmt_str(adr), fmt_str(mask)),
                             empty_str);
    return false;
  }
  access_manual_add(ip_endpoint(address, 0), bits, is_true_text(type), id);
  return true;
}

void access_list_remove(const ip_endpoint& endpoint, int32_t mask, int32_t transport) {
  const ip_prefix p = ip_prefix::of(endpoint, mask);
  mutex_guard guard(access_list_mutex, "access_list_remove");
  if (transport == access_manual) {
    uint32_t* filled = nullptr;
    int index = 0;
    const bool v6 = endpoint.address.length() == 16;
    manual_map* table = manual_table(p, v6, &filled, &index);
    if (!table) return;
    table->erase(p);
    lookup_erase(v6 ? ipv6_lookup[index] : ipv4_lookup[index], p);
    if (table->empty()) *filled &= ~(1u << index);
    return;
  }
  const transport_list* list = list_of(transport);
  if (list) remove_entry(*list, p);
}

void bw_sip_udp_expires(const str& bits) {
  profiling_scope scope(str("Remove SIP/UDP entry"));
  expire(access_sip_udp, bits);
}

void bw_sip_tcp_expires(const str& bits) {
  profiling_scope scope(str("Remove SIP/TCP entry"));
  expire(access_sip_tcp, bits);
}

void bw_http_expires(const str& bits) {
  profiling_scope scope(str("Remove HTTP entry"));
  expire(access_http, bits);
}

void access_lists_clear() {
  mutex_guard guard(access_list_mutex, "access_lists_clear");
  for (int t = 1; t <= 3; t++) {
    list_of(t)->entries->clear();
    list_of(t)->white->clear();
  }
  for (manual_map& m : ipv4_manual) m.clear();
  for (manual_map& m : ipv6_manual) m.clear();
  for (manual_lookup& m : ipv4_lookup) m.clear();
  for (manual_lookup& m : ipv6_lookup) m.clear();
  ipv4_filled = 0;
  ipv6_filled = 0;
}
