// Host entries per transport in ordered maps keyed by the address bytes.
#include "server/access_list_standin.h"

#include "server/bound_ports.h"

std::map<std::pair<int32_t, str>, int32_t> failed_attempts;
std::map<int32_t, accesslist_entry> accesslist_entries;

namespace {

std::map<std::pair<int32_t, str>, bool>& entries() {
  static auto* m = new std::map<std::pair<int32_t, str>, bool>();
  return *m;
}

int32_t attempts_table(int32_t transport) { return transport == access_sip_tcp ? access_sip_tcp : 0; }

}  // namespace

int32_t access_check(const ip_endpoint& peer, int32_t transport) {
  auto& m = entries();
  if (transport >= 1 && transport <= 3) {
    auto it = m.find({transport, peer.address});
    if (it != m.end()) return it->second ? 1 : -1;
  }
  auto manual = m.find({access_manual, peer.address});
  if (manual != m.end()) return manual->second ? 1 : -1;
  return 0;
}

bool access_allowed(const ip_endpoint& peer, int32_t transport) {
  return access_check(peer, transport) >= 0;
}

int32_t access_kind_of(int32_t listener_kind) {
  return listener_kind == listener_sip ? access_sip_tcp : access_http;
}

void access_list_add(const ip_endpoint& peer, bool enabled, int32_t transport) {
  if (transport < 0 || transport > 3) return;
  entries()[{transport, peer.address}] = enabled;
}

void (*access_entry_observer)(const access_entry_request& request) = nullptr;

void access_list_add(const ip_endpoint& endpoint, int32_t bits, bool permit, int32_t list,
                     int32_t duration, const str& comment) {
  if (access_entry_observer)
    access_entry_observer(access_entry_request{endpoint, bits, permit, list, duration, comment});
}

void access_list_remove(const ip_endpoint& peer, int32_t transport) {
  entries().erase({transport, peer.address});
}

void authentication_failed(uint64_t now, const ip_endpoint& peer, int32_t count, int32_t transport,
                           const str& reason, const str& user) {
  (void)now;
  (void)reason;
  (void)user;
  failed_attempts[{attempts_table(transport), peer.address}] += count;
}

void forget_failed_attempts(const ip_endpoint& peer, int32_t transport) {
  failed_attempts.erase({attempts_table(transport), peer.address});
}

void accesslist_add_entry(const ip_endpoint& endpoint, int32_t bits, bool flag, int32_t row) {
  accesslist_entry& entry = accesslist_entries[row];
  entry.endpoint = endpoint;
  entry.bits = bits;
  entry.flag = flag;
}
