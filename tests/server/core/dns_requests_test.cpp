// The DNS questions of the control side, server half: kind 23 in, kind 24
// out. Answers from the cache come at once; misses wait for the resolver
// (the scripted stub and dnsmasq on loopback), questions for one name share
// one query, and a looping alias chain ends in an empty answer.
#include "server/core/dns_requests.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "bus/soap_tags.h"
#include "foundation/clock.h"
#include "foundation/poll_set.h"
#include "server/core/kadmel_dispatch.h"
#include "server/dns/sip_dns_thread.h"
#include "tests/server/dns/dns_peers.h"
#include "tests/server/dns/dns_test_util.h"

namespace {

using dns_test::text;
using strings = std::vector<std::string>;

std::vector<std::string>& answers() {
  static std::vector<std::string> list;
  return list;
}

// Kind 24 as "name|result|type|token", the fields in the order they came.
void record_up(const str& message) {
  str rest = message;
  int32_t kind = 0;
  str payload;
  if (!soap_next_tlv(rest, kind, payload) || kind != soap_kind_dns_result) return;
  std::string line;
  int32_t tag = 0;
  str value;
  const int32_t order[] = {soap_tag_address, soap_tag_dns_result, soap_tag_record_type, soap_tag_dns_client};
  int i = 0;
  while (soap_next_tlv(payload, tag, value)) {
    if (i >= 4 || tag != order[i]) return;  // fields out of order: not recorded
    line += (i++ ? "|" : "") + text(value);
  }
  if (i == 4) answers().push_back(line);
}

str question(const char* name, const char* type, const char* token) {
  str fields = soap_tlv(soap_tag_address, str(name));
  if (type) fields += soap_tlv(soap_tag_record_type, str(type));
  fields += soap_tlv(soap_tag_dns_client, str(token));
  return soap_tlv(soap_kind_dns_request, fields);
}

class DnsRequests : public dns_test::resolver_fixture {
 protected:
  void SetUp() override {
    resolver_fixture::SetUp();
    answers().clear();
    out_post_observer = record_up;
    install_down_handlers();
  }
  void TearDown() override {
    out_post_observer = nullptr;
    peer_.stop();
    resolver_fixture::TearDown();
  }
  void ask(const char* name, const char* type, const char* token) { kadmel_dispatch(question(name, type, token)); }
  template <typename F>
  bool run_until(F done, int wait_ms = 10000) {
    return dns_test::serve_resolver_until(done, wait_ms);
  }
  int queries(const std::string& name) {
    peer_.poll_output();
    int n = 0;
    const std::string& out = peer_.output();
    for (size_t at = out.find(name); at != std::string::npos; at = out.find(name, at + 1)) n++;
    return n;
  }
  dns_test::child_process peer_;
};

TEST_F(DnsRequests, CachedAnswersGoUpAtOnce) {
  global_resolver.add_cache(str("mail.test"), str("192.0.2.5\n192.0.2.6"), 60, dns_type_a, false);
  global_resolver.add_cache(str("mail.test"), str("[2001:db8::5]"), 60, dns_type_aaaa, false);
  global_resolver.add_cache(str("_sip._udp.mail.test"), str("10 0 a.test 5060\r\n20 0 b.test 5060\r\n"), 60,
                            dns_type_srv, false);
  global_resolver.add_cache(str("mail.test"), str("10 10 S SIP+D2U - _sip._udp.mail.test\r\n"), 60,
                            dns_type_naptr, false);
  global_resolver.add_cache(str("www.test"), str("mail.test"), 60, dns_type_cname, false);
  global_resolver.add_cache(str("none.test"), str(), 60, dns_type_a, false);
  struct row {
    const char* name;
    const char* type;  // null: no field 149
    const char* token;
    const char* answer;
  } rows[] = {
      {"mail.test", "a", "email smtp.test", "mail.test|192.0.2.5|a|email smtp.test"},
      {"mail.test", nullptr, "wc key with blanks", "mail.test|192.0.2.5|a|wc key with blanks"},
      {"mail.test", "aaaa", "pc 7", "mail.test|[2001:db8::5]|aaaa|pc 7"},
      {"_sip._udp.mail.test", "srv", "wc k", "_sip._udp.mail.test|10 0 a.test 5060\r\n20 0 b.test 5060\r\n|srv|wc k"},
      {"mail.test", "naptr", "wc k", "mail.test|10 10 S SIP+D2U - _sip._udp.mail.test\r\n|naptr|wc k"},
      // an unknown type word is asked as "a" and comes back as it was
      {"mail.test", "mx", "imap 3", "mail.test|192.0.2.5|mx|imap 3"},
      // through the alias, under the name as asked
      {"www.test", "a", "wc k", "www.test|192.0.2.5|a|wc k"},
      // a cached empty answer is an answer
      {"none.test", "a", "wc k", "none.test||a|wc k"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " " + (r.type ? r.type : "-"));
    answers().clear();
    ask(r.name, r.type, r.token);
    EXPECT_EQ(answers(), strings{r.answer});
  }
  EXPECT_TRUE(global_resolver.requests.empty());

  // An empty name is refused by the resolver: nothing comes back.
  answers().clear();
  ask("", "a", "wc k");
  EXPECT_TRUE(answers().empty());
  EXPECT_TRUE(global_resolver.requests.empty());
}

TEST_F(DnsRequests, MissesShareOneQuery) {
  int port = 0;
  if (!dns_test::start_stub(peer_, port)) GTEST_SKIP() << "python3 stub server did not start";
  dns_test::test_servers() = {ip_endpoint(parse_ip_adr(str("127.0.0.1")), port)};
  ask("host.test", "a", "wc one");
  ask("host.test", nullptr, "pc two");
  EXPECT_TRUE(answers().empty());
  EXPECT_EQ(global_resolver.requests.size(), 1u);
  ASSERT_TRUE(run_until([] { return answers().size() >= 2; }));
  EXPECT_EQ(answers(), (strings{"host.test|192.0.2.100|a|wc one", "host.test|192.0.2.100|a|pc two"}));
  EXPECT_EQ(queries(" host.test "), 1);
  // Now cached: no further query.
  ask("host.test", "a", "wc three");
  EXPECT_EQ(answers().back(), "host.test|192.0.2.100|a|wc three");
  EXPECT_EQ(queries(" host.test "), 1);
}

TEST_F(DnsRequests, ServiceRecordsFromDnsmasq) {
  int port = 0;
  if (!dns_test::start_dnsmasq(peer_, port,
                               {"--naptr-record=ex.test,10,10,S,SIPS+D2T,,_sips._tcp.ex.test",
                                "--srv-host=_sips._tcp.ex.test,best.ex.test,5061,10,0",
                                "--host-record=best.ex.test,127.0.0.2"}))
    GTEST_SKIP() << "dnsmasq did not start";
  dns_test::test_servers() = {ip_endpoint(parse_ip_adr(str("127.0.0.1")), port)};
  ask("ex.test", "naptr", "wc n");
  ask("_sips._tcp.ex.test", "srv", "wc s");
  ask("best.ex.test", "a", "wc a");
  ask("nothing.test", "a", "wc x");
  ASSERT_TRUE(run_until([] { return answers().size() >= 4; }));
  std::sort(answers().begin(), answers().end());
  EXPECT_EQ(answers(), (strings{"_sips._tcp.ex.test|10 0 best.ex.test 5061\r\n|srv|wc s",
                                "best.ex.test|127.0.0.2|a|wc a",
                                "ex.test|10 10 S SIPS+D2T - _sips._tcp.ex.test\r\n|naptr|wc n",
                                "nothing.test||a|wc x"}));
}

TEST_F(DnsRequests, LoopingAliasesEndInAnEmptyAnswer) {
  int port = 0;
  if (!dns_test::start_loop_stub(peer_, port)) GTEST_SKIP() << "dnslib stub did not start";
  dns_test::test_servers() = {ip_endpoint(parse_ip_adr(str("127.0.0.1")), port)};
  ask("loop.test", "a", "wc l");
  ask("deep1.test", "a", "wc d");
  ask("pair.test", "srv", "wc p");
  ASSERT_TRUE(run_until([] { return answers().size() >= 3; }, 20000));
  std::sort(answers().begin(), answers().end());
  EXPECT_EQ(answers(), (strings{"deep1.test||a|wc d", "loop.test||a|wc l", "pair.test||srv|wc p"}));
  // Each question asked the resolver a bounded number of times.
  EXPECT_LE(queries("Q "), 3 * (dns_request_max_rounds + 1));
}

}  // namespace
