#include "foundation/net_info.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/hooks.h"
#include "db/settings/registry.h"
#include "foundation/ip_address.h"
#include "foundation/mutex.h"
#include "tests/support/test_util.h"

namespace {

std::string text_of(const str& address) { return to_std(ip_adr_to_string(address, false)); }

std::string texts_of(const std::vector<str>& list) {
  std::string out;
  for (const str& a : list) out += (out.empty() ? "" : " ") + text_of(a);
  return out;
}

// Runs each test in a fresh temporary working directory (publicip.txt lives
// there) with resolv.conf read from it, and puts the module's state back.
class NetInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    install_hooks();  // the routes read ip_routing_list through them
    ASSERT_TRUE(dir_.create("net_info_test."));
    ASSERT_TRUE(dir_.enter());
    saved_path_ = resolv_conf_path;
    resolv_conf_path = from_std(dir_.file("resolv.conf"));
    saved_interfaces_ = interface_addresses;
    saved_netmasks_ = interface_netmasks;
    saved_macs_ = mac_addresses;
    reset_state();
  }
  void TearDown() override {
    reset_state();
    resolv_conf_path = saved_path_;
    interface_addresses = saved_interfaces_;
    interface_netmasks = saved_netmasks_;
    mac_addresses = saved_macs_;
    EXPECT_TRUE(dir_.remove());
  }
  void reset_state() {
    ctrl_write_registry(reg_ip_routing_list, str(), false);
    update_ip_routing_list(str());
    public_ip.clear();
    set_dns_servers(str("0.0.0.1"));  // forget what resolv.conf gave ...
    set_dns_servers(str());           // ... and read the (missing) file again
  }
  bool exists(const std::string& name) { return access(dir_.file(name).c_str(), F_OK) == 0; }

  temp_dir dir_;
  str saved_path_;
  std::map<str, str> saved_interfaces_, saved_netmasks_;
  std::set<str> saved_macs_;
};

TEST_F(NetInfo, ResolvConfGivesServersAndTheFirstSearchDomain) {
  std::vector<str> servers;
  str domain;
  parse_resolv_conf(str("# comment\r\nnameserver 192.168.1.1\nnameserver ::1\n"
                        "domain other.example\nsearch corp.example lab.example\n"
                        "nameserver dns.example\nnameserver\n  nameserver\t10.0.0.9  \n"),
                    servers, domain);
  EXPECT_EQ(texts_of(servers), "192.168.1.1 ::1 10.0.0.9");
  EXPECT_EQ(to_std(domain), "corp.example");
  servers.clear();
  parse_resolv_conf(str("search a.example\nsearch b.example c.example"), servers, domain);
  EXPECT_TRUE(servers.empty());
  EXPECT_EQ(to_std(domain), "b.example");
}

TEST_F(NetInfo, ResolvConfGarbageNeverBreaksTheParser) {
  std::mt19937 rng(12345);
  const char alphabet[] = "nameserver search 0123456789.:abcdef[]\r\n\t \x00\xff";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int n = static_cast<int>(rng() % 300);
    for (int i = 0; i < n; ++i)
      text.push_back(round % 2 ? static_cast<char>(rng() & 0xff)
                               : alphabet[rng() % (sizeof alphabet - 1)]);
    if (round % 3 == 0) text = "nameserver " + text;
    std::vector<str> servers;
    str domain;
    parse_resolv_conf(str(text.data(), static_cast<int32_t>(text.size())), servers, domain);
    for (const str& s : servers) EXPECT_TRUE(s.length() == 4 || s.length() == 16);
  }
  // The same garbage as a file: read and applied without trouble.
  std::string file = "nameserver 10.1.1.1\n\xff\xfe";
  file.push_back('\0');
  file += "garbage\r\r\nnameserver 1.2.3\nnameserver ::ffff:1\nsearch";
  dir_.write("resolv.conf", file);
  EXPECT_EQ(texts_of(get_dns_servers()), "10.1.1.1 ::ffff:1");  // 1.2.3 is no literal
  EXPECT_EQ(to_std(get_default_domain()), "");
}

