// The resolver's cache: keys, lifetimes, aliases, the search domain, the
// host file and the listing.
#include <climits>

#include "foundation/clock.h"
#include "foundation/timer.h"
#include "tests/server/dns/dns_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using dns_test::resolver_fixture;
using dns_test::text;

class DnsCache : public resolver_fixture {};

TEST_F(DnsCache, LifetimeBelowOneSecondBecomesOne) {
  struct row {
    int32_t ttl;
    const char* line;
  } rows[] = {{0, "DNS: TTL 0 is less that 1 sec, default it to 1"},
              {-5, "DNS: TTL -5 is less that 1 sec, default it to 1"},
              {INT32_MIN, "DNS: TTL -2147483648 is less that 1 sec, default it to 1"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.ttl);
    global_resolver.add_cache(str("short.example"), str("10.0.0.1"), r.ttl, dns_type_a, false);
    EXPECT_TRUE(logged(r.line));
    EXPECT_EQ(global_resolver.cache[str("A short.example")].expiry.seconds_left(), 1);
  }
  global_resolver.add_cache(str("long.example"), str("10.0.0.1"), 86400 * 7, dns_type_a, false);
  EXPECT_EQ(global_resolver.cache[str("A long.example")].expiry.seconds_left(), 86400 * 7);
}

TEST_F(DnsCache, AddressesAppendedAndLookedUpInAnyCase) {
  global_resolver.add_cache(str("Pbx.Example"), str("10.0.0.1"), 60, dns_type_a, true);
  global_resolver.add_cache(str("pbx.example"), str("10.0.0.2"), 60, dns_type_a, true);
  global_resolver.add_cache(str("PBX.example."), str("10.0.0.3"), 60, dns_type_a, true);
  EXPECT_EQ(count_logged("DNS: Add A pbx.example"), 1);  // only the first call adds
  EXPECT_EQ(lookup("pbx.example", dns_type_a), "10.0.0.1");
  EXPECT_EQ(lookup("PBX.EXAMPLE", dns_type_a, true), "10.0.0.1\n10.0.0.2\n10.0.0.3");
  EXPECT_EQ(lookup("pbx.example", dns_type_aaaa), "<miss>");
  global_resolver.add_cache(str("pbx.example"), str("10.0.0.9"), 60, dns_type_a, false);
  EXPECT_EQ(lookup("pbx.example", dns_type_a, true), "10.0.0.9");  // replaced
}

TEST_F(DnsCache, NegativeEntryIsAHit) {
  global_resolver.add_cache(str("none.example"), str(), 60, dns_type_srv, false);
  bool hit = false;
  EXPECT_EQ(lookup("none.example", dns_type_srv, false, &hit), "");
  EXPECT_TRUE(hit);
  EXPECT_EQ(lookup("other.example", dns_type_srv, false, &hit), "<miss>");
  EXPECT_FALSE(hit);
}

TEST_F(DnsCache, DotlessNamesTakeTheSearchDomain) {
  dns_test::test_domain() = str("corp");
  global_resolver.add_cache(str("pbx.corp"), str("10.0.0.5"), 60, dns_type_a, false);
  EXPECT_EQ(lookup("pbx", dns_type_a), "10.0.0.5");
  EXPECT_EQ(lookup("pbx.corp", dns_type_a), "10.0.0.5");
  EXPECT_EQ(lookup("pbx.other", dns_type_a), "<miss>");
}

TEST_F(DnsCache, AliasesAreFollowedWithBounds) {
  global_resolver.add_cache(str("www.example"), str("web.example"), 60, dns_type_cname, false);
  global_resolver.add_cache(str("web.example"), str("10.0.0.1\n10.0.0.2\n10.0.0.3"), 60, dns_type_a, false);
  // through an alias only the first address comes, even when all are asked
  EXPECT_EQ(lookup("www.example", dns_type_a, true), "10.0.0.1");
  EXPECT_EQ(lookup("www.example", dns_type_aaaa), "<miss>");
  EXPECT_EQ(text(global_resolver.canonical_name(str("www.example"))), "web.example");
  EXPECT_EQ(text(global_resolver.canonical_name(str("MiXed.Example"))), "MiXed.Example");

  global_resolver.add_cache(str("a.example"), str("b.example"), 60, dns_type_cname, false);
  global_resolver.add_cache(str("b.example"), str("c.example"), 60, dns_type_cname, false);
  EXPECT_EQ(text(global_resolver.canonical_name(str("a.example"))), "c.example");
  global_resolver.add_cache(str("self.example"), str("self.example"), 60, dns_type_cname, false);
  EXPECT_EQ(text(global_resolver.canonical_name(str("self.example"))), "self.example");
  // a loop of two names ends, and lookups through it miss
  global_resolver.add_cache(str("x.example"), str("y.example"), 60, dns_type_cname, false);
  global_resolver.add_cache(str("y.example"), str("x.example"), 60, dns_type_cname, false);
  str end = global_resolver.canonical_name(str("x.example"));
  EXPECT_TRUE(end == str("x.example") || end == str("y.example"));
  EXPECT_EQ(lookup("x.example", dns_type_a), "<miss>");
}

