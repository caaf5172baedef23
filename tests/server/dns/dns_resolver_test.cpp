// The resolver against real servers on loopback: the scripted stub server
// (resends, negative answers with SOA, alias chains, spoofed answers) and
// dnsmasq. The SIP DNS thread's pass runs on the test's thread; resends are
// run from the SIP timer queue by hand instead of waiting for them.
#include <algorithm>
#include <set>
#include <sstream>

#include "foundation/clock.h"
#include "foundation/ip_address.h"
#include "foundation/poll_set.h"
#include "foundation/timer.h"
#include "server/dns/sip_dns_thread.h"
#include "tests/server/dns/dns_peers.h"
#include "tests/server/dns/dns_test_util.h"

namespace {

using dns_test::child_process;
using dns_test::text;

std::vector<std::string>& completed() {
  static std::vector<std::string> done;
  return done;
}
void on_done(const str& tag) { completed().push_back(text(tag)); }
callback_argument done_with(const char* tag) { return callback_argument(&on_done, str(tag)); }

struct query_line {
  unsigned id;
  int port;
  std::string name;
  int type;
};

class DnsResolver : public dns_test::resolver_fixture {
 protected:
  void SetUp() override {
    resolver_fixture::SetUp();
    completed().clear();
  }
  void TearDown() override {
    peer_.stop();
    resolver_fixture::TearDown();
  }

  // Starts the stub server and makes it the only server.
  void use_stub() {
    int port = 0;
    if (!dns_test::start_stub(peer_, port)) GTEST_SKIP() << "python3 stub server did not start";
    dns_test::test_servers() = {ip_endpoint(parse_ip_adr(str("127.0.0.1")), port)};
  }
  void use_dnsmasq(const std::vector<std::string>& records) {
    int port = 0;
    if (!dns_test::start_dnsmasq(peer_, port, records)) GTEST_SKIP() << "dnsmasq did not start";
    dns_test::test_servers() = {ip_endpoint(parse_ip_adr(str("127.0.0.1")), port)};
  }

  // Passes of the SIP DNS thread until done holds; false after 5 s.
  template <typename F>
  bool run_until(F done) {
    poll_set set;
    uint64_t end = now_ns() + static_cast<uint64_t>(ms_to_ns(5000));
    while (!done()) {
      if (now_ns() > end) return false;
      sip_dns_pass(set, 20);
      peer_.poll_output();
    }
    return true;
  }
  bool run_until_completed(size_t n) {
    return run_until([&] { return completed().size() >= n; });
  }

  // The queries the stub has logged so far.
  std::vector<query_line> queries() {
    peer_.poll_output();
    std::vector<query_line> out;
    std::istringstream in(peer_.output());
    std::string word;
    query_line q;
    while (in >> word >> q.id >> q.port >> q.name >> q.type)
      if (word == "Q") out.push_back(q);
    return out;
  }
  size_t queries_for(const std::string& name) {
    size_t n = 0;
    for (const query_line& q : queries()) n += q.name == name;
    return n;
  }
  bool wait_queries_for(const std::string& name, size_t n) {
    return run_until([&] { return queries_for(name) >= n; });
  }

  std::set<std::string> cache_keys() {
    std::set<std::string> keys;
    for (auto& [key, entry] : global_resolver.cache) keys.insert(text(key));
    return keys;
  }
  int expiry_of(const char* key) { return global_resolver.cache[str(key)].expiry.seconds_left(); }