TEST_F(NetInfo, ResolvConfChangesTakeEffectOnTheNextLookup) {
  dir_.write("resolv.conf", "nameserver 192.0.2.53\nsearch one.example\n");
  EXPECT_EQ(texts_of(get_dns_servers()), "192.0.2.53");
  EXPECT_EQ(to_std(get_default_domain()), "one.example");
  dir_.write("resolv.conf", "nameserver 192.0.2.54\nnameserver 192.0.2.54\n");
  EXPECT_EQ(texts_of(get_dns_servers()), "192.0.2.54");
  EXPECT_EQ(to_std(get_default_domain()), "");
}

TEST_F(NetInfo, DnsServerSettingOverridesResolvConf) {
  dir_.write("resolv.conf", "nameserver 192.0.2.53\nsearch corp.example\n");
  EXPECT_EQ(texts_of(get_dns_servers()), "192.0.2.53");
  set_dns_servers(str("10.0.0.53 dns.example 10.0.0.53"));
  EXPECT_EQ(texts_of(get_dns_servers()), "10.0.0.53");
  EXPECT_EQ(to_std(get_default_domain()), "");
  EXPECT_EQ(to_std(dns_servers_setting), "10.0.0.53 dns.example 10.0.0.53");
  set_dns_servers(str());
  EXPECT_EQ(texts_of(get_dns_servers()), "192.0.2.53");
  EXPECT_EQ(to_std(get_default_domain()), "corp.example");
}

TEST_F(NetInfo, ClearingTheSettingWithoutResolvConfDropsItsServers) {
  ASSERT_FALSE(exists("resolv.conf"));
  set_dns_servers(str("10.0.0.53"));
  EXPECT_EQ(texts_of(get_dns_servers()), "10.0.0.53");
  set_dns_servers(str());
  EXPECT_EQ(texts_of(get_dns_servers()), "");
}

TEST_F(NetInfo, LlmnrAddressesWhenNoServerIsKnown) {
  ASSERT_FALSE(exists("resolv.conf"));
  bool v4 = ipv4_enabled, v6 = ipv6_enabled;
  ipv4_enabled = ipv6_enabled = true;
  init_ip();
  ipv4_enabled = v4;
  ipv6_enabled = v6;
  EXPECT_EQ(texts_of(get_dns_servers()), "ff02::1:3 224.0.0.252");
}

TEST_F(NetInfo, RoutingListPrivateAndPublic) {
  interface_addresses[str("en0")] = str("192.168.1.10");
  interface_netmasks[str("en0")] = str("255.255.255.0");
  interface_addresses[str("wan0")] = str("198.51.100.20");
  interface_netmasks[str("wan0")] = str("255.255.255.0");
  dir_.write("publicip.txt", "203.0.113.5\n");
  update_ip_routing_list(str("private public"));
  EXPECT_EQ(text_of(get_ip_adr(address_of("192.168.1.77"))), "192.168.1.10");
  EXPECT_EQ(text_of(get_ip_adr(address_of("198.51.100.1"))), "203.0.113.5");
  EXPECT_EQ(text_of(public_ip), "203.0.113.5");
  if (ipv6_loopback_usable()) {
    // No IPv4 route matches a 16-byte address: the kernel's choice.
    EXPECT_EQ(text_of(get_ip_adr(address_of("::1"))), "::1");
  }
}

