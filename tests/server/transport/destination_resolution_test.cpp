// The destination walk of a pending packet: the URL, address, send and
// discover steps, the end of the queue and the step limit, with the cache
// filled by hand, and one walk that waits for a real DNS answer from the
// stub server.
#include "server/transport/destination_resolution.h"

#include <set>
#include <string>
#include <vector>

#include "foundation/net_info.h"
#include "foundation/poll_set.h"
#include "server/dns/sip_dns_thread.h"
#include "server/transport/pending_packet.h"
#include "server/transport/pending_packet.h"
#include "server/transport/transport_send.h"
#include "server/transport/response_routing.h"
#include "bus/soap_queues.h"
#include "server/trunks/trunk.h"
#include "server/trunks/trunk_addresses.h"
#include "tests/server/dns/dns_peers.h"
#include "tests/server/dns/dns_test_util.h"
#include "tests/server/transport/walk_fixture.h"

namespace {

using namespace walk_test;
using dns_test::text;

TEST_F(DestinationWalk, UrlSteps) {
  struct row {
    const char* url;
    bool v4, v6;
    strings steps;
  } rows[] = {
      {"url sip:192.0.2.10", true, true, {"udp 192.0.2.10 5060"}},
      {"url sips:192.0.2.10", true, true, {"tls 192.0.2.10 5061"}},
      {"url sip:alice@192.0.2.10:5070;transport=TCP", true, true, {"tcp 192.0.2.10 5070"}},
      {"url sip:192.0.2.10;transport=ws", true, true, {"udp 192.0.2.10 5060"}},
      {"url sip:[2001:db8::1]", true, true, {"udp [2001:db8::1] 5060"}},
      {"url sip:proxy:5080;transport=tls", true, true, {"a tls proxy 5080", "aaaa tls proxy 5080"}},
      {"url sip:proxy:5080;transport=tls", true, false, {"a tls proxy 5080"}},
      {"url sip:proxy:5080;transport=tls", false, false, {}},
      {"url sip:proxy", true, true, {"naptr proxy"}},
      {"url sip:proxy;transport=udp", true, true, {"naptr proxy udp"}},
      {"url sip:proxy;transport=tcp", true, true, {"naptr proxy tcp"}},
      {"url sips:proxy", true, true, {"naptr proxy tls"}},
      {"url sip:proxy;transport=ws", true, true, {"naptr proxy"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.url) + (r.v4 ? " v4" : "") + (r.v6 ? " v6" : ""));
    ipv4_enabled = r.v4;
    ipv6_enabled = r.v6;
    queue({r.url, "rest"});
    EXPECT_FALSE(resolve_url(ref_, str(r.url)));
    strings expected = r.steps;
    expected.push_back("rest");
    EXPECT_EQ(queued(), expected);
  }
}

TEST_F(DestinationWalk, AddressStepsFromTheCache) {
  global_resolver.add_cache(str("proxy.example"), str("192.0.2.20\n192.0.2.21"), 60, dns_type_a, false);
  global_resolver.add_cache(str("proxy.example"), str("[2001:db8::20]"), 60, dns_type_aaaa, false);
  global_resolver.add_cache(str("alias.example"), str("proxy.example"), 60, dns_type_cname, false);
  global_resolver.add_cache(str("none.example"), str(), 60, dns_type_a, false);
  struct row {
    const char* step;
    strings after;
  } rows[] = {
      {"a udp proxy.example 5070", {"udp 192.0.2.20 5070"}},
      {"a tls alias.example", {"tls 192.0.2.20 5060"}},
      {"aaaa tcp proxy.example 5080", {"tcp [2001:db8::20] 5080"}},
      {"a udp none.example 5060", {}},
      {"a udp 2001:db8::1 5060", {}},          // wrong family: dropped
      {"aaaa udp 192.0.2.1 5060", {}},
      {"a udp 192.0.2.1 5062", {"udp 192.0.2.1 5062"}},
      {"aaaa udp [2001:db8::2] 5062", {"udp [2001:db8::2] 5062"}},
      {"a sctp proxy.example 5060", {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.step);
    queue({r.step, "rest"});
    bool aaaa = std::string(r.step).rfind("aaaa", 0) == 0;
    EXPECT_FALSE(aaaa ? resolve_aaaa(ref_, str(r.step)) : resolve_a(ref_, str(r.step)));
    strings expected = r.after;
    expected.push_back("rest");
    EXPECT_EQ(queued(), expected);
  }
  EXPECT_TRUE(logged("Unknown transport layer sctp"));
  EXPECT_TRUE(global_resolver.requests.empty());
}

TEST_F(DestinationWalk, SendStepsAndRetransmission) {
  packet_->retransmit = true;
  walk({"udp 192.0.2.10 5060", "tcp 192.0.2.11 5060"});
  EXPECT_EQ(events(), strings{"send udp:192.0.2.10:5060"});
  EXPECT_TRUE(packet_->retransmit_timer.is_armed());
  EXPECT_EQ(packet_->backoff, 1);
  EXPECT_EQ(queued(), strings{"tcp 192.0.2.11 5060"});  // kept as the alternative
  route_pending_packet(ref_);
  EXPECT_EQ(events().back(), "send tcp:192.0.2.11:5060");
  EXPECT_FALSE(packet_->retransmit_timer.is_armed());

  // A message that needs a secure transport never goes over UDP.
  events().clear();
  packet_->message.secure_transport = true;
  walk({"udp 192.0.2.10 5060", "udp 192.0.2.12 5060", "tls 192.0.2.13 5061"});
  EXPECT_EQ(events(), strings{"send tls:192.0.2.13:5061"});
  events().clear();
  walk({"udp 192.0.2.10 5060"});
  EXPECT_EQ(events(), strings{"response 404 local"});

  // Unreadable addresses are never handed over.
  events().clear();
  packet_->message.secure_transport = false;
  walk({"udp not-an-address 5060", "tcp 192.0.2.1 0", "tcp 192.0.2.1 5060"});
  EXPECT_EQ(events(), strings{"send tcp:192.0.2.1:5060"});
}

TEST_F(DestinationWalk, EndOfTheQueue) {
  walk({"bogus step", "a udp none.example 5060"});
  EXPECT_TRUE(logged("Internal error: Unknown DNS resolve type bogus"));
  EXPECT_EQ(global_resolver.requests.size(), 1u);  // waits for the A answer
  global_resolver.add_cache(str("none.example"), str(), 60, dns_type_a, false);
  route_pending_packet(ref_);
  EXPECT_TRUE(logged("Could not determine destination address on 7"));
  EXPECT_EQ(events(), strings{"response 404 local"});

  events().clear();
  packet_->message.method = method_ack;
  walk({"a udp none.example 5060"});
  EXPECT_TRUE(events().empty());  // an ACK gets no answer

  packet_->message.is_request = false;  // nor does a response
  packet_->message.method = sip_version;
  packet_->message.status = 200;
  walk({});
  EXPECT_TRUE(events().empty());
}

TEST_F(DestinationWalk, StepLimit) {
  strings many(60, "a udp 2001:db8::1 5060");  // each dropped, each counted
  walk(many);
  EXPECT_EQ(packet_->resolve_steps, 51);
  EXPECT_TRUE(logged("Cannot route packet 7 (too many iterations): a udp 2001:db8::1 5060"));
  EXPECT_TRUE(packet_->resolve_queue.empty());
  EXPECT_TRUE(events().empty());  // no answer: the time-out ends it
}

TEST_F(DestinationWalk, TrunkDiscovery) {
  // The discovery feeds the trunk's pending sets and publishes them at the end.
  trunk& t1 = trunk_table_find_or_add(str("t1"));
  t1.aadr = str("x");
  out_post_observer = [](const str&) {};
  packet_->message.method = method_discover;
  global_resolver.add_cache(str("carrier.example"), str("192.0.2.31\n192.0.2.32"), 60, dns_type_a, false);
  global_resolver.add_cache(str("carrier.example"), str("[2001:db8::5]"), 60, dns_type_aaaa, false);
  global_resolver.add_cache(str("v4only.example"), str("192.0.2.40"), 60, dns_type_a, false);
  global_resolver.add_cache(str("v4only.example"), str(), 60, dns_type_aaaa, false);
  walk({"discover 198.51.100.0/24", "discover 192.0.2.5", "discover carrier.example:5060",
        "discover v4only.example", "udp 192.0.2.50 5060"});
  EXPECT_EQ(events(), (strings{"erase call-1"}));
  EXPECT_EQ(t1.inbound, (std::set<str>{str("198.51.100.0/24"), str("192.0.2.5"), str("192.0.2.31:5060"),
                                       str("192.0.2.32:5060"), str("[2001:db8::5]:5060"), str("192.0.2.40")}));
  EXPECT_EQ(t1.trusted, (std::set<str>{str("udp:192.0.2.50:5060")}));
  EXPECT_TRUE(logged("Trunk t1: Received reply for discover method"));

  // A name not yet known waits for its A answer, then for its AAAA answer.
  events().clear();
  walk({"discover fresh.example"});
  ASSERT_EQ(global_resolver.pending.count(str("A fresh.example")), 1u);
  global_resolver.add_cache(str("fresh.example"), str("192.0.2.60"), 60, dns_type_a, false);
  route_pending_packet(ref_);
  ASSERT_EQ(global_resolver.pending.count(str("AAAA fresh.example")), 1u);
  EXPECT_TRUE(events().empty());
  out_post_observer = nullptr;
  trunk_table.clear();
}

TEST_F(DestinationWalk, WaitsForTheResolver) {
  dns_test::child_process stub;
  int port = 0;
  if (!dns_test::start_stub(stub, port)) GTEST_SKIP() << "python3 stub server did not start";
  dns_test::test_servers() = {ip_endpoint(parse_ip_adr(str("127.0.0.1")), port)};
  walk({"url sip:host.test:5070", "udp 192.0.2.99 5060"});
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(queued().front(), "a udp host.test 5070");
  poll_set set;
  uint64_t end = now_ns() + static_cast<uint64_t>(ms_to_ns(5000));
  while (events().empty() && now_ns() < end) sip_dns_pass(set, 20);
  EXPECT_EQ(events(), strings{"send udp:192.0.2.100:5070"});
  EXPECT_EQ(queued(), (strings{"aaaa udp host.test 5070", "udp 192.0.2.99 5060"}));
  stub.stop();
}

}  // namespace