  child_process peer_;
};

TEST_F(DnsResolver, AliasLoopEndsAsAFailedAnswer) {
  use_stub();
  // The first answer is an alias whose target is still unknown: open.
  global_resolver.request_dns(str("loopa.test"), dns_type_a, done_with("a"));
  ASSERT_TRUE(run_until_completed(1));
  EXPECT_EQ(lookup("loopa.test", dns_type_a), "<miss>");
  EXPECT_EQ(text(global_resolver.canonical_name(str("loopa.test"))), "loopb.test");
  // The target's alias closes the loop: the question is answered as failed,
  // and so is every name of the loop, so its askers stop asking.
  global_resolver.request_dns(str("loopb.test"), dns_type_a, done_with("b"));
  ASSERT_TRUE(run_until_completed(2));
  EXPECT_TRUE(logged("DNS: Aliases of loopb.test loop, no answer"));
  EXPECT_EQ(lookup("loopb.test", dns_type_a), "");
  EXPECT_EQ(lookup("loopa.test", dns_type_a), "");
  // A loop within one answer ends at once.
  global_resolver.request_dns(str("pairloop.test"), dns_type_aaaa, done_with("p"));
  ASSERT_TRUE(run_until_completed(3));
  EXPECT_EQ(lookup("pairloop.test", dns_type_aaaa), "");
  EXPECT_EQ(queries_for("pairloop.test"), 1u);
}

TEST_F(DnsResolver, ResendAfterADroppedQuery) {
  use_stub();
  global_resolver.request_dns(str("drop1.test"), dns_type_a, done_with("drop1"));
  ASSERT_TRUE(wait_queries_for("drop1.test", 1));
  EXPECT_TRUE(completed().empty());
  sip_timer_queue.next();  // the first resend, without waiting 500 ms
  ASSERT_TRUE(run_until_completed(1));
  EXPECT_EQ(lookup("drop1.test", dns_type_a), "192.0.2.1");
  std::vector<query_line> q = queries();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].id, q[1].id);
  EXPECT_TRUE(global_resolver.requests.empty());
  EXPECT_TRUE(global_resolver.pending.empty());
}

TEST_F(DnsResolver, NegativeAnswersLiveAsTheSoaSays) {
  use_stub();
  struct row {
    const char* name;
    dns_type type;
    const char* key;
    int ttl;  // smaller of the SOA's TTL and its MINIMUM
  } rows[] = {{"nx.test", dns_type_a, "A nx.test", 45},
              {"nxshort.test", dns_type_a, "A nxshort.test", 20},
              {"nodata.test", dns_type_aaaa, "AAAA nodata.test", 30}};
  size_t n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    global_resolver.request_dns(str(r.name), r.type, done_with(r.name));
    ASSERT_TRUE(run_until_completed(++n));
    bool hit = false;
    EXPECT_EQ(lookup(r.name, r.type, false, &hit), "");
    EXPECT_TRUE(hit);
    EXPECT_EQ(expiry_of(r.key), r.ttl);
  }
}

TEST_F(DnsResolver, OnlyTheQuestionAndItsAliasChainAreCached) {
  use_stub();
  global_resolver.request_dns(str("chain.test"), dns_type_a, done_with("chain"));
  ASSERT_TRUE(run_until_completed(1));
  // evil.test and other.test in the answer, victim.test in the additional
  // section: none of them was asked about.
  EXPECT_EQ(cache_keys(), (std::set<std::string>{"A end.test", "CNAME chain.test", "CNAME mid.test"}));
  EXPECT_EQ(lookup("end.test", dns_type_a, true), "192.0.2.7\n192.0.2.8");
  EXPECT_EQ(lookup("chain.test", dns_type_a, true), "192.0.2.7");
  EXPECT_EQ(text(global_resolver.canonical_name(str("chain.test"))), "end.test");
}

TEST_F(DnsResolver, SpoofedAnswersAreDropped) {
  use_stub();
  global_resolver.request_dns(str("spoof.test"), dns_type_a, done_with("spoof"));
  ASSERT_TRUE(run_until_completed(1));
  // Let the spoof from the other port arrive too, whenever it comes.
  run_until([&] { return count_logged("DNS: Dropped datagram from 127.0.0.1:") >= 1; });
  EXPECT_EQ(lookup("spoof.test", dns_type_a, true), "192.0.2.9");
  EXPECT_EQ(cache_keys(), (std::set<std::string>{"A spoof.test"}));
  EXPECT_EQ(count_logged("DNS: Datagram with a foreign id"), 1);
  EXPECT_EQ(count_logged("DNS: Answer with id"), 2);  // wrong name, wrong type
  EXPECT_EQ(count_logged("DNS: Dropped datagram from 127.0.0.1:"), 1);
}