TEST_F(NetInfo, RoutingListWords) {
  dir_.write("publicip.txt", "[2001:db8::5]");
  update_ip_routing_list(
      str("10.0.0.0/255.0.0.0/10.1.1.1  0.0.0.0 10.5.0.0/255.255.0.0/0.0.0.0 "
          "172.16.0.0/255.240.0.0/PUBLIC/extra 192.0.2.9/ignored"));
  ASSERT_EQ(routing_list.size(), 3u);
  EXPECT_EQ(text_of(get_ip_adr(address_of("10.200.3.4"))), "10.1.1.1");
  // Its own route was not added.
  EXPECT_EQ(text_of(get_ip_adr(address_of("10.5.1.1"))), "10.1.1.1");
  EXPECT_EQ(text_of(get_ip_adr(address_of("172.20.1.1"))), "2001:db8::5");
  EXPECT_EQ(text_of(get_ip_adr(address_of("203.0.113.99"))), "192.0.2.9");
  // A public word with no known public address adds nothing.
  public_ip.clear();
  std::remove("publicip.txt");
  update_ip_routing_list(str("PUBLIC"));
  EXPECT_TRUE(routing_list.empty());
  EXPECT_EQ(text_of(public_ip), "0.0.0.0");
}

// IPv6 texts that are no address (more than eight groups, two "::", a group
// of five digits) give no DNS server and no route: read as an address they
// would widen into a route for every destination or carry an 18-byte local.
TEST_F(NetInfo, MalformedIpv6TextsGiveNoServerAndNoRoute) {
  std::vector<str> servers;
  str domain;
  parse_resolv_conf(str("nameserver 1::::::::1\nnameserver 1::2::3\nnameserver 12345::1\n"
                        "nameserver 2001:db8::53\n"),
                    servers, domain);
  EXPECT_EQ(texts_of(servers), "2001:db8::53");

  set_dns_servers(str("1:2:3:4:5:6:7:8:9 10.0.0.53 1::2::3 [::1]"));
  EXPECT_EQ(texts_of(get_dns_servers()), "10.0.0.53 ::1");

  struct {
    const char* entry;
    bool added;
  } routes[] = {
      {"1::::::::1/ffff::/10.0.0.1", false},
      {"2001:db8::/1::2::3/10.0.0.2", false},
      {"1:2:3/::/10.0.0.3", false},
      {"10.0.0.0/255.0.0.0/1::::::::1", false},
      {"a01:203::::::::1", false},
      {"10.0.0.0/ffff::/10.0.0.5", false},  // network and mask of two families
      {"2001:db8::/ffff:ffff::/10.0.0.4", true},
      {"::ffff:10.0.0.6", true},
  };
  for (const auto& r : routes) {
    SCOPED_TRACE(r.entry);
    update_ip_routing_list(str(r.entry));
    ASSERT_EQ(routing_list.size(), r.added ? 1u : 0u);
    for (const ip_route& route : routing_list) {
      EXPECT_EQ(route.network.length(), route.mask.length());
      EXPECT_TRUE(route.local.length() == 4 || route.local.length() == 16);
    }
  }
}

TEST_F(NetInfo, ProbeAnswersAreCached) {
  EXPECT_EQ(ip_adr_cache_size(), 0);
  EXPECT_EQ(text_of(get_ip_adr(address_of("127.0.0.1"))), "127.0.0.1");
  EXPECT_EQ(ip_adr_cache_size(), 1);
  // A cached answer is used without asking the kernel again.
  ip_adr_cache[address_of("127.0.0.1")] = address_of("10.11.12.13");
  EXPECT_EQ(text_of(get_ip_adr(address_of("127.0.0.1"))), "10.11.12.13");
  // The routing list empties the cache.
  update_ip_routing_list(str());
  EXPECT_EQ(ip_adr_cache_size(), 0);
}

