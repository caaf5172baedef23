// The NAPTR, SRV and ENUM steps against real DNS servers on loopback:
// dnsmasq serving NAPTR, SRV and address records (sip:x@ex.test goes over
// TLS to the best target and on to the next one; ENUM turns +1234 into its
// URI), and the dnslib stub of tests/server/dns, whose alias answers loop. The
// walk runs on the test's thread; the SIP DNS thread's pass reads the
// answers.
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/poll_set.h"
#include "server/dns/sip_dns_thread.h"
#include "server/transport/naptr_srv.h"
#include "tests/server/dns/dns_peers.h"
#include "tests/server/transport/walk_fixture.h"

namespace {

using namespace walk_test;
using dns_test::text;

// ex.test: TLS first (order 10), UDP behind it; two TLS servers of which
// best answers first. ex2.test: the best TLS server has no address. The
// ENUM domain of +1234 under e164.test names sip:info@ex.test.
const std::vector<std::string> records = {
    "--naptr-record=ex.test,10,10,S,SIPS+D2T,,_sips._tcp.ex.test",
    "--naptr-record=ex.test,20,10,S,SIP+D2U,,_sip._udp.ex.test",
    "--srv-host=_sips._tcp.ex.test,next.ex.test,5062,20,0",
    "--srv-host=_sips._tcp.ex.test,best.ex.test,5061,10,0",
    "--srv-host=_sip._udp.ex.test,udp.ex.test,5060,10,0",
    "--host-record=best.ex.test,127.0.0.2",
    "--host-record=next.ex.test,127.0.0.3",
    "--host-record=udp.ex.test,127.0.0.4",
    "--naptr-record=ex2.test,10,10,S,SIPS+D2T,,_sips._tcp.ex2.test",
    "--srv-host=_sips._tcp.ex2.test,gone.ex2.test,5061,10,0",
    "--srv-host=_sips._tcp.ex2.test,next.ex.test,5063,20,0",
    "--naptr-record=4.3.2.1.e164.test,100,10,U,E2U+sip,!^.*$!sip:info@ex.test!",
};

class NaptrSrvPeers : public DestinationWalk {
 protected:
  void TearDown() override {
    peer_.stop();
    DestinationWalk::TearDown();
  }
  bool use_dnsmasq() {
    int port = 0;
    if (!dns_test::start_dnsmasq(peer_, port, records)) return false;
    dns_test::test_servers() = {ip_endpoint(parse_ip_adr(str("127.0.0.1")), port)};
    return true;
  }
  bool use_loop_stub() {
    int port = 0;
    if (!dns_test::start_loop_stub(peer_, port)) return false;
    dns_test::test_servers() = {ip_endpoint(parse_ip_adr(str("127.0.0.1")), port)};
    return true;
  }
  // Serves the resolver until done() or the wait ends.
  template <typename F>
  bool run_until(F done, int wait_ms = 10000) {
    return dns_test::serve_resolver_until(done, wait_ms);
  }
  bool walk_until_sent(const strings& steps) {
    events().clear();
    walk(steps);
    return run_until([] { return !events().empty(); });
  }
  int queries() {
    peer_.poll_output();
    int n = 0;
    const std::string& out = peer_.output();
    for (size_t at = out.find("Q "); at != std::string::npos; at = out.find("Q ", at + 2)) n++;
    return n;
  }

  dns_test::child_process peer_;
};

TEST_F(NaptrSrvPeers, BestTargetOverTlsThenTheNext) {
  if (!use_dnsmasq()) GTEST_SKIP() << "dnsmasq did not start";
  ASSERT_TRUE(walk_until_sent({"url sip:x@ex.test"}));
  EXPECT_EQ(events(), strings{"send tls:127.0.0.2:5061"});
  // What is left are the alternatives, best first.
  strings rest = queued();
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.front(), "aaaa tls best.ex.test 5061");

  // The destination failed: the retransmission timer moves on.
  events().clear();
  resend_packet(ref_);
  ASSERT_TRUE(run_until([] { return !events().empty(); }));
  EXPECT_EQ(events(), strings{"send tls:127.0.0.3:5062"});

  // With only UDP wanted the NAPTR record of UDP leads.
  ASSERT_TRUE(walk_until_sent({"url sip:x@ex.test;transport=udp"}));
  EXPECT_EQ(events(), strings{"send udp:127.0.0.4:5060"});
}

TEST_F(NaptrSrvPeers, BestTargetWithoutAddressFailsOver) {
  if (!use_dnsmasq()) GTEST_SKIP() << "dnsmasq did not start";
  ASSERT_TRUE(walk_until_sent({"url sip:x@ex2.test"}));
  EXPECT_EQ(events(), strings{"send tls:127.0.0.3:5063"});
}

TEST_F(NaptrSrvPeers, EnumTurnsTheNumberIntoItsUri) {
  if (!use_dnsmasq()) GTEST_SKIP() << "dnsmasq did not start";
  packet_->message.request_uri = uri(str("sip:+1234@e164.test;enum=true"));
  ASSERT_TRUE(walk_until_sent({"enum 4.3.2.1.e164.test"}));
  EXPECT_EQ(text(packet_->message.request_uri.to_string()), "sip:info@ex.test");
  EXPECT_EQ(events(), strings{"send tls:127.0.0.2:5061"});
}

TEST_F(NaptrSrvPeers, LoopingAliasesEndWithAnError) {
  if (!use_loop_stub()) GTEST_SKIP() << "dnslib stub did not start";
  for (const char* name : {"loop.test", "pair.test", "self.test", "deep1.test"}) {
    SCOPED_TRACE(name);
    events().clear();
    packet_->resolve_steps = 0;
    std::string step = std::string("naptr ") + name + " tls";
    walk({step});
    // The walk ends: with the step limit, or with the local 404 once every
    // step has found nothing.
    ASSERT_TRUE(run_until([&] { return packet_->resolve_queue.empty() && global_resolver.requests.empty(); },
                          20000));
    EXPECT_TRUE(events().empty() || events() == strings{"response 404 local"});
    EXPECT_LE(packet_->resolve_steps, packet_->resolve_limit + 1);
  }
  EXPECT_LT(queries(), 4 * 60);
}

TEST_F(NaptrSrvPeers, LoopingBestServerFailsOverToTheNext) {
  if (!use_loop_stub()) GTEST_SKIP() << "dnslib stub did not start";
  ASSERT_TRUE(walk_until_sent({"url sip:x@fo.test"}));
  EXPECT_EQ(events(), strings{"send tls:127.0.0.5:5062"});
  EXPECT_LT(packet_->resolve_steps, 20);  // the loop cost a few steps, not the walk
}

}  // namespace
