// The NAPTR, ENUM and SRV steps with the cache filled by hand: ranking,
// flags, services and wanted transports, the fallback of a name without
// NAPTR records, ENUM rewriting the request URI (and skipping regexps that
// pass their bounds), SRV targets and the discovery allowance.
#include "server/transport/naptr_srv.h"

#include <string>
#include <vector>

#include "foundation/net_info.h"
#include "tests/server/transport/walk_fixture.h"

namespace {

using namespace walk_test;
using dns_test::text;

strings lines(const std::vector<str>& v) {
  strings out;
  for (const str& s : v) out.push_back(text(s));
  return out;
}

uint32_t fixed_random_value = 0;
uint32_t fixed_random() { return fixed_random_value; }

TEST(DnsRanking, OrdersByFirstThenSecond) {
  struct row {
    const char* answer;
    bool randomise;
    uint32_t r;  // the share draw when randomising
    strings ranked;
  } rows[] = {
      {"20 10 a\r\n10 20 b\r\n10 10 c\r\n", false, 0, {"10 10 c", "10 20 b", "20 10 a"}},
      // equal ranks keep answer order; LF, CR and CR LF all end lines
      {"10 10 x\n10 10 y\r10 10 z\r\n", false, 0, {"10 10 x", "10 10 y", "10 10 z"}},
      // the first empty line ends the answer
      {"5 5 a\r\n\r\n1 1 b\r\n", false, 0, {"5 5 a"}},
      {"", false, 0, {}},
      // words that are no numbers read as 0
      {"x y late\r\n1 1 early\r\n", false, 0, {"x y late", "1 1 early"}},
      // SRV: priority first; within it the larger share first
      {"20 0 b 5060\r\n10 0 a 5060\r\n", true, 32767, {"10 0 a 5060", "20 0 b 5060"}},
      {"10 1 light 5060\r\n10 1000 heavy 5060\r\n", true, 32767, {"10 1000 heavy 5060", "10 1 light 5060"}},
      // a draw of 0 gives every line a share of 0: answer order stays
      {"10 1 light 5060\r\n10 1000 heavy 5060\r\n", true, 0, {"10 1 light 5060", "10 1000 heavy 5060"}},
      {"10 0 one 1\r\n10 0 two 2\r\n", true, 32767, {"10 0 one 1", "10 0 two 2"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.answer);
    fixed_random_value = r.r;
    srv_share_random = fixed_random;
    EXPECT_EQ(lines(sort_dns_records(str(r.answer), r.randomise)), r.ranked);
  }
  srv_share_random = nullptr;
}

TEST(DnsRanking, LargerWeightUsuallyFirstAndManyRecords) {
  int heavy_first = 0;
  for (int i = 0; i < 200; i++)
    heavy_first += text(sort_dns_records(str("10 1 light 5060\r\n10 1000 heavy 5060\r\n"), true)[0]) ==
                   "10 1000 heavy 5060";
  EXPECT_GT(heavy_first, 180);

  // More lines than fit the ranking's own array still rank stably.
  std::string answer;
  for (int i = 0; i < 100; i++) answer += std::to_string(100 - i % 3) + " 0 t" + std::to_string(i) + " 1\r\n";
  std::vector<str> ranked = sort_dns_records(str(answer.c_str()), false);
  ASSERT_EQ(ranked.size(), 100u);
  EXPECT_EQ(text(ranked[0]), "98 0 t2 1");
  EXPECT_EQ(text(ranked[1]), "98 0 t5 1");
  EXPECT_EQ(text(ranked[99]), "100 0 t99 1");
}

TEST(NaptrFlags, ReadsEachFlagInEitherCase) {
  struct row {
    const char* text;
    bool s, a, u, p;
  } rows[] = {
      {"S", true, false, false, false}, {"a", false, true, false, false}, {"uP", false, false, true, true},
      {"-", false, false, false, false}, {"", false, false, false, false}, {"xsz", true, false, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    naptr_flags f = parse_naptr_flags(str(r.text));
    EXPECT_EQ(f.s, r.s);
    EXPECT_EQ(f.a, r.a);
    EXPECT_EQ(f.u, r.u);
    EXPECT_EQ(f.p, r.p);
  }
}

class NaptrSteps : public DestinationWalk {
 protected:
  void naptr(const char* name, const char* answer) {
    global_resolver.add_cache(str(name), str(answer), 60, dns_type_naptr, false);
  }
  void srv(const char* name, const char* answer) {
    global_resolver.add_cache(str(name), str(answer), 60, dns_type_srv, false);
  }
  // Runs one step handler on a queue of that step and "rest"; the steps
  // before "rest" are what it put in front.
  strings run(const char* step) {
    queue({step, "rest"});
    bool waits = std::string(step).rfind("srv", 0) == 0 ? resolve_srv(ref_, str(step))
                                                        : resolve_naptr(ref_, str(step));
    EXPECT_FALSE(waits) << step;
    return queued();
  }
};

TEST_F(NaptrSteps, ServicesTransportsAndFlags) {
  naptr("three.test",
        "30 10 S SIP+D2U - r3.test\r\n10 10 S SIPS+D2T - r1.test\r\n20 10 s sip+d2t - r2.test\r\n");
  naptr("same.test", "10 10 S SIP+D2U - first.test\r\n10 10 S SIP+D2U - second.test\r\n");
  naptr("a.test", "10 10 A SIP+D2U - x.test\r\n");
  naptr("atls.test", "10 10 A SIPS+D2T - x.test\r\n");
  naptr("noflag.test", "10 10 - SIP+D2U - x.test\r\n");
  naptr("pflag.test", "10 10 P SIP+D2U - x.test\r\n");
  naptr("uflag.test", "10 10 U SIP+D2U - sip:x@y.test\r\n");
  naptr("odd.test", "10 10 S SIP+D2S - x.test\r\n10 10 S SIPS+D2U - y.test\r\n10 10 S E2U+sip - z.test\r\n");
  naptr("norepl.test", "10 10 S SIP+D2U - \r\n");
  naptr("runs.test", "10 10 S SIP:+D2U - x.test\r\n10 10 S +SIP+D2U - y.test\r\n");
  struct row {
    const char* step;
    strings front;
  } rows[] = {
      {"naptr three.test", {"srv tls r1.test", "srv tcp r2.test", "srv udp r3.test"}},
      {"naptr three.test udp", {"srv udp r3.test"}},
      {"naptr three.test tcp", {"srv tcp r2.test"}},
      {"naptr three.test tls", {"srv tls r1.test"}},
      {"naptr same.test", {"srv udp first.test", "srv udp second.test"}},
      {"naptr a.test", {"aaaa udp x.test 5060", "a udp x.test 5060"}},
      {"naptr atls.test", {"aaaa tls x.test 5061", "a tls x.test 5061"}},
      {"naptr noflag.test", {}},
      {"naptr pflag.test", {"url x.test"}},
      {"naptr uflag.test", {"url sip:x@y.test"}},
      {"naptr odd.test", {}},
      {"naptr norepl.test", {}},
      // a run of separators is one cut; a leading one ends the reading at once
      {"naptr runs.test", {"srv udp x.test"}},
      // an ENUM step reads only E2U records
      {"enum three.test", {}},
      // no name: nothing to ask, nothing to wait for
      {"naptr", {}},
      {"enum", {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.step);
    strings expected = r.front;
    expected.push_back("rest");
    EXPECT_EQ(run(r.step), expected);
  }
  EXPECT_TRUE(logged("NAPTR: No flag set"));
  EXPECT_TRUE(logged("P Flag on NAPTR record ignored"));
  EXPECT_TRUE(global_resolver.requests.empty());
}

TEST_F(NaptrSteps, AddressFamiliesGateTheAddressSteps) {
  naptr("a.test", "10 10 A SIP+D2T - x.test\r\n");
  ipv6_enabled = false;
  EXPECT_EQ(run("naptr a.test"), (strings{"a tcp x.test 5060", "rest"}));
  ipv6_enabled = true;
  ipv4_enabled = false;
  EXPECT_EQ(run("naptr a.test"), (strings{"aaaa tcp x.test 5060", "rest"}));
}

TEST_F(NaptrSteps, NoRecordsFallBackToSrvNamesAndAddresses) {
  naptr("bare.test", "");
  naptr("port.test", "");
  struct row {
    const char* step;
    strings front;
  } rows[] = {
      {"naptr bare.test",
       {"srv tls _sip._tls.bare.test", "srv tls _sips._tcp.bare.test", "srv tcp _sip._tcp.bare.test",
        "srv udp _sip._udp.bare.test", "aaaa udp bare.test 5060", "a udp bare.test 5060"}},
      {"naptr bare.test udp", {"srv udp _sip._udp.bare.test", "aaaa udp bare.test 5060", "a udp bare.test 5060"}},
      {"naptr bare.test tcp", {"srv tcp _sip._tcp.bare.test", "aaaa tcp bare.test 5060", "a tcp bare.test 5060"}},
      {"naptr bare.test tls",
       {"srv tls _sip._tls.bare.test", "srv tls _sips._tcp.bare.test", "aaaa tls bare.test 5061",
        "a tls bare.test 5061"}},
      {"naptr port.test:5099 tcp", {"srv tcp _sip._tcp.port.test", "aaaa tcp port.test 5099", "a tcp port.test 5099"}},
      {"enum bare.test",
       {"srv tls _sip._tls.bare.test", "srv tls _sips._tcp.bare.test", "srv tcp _sip._tcp.bare.test",
        "srv udp _sip._udp.bare.test", "aaaa udp bare.test 5060", "a udp bare.test 5060"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.step);
    strings expected = r.front;
    expected.push_back("rest");
    EXPECT_EQ(run(r.step), expected);
  }
}

TEST_F(NaptrSteps, MissWaitsForTheResolverThroughTheAlias) {
  global_resolver.add_cache(str("alias.test"), str("real.test"), 60, dns_type_cname, false);
  queue({"naptr alias.test", "rest"});
  EXPECT_TRUE(resolve_naptr(ref_, str("naptr alias.test")));
  EXPECT_EQ(global_resolver.pending.count(str("NAPTR real.test")), 1u);
  EXPECT_EQ(queued(), (strings{"naptr alias.test", "rest"}));  // the step stays until the answer
  queue({"srv udp _sip._udp.alias.test", "rest"});
  EXPECT_TRUE(resolve_srv(ref_, str("srv udp _sip._udp.alias.test")));
  EXPECT_EQ(global_resolver.pending.count(str("SRV _sip._udp.alias.test")), 1u);
}

TEST_F(NaptrSteps, EnumTurnsTheNumberIntoTheRequestUri) {
  packet_->message.request_uri = uri(str("sip:+1234@e164.test;enum=true"));
  naptr("4.3.2.1.e164.test",
        "100 10 U E2U+sip !^\\+(.*)$!sip:\\1@ex.test! \r\n200 10 U E2U+sip !^.*$!sip:other@ex.test! \r\n"
        "300 10 A E2U+sip !^\\+(.*)$!h\\1.test! \r\n");
  queue({"enum 4.3.2.1.e164.test", "a udp stale.test 5060"});
  EXPECT_FALSE(resolve_naptr(ref_, str("enum 4.3.2.1.e164.test")));
  // The best record rewrites the URI and drops the old steps; a worse
  // rewriting one would name another URI than the one the request goes
  // out with.
  // Later records still read the number as it was.
  EXPECT_EQ(queued(), (strings{"url sip:1234@ex.test", "aaaa udp h1234.test 5060", "a udp h1234.test 5060"}));
  EXPECT_EQ(text(packet_->message.request_uri.to_string()), "sip:1234@ex.test");

  // S and A flags of an ENUM record; the S step leads nowhere.
  naptr("5.e164.test", "10 10 S E2U+sip - srv.test\r\n10 20 A E2U+sip - host.test\r\n");
  EXPECT_EQ(run("enum 5.e164.test"),
            (strings{"srv ? srv.test", "aaaa udp host.test 5060", "a udp host.test 5060", "rest"}));
  queue({"srv ? srv.test", "rest"});
  EXPECT_FALSE(resolve_srv(ref_, str("srv ? srv.test")));
  EXPECT_EQ(queued(), strings{"rest"});
  EXPECT_TRUE(logged("Unknown transport layer ?"));

  // The P flag of an ENUM record adds nothing.
  naptr("6.e164.test", "10 10 P E2U+sip - x.test\r\n");
  EXPECT_EQ(run("enum 6.e164.test"), strings{"rest"});
}

TEST_F(NaptrSteps, EnumRegexpsFromTheDnsAreBounded) {
  packet_->message.request_uri = uri(str("sip:+12345678901234@e164.test;enum=true"));
  // Repeated quantifiers that never match: work that grows as a power of
  // the number's length, past the budget of a regexp from the DNS (though
  // within the general one). The record is skipped although it names a
  // replacement.
  naptr("costly.test", "10 10 U E2U+sip ![0-9]*[0-9]*[0-9]*[0-9]*[0-9]*[0-9]*x!sip:a@ex.test! fallback.test\r\n");
  // No match, and a replacement: the replacement is used.
  naptr("nomatch.test", "10 10 S E2U+sip !^9$!sip:x@ex.test! repl.test\r\n");
  // No match and no replacement: skipped.
  naptr("nothing.test", "10 10 U E2U+sip !^9$!sip:x@ex.test! \r\n");
  struct row {
    const char* step;
    strings front;
  } rows[] = {
      {"enum costly.test", {}},
      {"enum nomatch.test", {"srv ? repl.test"}},
      {"enum nothing.test", {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.step);
    strings expected = r.front;
    expected.push_back("rest");
    EXPECT_EQ(run(r.step), expected);
  }
  EXPECT_TRUE(
      logged("NAPTR: Regexp ![0-9]*[0-9]*[0-9]*[0-9]*[0-9]*[0-9]*x!sip:a@ex.test! over its bounds, record skipped"));
  EXPECT_EQ(text(packet_->message.request_uri.to_string()), "sip:+12345678901234@e164.test;enum=true");

  // A number longer than a number can be is not read at all.
  packet_->message.request_uri = uri(str(("sip:" + std::string(300, '1') + "@e164.test").c_str()));
  naptr("long.test", "10 10 U E2U+sip !^(.*)$!sip:\\1@ex.test! \r\n");
  EXPECT_EQ(run("enum long.test"), strings{"rest"});
}

TEST_F(NaptrSteps, EnumResultWithABlankIsSkipped) {
  packet_->message.request_uri = uri(str("sip:+12%2034@e164.test;enum=true"));  // user "+12 34"
  naptr("blank.test", "10 10 U E2U+sip !^(.*)$!sip:\\1@ex.test! \r\n");
  EXPECT_EQ(run("enum blank.test"), strings{"rest"});
  EXPECT_EQ(text(packet_->message.request_uri.to_string()), "sip:+12%2034@e164.test;enum=true");
}

TEST_F(NaptrSteps, SrvTargetsInRankOrder) {
  srv("_sip._udp.two.test", "20 0 b.test 5070\r\n10 0 a.test 5060\r\n");
  srv("_sip._tcp.lit.test", "10 0 192.0.2.7 5080\r\n20 0 name.test 5081\r\n");
  srv("_sip._udp.none.test", "");
  struct row {
    const char* step;
    strings front;
  } rows[] = {
      {"srv udp _sip._udp.two.test", {"a udp a.test 5060", "aaaa udp a.test 5060", "a udp b.test 5070", "aaaa udp b.test 5070"}},
      {"srv tcp _sip._tcp.lit.test", {"tcp 192.0.2.7 5080", "a tcp name.test 5081", "aaaa tcp name.test 5081"}},
      {"srv udp _sip._udp.none.test", {}},
      {"srv sctp _sip._udp.two.test", {}},
      {"srv udp", {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.step);
    strings expected = r.front;
    expected.push_back("rest");
    EXPECT_EQ(run(r.step), expected);
  }
  EXPECT_TRUE(logged("Unknown transport layer sctp"));
  ipv6_enabled = false;
  EXPECT_EQ(run("srv udp _sip._udp.two.test"), (strings{"a udp a.test 5060", "a udp b.test 5070", "rest"}));
}

TEST_F(NaptrSteps, DiscoveryRaisesTheStepLimitPerNamedServer) {
  srv("_sip._udp.many.test",
      "10 0 n1.test 5060\r\n10 0 n2.test 5060\r\n10 0 192.0.2.1 5060\r\n10 0 n3.test 5060\r\n"
      "10 0 n4.test 5060\r\n10 0 n5.test 5060\r\n");
  packet_->resolve_limit = 90;
  run("srv udp _sip._udp.many.test");
  EXPECT_EQ(packet_->resolve_limit, 90);  // not a DISCOVER: unchanged
  packet_->message.method = method_discover;
  run("srv udp _sip._udp.many.test");
  EXPECT_EQ(packet_->resolve_limit, 102);  // 90, 94, 98, 102; the literal counts not
}

TEST_F(NaptrSteps, NaptrLoopEndsAtTheStepLimit) {
  // A U record that leads back to its own domain: the walk goes round in
  // the cache until the step limit ends it, without a DNS query.
  naptr("round.test", "10 10 U SIP+D2U - sip:round.test\r\n");
  walk({"url sip:x@round.test"});
  EXPECT_TRUE(packet_->resolve_queue.empty());
  EXPECT_TRUE(logged("Cannot route packet 7 (too many iterations): naptr round.test"));
  EXPECT_TRUE(global_resolver.requests.empty());
  EXPECT_TRUE(events().empty());
}

}  // namespace