TEST_F(NetInfo, Replacement) {
  str fallback = address_of("192.0.2.1");
  EXPECT_TRUE(get_ip_replacement(address_of("0.0.0.0"), fallback) == fallback);
  EXPECT_TRUE(get_ip_replacement(address_of("::"), fallback) == fallback);
  EXPECT_TRUE(get_ip_replacement(str(), fallback) == fallback);
  EXPECT_TRUE(get_ip_replacement(address_of("198.51.100.1"), fallback) == fallback);
  EXPECT_EQ(ip_adr_cache_size(), 0);
  update_ip_routing_list(str("198.51.100.0/255.255.255.0/10.0.0.1"));
  EXPECT_EQ(text_of(get_ip_replacement(address_of("198.51.100.1"), fallback)), "10.0.0.1");
  EXPECT_EQ(ip_adr_cache_size(), 1);
  ip_adr_cache[address_of("203.0.113.1")] = address_of("10.0.0.2");
  EXPECT_EQ(text_of(get_ip_replacement(address_of("203.0.113.1"), fallback)), "10.0.0.2");
}

TEST_F(NetInfo, PublicAddressChanges) {
  ctrl_write_registry(reg_ip_routing_list, str("public"), false);
  EXPECT_TRUE(set_public_ip(address_of("203.0.113.9")));
  EXPECT_EQ(dir_.read("publicip.txt"), "203.0.113.9");
  EXPECT_EQ(text_of(get_ip_adr(address_of("8.8.8.8"))), "203.0.113.9");
  std::remove("publicip.txt");
  EXPECT_FALSE(set_public_ip(address_of("203.0.113.9")));
  EXPECT_FALSE(exists("publicip.txt"));
  EXPECT_EQ(ip_adr_cache_size(), 1);
  EXPECT_TRUE(set_public_ip(address_of("2001:db8::9")));
  EXPECT_EQ(dir_.read("publicip.txt"), "[2001:db8::9]");
  EXPECT_EQ(ip_adr_cache_size(), 0);  // routes rebuilt, cache emptied
  ASSERT_EQ(routing_list.size(), 1u);
  EXPECT_EQ(text_of(routing_list[0].local), "2001:db8::9");
}

TEST_F(NetInfo, MacInfo) {
  mac_addresses.clear();
  EXPECT_EQ(to_std(get_mac_info()), "");
  mac_addresses.insert(str("\x0a\x1b\x2c\x3d\x4e\x5f", 6));
  mac_addresses.insert(str("\x00\x11\x22\x33\x44\xaa", 6));
  EXPECT_EQ(to_std(get_mac_info()), "0011223344AA 0A1B2C3D4E5F");
}

TEST_F(NetInfo, InterfacesOfTheHost) {
  std::map<str, str> found = get_system_ip_addresses();
  // The loopback interface is there on every host with an IPv4 stack.
  bool loopback = false;
  for (const auto& entry : found)
    if (to_std(entry.second) == "127.0.0.1") {
      loopback = true;
      EXPECT_EQ(to_std(interface_netmasks[entry.first]), "255.0.0.0");
    }
  EXPECT_TRUE(loopback);
  str macs = get_mac_info();
  EXPECT_EQ(macs.length() % 13, macs.empty() ? 0 : 12);
}

TEST_F(NetInfo, ConcurrentUseIsSafe) {
  single_threaded = false;
  dir_.write("resolv.conf", "nameserver 192.0.2.53\n");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      char text[32];
      for (int i = 0; i < 300; ++i) {
        snprintf(text, sizeof text, "10.%d.%d.1", t, i % 50);
        str destination = parse_ip_adr(str(text));
        switch ((i + t) % 5) {
          case 0: update_ip_routing_list(str("10.0.0.0/255.0.0.0/10.255.0.1")); break;
          case 1: get_ip_adr(destination); break;
          case 2: get_ip_replacement(destination, destination); break;
          case 3: get_dns_servers(); break;
          default: set_dns_servers(i % 2 ? str("10.0.0.53") : str()); break;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  set_dns_servers(str());
  EXPECT_EQ(texts_of(get_dns_servers()), "192.0.2.53");
  for (const auto& entry : ip_adr_cache) EXPECT_FALSE(entry.second.empty());
}

}  // namespace
