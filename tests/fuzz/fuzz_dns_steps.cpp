// DNS answers through the NAPTR, ENUM and SRV steps. The first byte picks
// the way in: even, the rest is a DNS message that answers the resolver's
// NAPTR (or, with bit 1, SRV) request in flight and is cached as the
// resolver caches it; odd, the rest is taken as cached answer text as it
// stands. Then the ranking and the three steps run on the cache. Nothing
// may crash, hang in a regexp, or put a step in the queue that is not one
// line beginning with a known step word.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/str.h"
#include "server/dns/dns_resolver.h"
#include "server/transport/naptr_srv.h"
#include "server/transport/pending_packet.h"

namespace {

std::vector<ip_endpoint> no_servers() { return {}; }
str no_domain() { return str(); }
void ignore(const str&) {}

void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  dns_server_list = no_servers;
  dns_search_domain = no_domain;
}

uint32_t request_id(dns_type type) {
  global_resolver.requests.clear();
  global_resolver.pending.clear();
  global_resolver.request_dns(str(type == dns_type_srv ? "_sip._udp.n.example" : "n.example"), type,
                              callback_argument(&ignore, str()));
  return global_resolver.requests.empty() ? 0 : global_resolver.requests.begin()->first;
}

void check_queue(const pending_packet& p) {
  static const char* const kinds[] = {"url", "a", "aaaa", "srv", "naptr", "enum", "udp", "tcp", "tls", "rest"};
  for (const str& step : p.resolve_queue) {
    if (step.contains_char('\r') || step.contains_char('\n')) abort();
    str kind = step.field(0, ' ');
    bool known = false;
    for (const char* k : kinds) known = known || kind.equals_cstring(k);
    if (!known) abort();
  }
}

void run_step(const char* step, const char* request_uri, bool discover) {
  pending_packet* packet = new pending_packet;
  pending_packet_ref ref(packet);
  packet->message.is_request = true;
  packet->message.method = discover ? method_discover : method_invite;
  packet->message.request_uri = uri(str(request_uri));
  packet->resolve_queue.push_back(str(step));
  packet->resolve_queue.push_back(str("rest"));
  str s(step);
  if (s.left(3).equals_cstring("srv")) resolve_srv(ref, s);
  else resolve_naptr(ref, s);
  check_queue(*packet);
  if (packet->resolve_limit > 100 + 4) abort();
  packet->retransmit_timer.clear();
  packet->timeout_timer.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  set_up();
  uint8_t mode = data[0];
  str rest(data + 1, static_cast<int32_t>(size - 1));
  global_resolver.cache.clear();
  sort_dns_records(rest, (mode & 2) != 0);
  if (mode & 1) {
    global_resolver.add_cache(str("n.example"), rest, 60, dns_type_naptr, false);
    global_resolver.add_cache(str("_sip._udp.n.example"), rest, 60, dns_type_srv, false);
  } else {
    dns_type type = (mode & 2) ? dns_type_srv : dns_type_naptr;
    uint32_t id = request_id(type);
    if (rest.length() >= 2) {
      rest.set_at(0, static_cast<char>(id >> 8));
      rest.set_at(1, static_cast<char>(id & 0xFF));
    }
    global_resolver.process_answer(rest, id);
    global_resolver.requests.clear();
    global_resolver.pending.clear();
    // Whatever the answer left, both names have an entry for the steps.
    str known;
    if (!global_resolver.cache_lookup(str("n.example"), dns_type_naptr, known, false))
      global_resolver.add_cache(str("n.example"), str(), 60, dns_type_naptr, false);
    if (!global_resolver.cache_lookup(str("_sip._udp.n.example"), dns_type_srv, known, false))
      global_resolver.add_cache(str("_sip._udp.n.example"), str(), 60, dns_type_srv, false);
  }
  run_step("naptr n.example", "sip:alice@n.example", false);
  run_step("naptr n.example tls", "sip:alice@n.example", false);
  run_step("enum n.example", "sip:+4930123456@e164.example;enum=true", false);
  run_step("srv udp _sip._udp.n.example", "sip:alice@n.example", (mode & 4) != 0);
  global_resolver.cache.clear();
  return 0;
}