TEST_F(DnsResolver, SameQuestionTwiceSendsOneQuery) {
  use_stub();
  global_resolver.request_dns(str("twice.test"), dns_type_a, done_with("first"));
  global_resolver.request_dns(str("TWICE.test."), dns_type_a, done_with("second"));
  EXPECT_TRUE(logged("DNS: we have already a request pending for this address A twice.test"));
  ASSERT_TRUE(run_until_completed(2));
  EXPECT_EQ(completed(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(queries_for("twice.test"), 1u);
}

TEST_F(DnsResolver, IdsAndSourcePortsAreRandom) {
  use_stub();
  const int n = 16;
  for (int i = 0; i < n; i++)
    global_resolver.request_dns(str::format("r%d.test", fmt_int(i)), dns_type_a, done_with("r"));
  ASSERT_TRUE(run_until_completed(n));
  std::vector<query_line> q = queries();
  ASSERT_EQ(q.size(), static_cast<size_t>(n));
  std::set<unsigned> ids;
  std::set<int> ports;
  int id_steps = 0, port_steps = 0;
  for (int i = 0; i < n; i++) {
    ids.insert(q[i].id);
    ports.insert(q[i].port);
    if (i > 0) {
      id_steps += q[i].id == q[i - 1].id + 1;
      port_steps += q[i].port == q[i - 1].port + 1 || q[i].port == q[i - 1].port;
    }
  }
  EXPECT_EQ(ids.size(), static_cast<size_t>(n));
  EXPECT_EQ(ports.size(), static_cast<size_t>(n));
  EXPECT_LT(id_steps, 3);  // a counter would give 15
  EXPECT_LT(port_steps, 3);
  EXPECT_GE(*ports.begin(), 1024);
}

TEST_F(DnsResolver, GivesUpAfterSevenSends) {
  use_stub();
  global_resolver.request_dns(str("silent.test"), dns_type_srv, done_with("silent"));
  for (size_t sent = 1; sent <= 7; sent++) {
    SCOPED_TRACE(sent);
    ASSERT_TRUE(wait_queries_for("silent.test", sent));
    ASSERT_TRUE(completed().empty());
    sip_timer_queue.next();
  }
  EXPECT_EQ(completed().size(), 1u);
  EXPECT_EQ(count_logged("DNS: 7 retry attempts failed for Id "), 1);
  bool hit = false;
  EXPECT_EQ(lookup("silent.test", dns_type_srv, false, &hit), "");
  EXPECT_TRUE(hit);
  EXPECT_EQ(expiry_of("SRV silent.test"), 10);
  EXPECT_TRUE(global_resolver.requests.empty());
  EXPECT_EQ(queries_for("silent.test"), 7u);
}

TEST_F(DnsResolver, AServerThatAnswersAResendIsAskedFirst) {
  use_stub();
  // A first server that never answers: a bound socket nobody reads.
  udp_socket mute;
  ASSERT_TRUE(mute.open(0, parse_ip_adr(str("127.0.0.1")), true));
  ip_endpoint stub = dns_test::test_servers()[0];
  dns_test::test_servers() = {mute.local_endpoint(), stub};
  global_resolver.request_dns(str("first.test"), dns_type_a, done_with("first"));
  EXPECT_EQ(queries_for("first.test"), 0u);
  sip_timer_queue.next();  // the resend goes to both
  ASSERT_TRUE(run_until_completed(1));
  EXPECT_FALSE(global_resolver.server != stub);
  global_resolver.request_dns(str("second.test"), dns_type_a, done_with("second"));
  ASSERT_TRUE(run_until_completed(2));  // no resend needed now
  EXPECT_EQ(queries_for("second.test"), 1u);
}

TEST_F(DnsResolver, RefusedRequests) {
  for (const char* name : {"", " . "}) {
    SCOPED_TRACE(name);
    log_.reset();
    global_resolver.request_dns(str(name), dns_type_a, done_with("empty"));
    EXPECT_TRUE(logged("DNS: Cannot resolve empty DNS address"));
  }
  EXPECT_TRUE(global_resolver.requests.empty());
  // No server at all: the request waits and is given up in the end.
  global_resolver.request_dns(str("lonely.test"), dns_type_a, done_with("lonely"));
  EXPECT_TRUE(logged("DNS: No server found"));
  for (int i = 0; i < 7; i++) sip_timer_queue.next();
  EXPECT_EQ(completed(), (std::vector<std::string>{"lonely"}));
}

TEST_F(DnsResolver, DotlessNamesAreAskedWithTheSearchDomain) {
  use_stub();
  dns_test::test_domain() = str("corp.test");
  global_resolver.request_dns(str("pbx"), dns_type_a, done_with("pbx"));
  ASSERT_TRUE(run_until_completed(1));
  EXPECT_EQ(queries_for("pbx.corp.test"), 1u);
  EXPECT_EQ(lookup("pbx", dns_type_a), "192.0.2.100");
}

// Hostile datagrams handed straight to the intake from the server's
// address: none completes the request or changes the cache.
TEST_F(DnsResolver, GarbageFromTheServerIsIgnored) {
  ip_endpoint server(parse_ip_adr(str("127.0.0.1")), 53000);
  dns_test::test_servers() = {server};
  global_resolver.request_dns(str("g.test"), dns_type_a, done_with("g"));
  ASSERT_EQ(global_resolver.requests.size(), 1u);
  str query = global_resolver.requests.begin()->second->query;
  uint32_t seed = 99;
  for (int round = 0; round < 5000; round++) {
    str m = query;
    m.set_at(2, static_cast<char>(0x81));  // a response, so the checks go deeper
    int flips = 1 + round % 5;
    for (int k = 0; k < flips; k++) {
      seed = seed * 1103515245 + 12345;
      int at = 2 + static_cast<int>((seed >> 16) % static_cast<uint32_t>(m.length() - 2));
      m.set_at(at, static_cast<char>(seed >> 8));
    }
    if (round % 3 == 0) m += str::str_repeat(static_cast<char>(seed), static_cast<int32_t>(seed % 40));
    if (m == query) continue;
    global_resolver.on_pdu_available(m, server);
  }
  // Some mutations are well-formed answers without records; they may
  // complete the request with a negative entry and nothing else.
  for (auto& [key, entry] : global_resolver.cache) EXPECT_EQ(text(entry.value), "") << text(key);
}

TEST_F(DnsResolver, DnsmasqRecords) {
  use_dnsmasq({"--host-record=h.test,10.1.1.1", "--host-record=h.test,10.1.1.2",
               "--cname=alias.test,h.test", "--srv-host=_sip._udp.s.test,h.test,5060,10,20",
               "--naptr-record=n.test,10,20,S,SIP+D2U,,_sip._udp.n.test"});
  struct row {
    const char* name;
    dns_type type;
    const char* key;
    const char* value;  // whole value, lines sorted
  } rows[] = {
      {"h.test", dns_type_a, "A h.test", "10.1.1.1\n10.1.1.2"},
      {"_sip._udp.s.test", dns_type_srv, "SRV _sip._udp.s.test", "10 20 h.test 5060\r\n"},
      {"n.test", dns_type_naptr, "NAPTR n.test", "10 20 S SIP+D2U - _sip._udp.n.test\r\n"},
      {"nx.test", dns_type_a, "A nx.test", ""},
      {"h.test", dns_type_aaaa, "AAAA h.test", ""},
  };
  size_t n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.key);
    global_resolver.request_dns(str(r.name), r.type, done_with(r.key));
    ASSERT_TRUE(run_until_completed(++n));
    ASSERT_TRUE(global_resolver.cache.count(str(r.key)));
    std::string value = text(global_resolver.cache[str(r.key)].value);
    if (r.type == dns_type_a) {
      std::vector<std::string> lines;
      std::istringstream in(value);
      for (std::string l; std::getline(in, l);) lines.push_back(l);
      std::sort(lines.begin(), lines.end());
      value.clear();
      for (const std::string& l : lines) value += (value.empty() ? "" : "\n") + l;
    }
    EXPECT_EQ(value, r.value);
  }
  // The SRV answer's additional address records are not taken.
  global_resolver.cache.erase(str("A h.test"));
  global_resolver.request_dns(str("_sip._udp.s.test"), dns_type_srv, done_with("again"));
  ASSERT_TRUE(run_until_completed(++n));
  EXPECT_EQ(cache_keys().count("A h.test"), 0u);

  global_resolver.request_dns(str("alias.test"), dns_type_a, done_with("alias"));
  ASSERT_TRUE(run_until_completed(++n));
  EXPECT_EQ(text(global_resolver.canonical_name(str("alias.test"))), "h.test");
  std::string first = lookup("alias.test", dns_type_a, true);
  EXPECT_TRUE(first == "10.1.1.1" || first == "10.1.1.2") << first;
}

}  // namespace