TEST_F(DnsCache, ExpiryRemovesTheEntry) {
  global_resolver.add_cache(str("gone.example"), str("10.0.0.1"), 1, dns_type_a, false);
  ASSERT_EQ(sip_timer_queue.entries.size(), 1u);
  sip_timer_queue.next();  // runs the expiry now instead of after a second
  EXPECT_EQ(lookup("gone.example", dns_type_a), "<miss>");
  EXPECT_TRUE(logged("DNS: A gone.example expired"));
  global_resolver.unregister_entry(str("A gone.example"));  // a second run is silent
  EXPECT_EQ(count_logged("DNS: A gone.example expired"), 1);
}

TEST_F(DnsCache, Listing) {
  EXPECT_EQ(text(global_resolver.json_stringify()), "[]");
  global_resolver.add_cache(str("b.example"), str("x\"y"), 30, dns_type_cname, false);
  global_resolver.add_cache(str("a.example"), str("10.0.0.1\n10.0.0.2"), 60, dns_type_a, false);
  EXPECT_EQ(text(global_resolver.json_stringify()),
            "[{\"type\":\"A\",\"name\":\"a.example\",\"value\":\"10.0.0.1\\n10.0.0.2\",\"duration\":60},"
            "{\"type\":\"CNAME\",\"name\":\"b.example\",\"value\":\"x\\\"y\",\"duration\":30}]");
}

TEST_F(DnsCache, HostFileLines) {
  temp_dir dir("dns_hosts_");
  std::string path = dir.write("hosts",
                               "10.1.2.3\talpha Beta\n"
                               "0.0.0.0 zero\n"
                               "# 10.9.9.9 commented\n"
                               "\n"
                               "10.4.4.4 gamma # trailing words\n"
                               "10.5.5.5\tdelta\tepsilon\r\n"
                               "10.6.6.6 zeta#glued\n"
                               "bogus name\n"
                               "1.2.3 short\n"
                               "::1 six\n"
                               "10.7.7.7 Beta\n");
  hosts_file_path = str(path.c_str());
  struct row {
    const char* name;
    dns_type type;
    const char* expected;
  } rows[] = {{"alpha", dns_type_a, "10.1.2.3"},   {"beta", dns_type_a, "10.7.7.7"},
              {"zero", dns_type_a, "<miss>"},      {"commented", dns_type_a, "<miss>"},
              {"gamma", dns_type_a, "10.4.4.4"},   {"trailing", dns_type_a, "<miss>"},
              {"words", dns_type_a, "<miss>"},     {"#", dns_type_a, "<miss>"},
              {"delta", dns_type_a, "10.5.5.5"},   {"epsilon", dns_type_a, "10.5.5.5"},
              {"zeta", dns_type_a, "10.6.6.6"},    {"glued", dns_type_a, "<miss>"},
              {"name", dns_type_a, "<miss>"},      {"short", dns_type_a, "<miss>"},
              {"six", dns_type_aaaa, "::1"},       {"six", dns_type_a, "<miss>"},
              {"alpha", dns_type_aaaa, "<miss>"}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " " + text(dns_type_name(r.type)));
    EXPECT_EQ(lookup(r.name, r.type), r.expected);
  }
  // An AAAA question about an IPv4 name goes on to the cache.
  global_resolver.add_cache(str("alpha"), str("[fd00::1]"), 60, dns_type_aaaa, false);
  EXPECT_EQ(lookup("alpha", dns_type_aaaa), "[fd00::1]");

  // Not read again within 2 seconds, read again after.
  write_file_text(path, "10.8.8.8 alpha\n");
  EXPECT_EQ(lookup("alpha", dns_type_a), "10.1.2.3");
  hosts_checked = now_ns() - static_cast<uint64_t>(ms_to_ns(2500));
  EXPECT_EQ(lookup("alpha", dns_type_a), "10.8.8.8");
  EXPECT_EQ(lookup("gamma", dns_type_a), "<miss>");
  // A file that went away clears the names.
  unlink(path.c_str());
  hosts_checked = now_ns() - static_cast<uint64_t>(ms_to_ns(2500));
  EXPECT_EQ(lookup("alpha", dns_type_a), "<miss>");
}

// Garbage host-file text: nothing crashes, and every name maps to a literal.
TEST_F(DnsCache, HostFileGarbage) {
  uint32_t seed = 12345;
  for (int round = 0; round < 2000; round++) {
    std::string t;
    int n = static_cast<int>((seed = seed * 1103515245 + 12345) >> 16) % 200;
    const char alphabet[] = "0123456789abcdef.:# \t\r\n\x01\xff/[]";
    for (int i = 0; i < n; i++) t += alphabet[((seed = seed * 1103515245 + 12345) >> 16) % (sizeof alphabet - 1)];
    std::map<str, str> names;
    parse_hosts_text(str(t.data(), static_cast<int32_t>(t.size())), names);
    for (auto& [name, address] : names) {
      ASSERT_FALSE(name.empty());
      ASSERT_FALSE(is_host_name(address)) << t;
      ASSERT_LT(name.find(str("#")), 0);
    }
  }
}

}  // namespace
