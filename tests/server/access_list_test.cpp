#include "server/access_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/clock.h"
#include "foundation/run_mutexes.h"
#include "server/blacklist.h"
#include "tests/support/log_capture.h"

namespace {

ip_endpoint at(const char* address, int port = 0) { return ip_endpoint(parse_ip_adr(str(address)), port); }

void manual(const char* address, int32_t mask, bool enabled, int32_t id = 1) {
  access_manual_add(at(address), mask, enabled, id);
}

void listed(const char* address, int port, int32_t mask, bool enabled, int32_t transport, int32_t duration = 0) {
  access_list_add(at(address, port), mask, enabled, transport, duration, str());
}

class AccessList : public ::testing::Test {
 protected:
  void SetUp() override {
    access_lists_clear();
    blacklist_clear();
  }
  void TearDown() override {
    access_lists_clear();
    blacklist_clear();
  }

  static access_entry* entry_of(access_map& list, const char* address, int port, int32_t mask) {
    auto it = list.find(ip_prefix::of(at(address, port), mask));
    return it == list.end() ? nullptr : &it->second;
  }
};

TEST(IpPrefix, FormsOrderAndBitString) {
  const ip_prefix v4 = ip_prefix::host_and_port(at("192.0.2.7", 5060));
  EXPECT_EQ(v4.bits, 48);
  EXPECT_EQ(v4.port, 5060);
  EXPECT_EQ(v4.address(), parse_ip_adr(str("192.0.2.7")));
  EXPECT_EQ(v4.host().bits, 32);
  EXPECT_EQ(v4.host().port, 0);
  const ip_prefix v6 = ip_prefix::host_and_port(at("2001:db8::7", 5061));
  EXPECT_EQ(v6.bits, 144);
  EXPECT_EQ(v6.host().bits, 128);
  EXPECT_EQ(v6.address().length(), 16);

  struct mask_case {
    const char* address;
    int32_t bits;
    const char* kept;
  } masks[] = {
      {"192.0.2.255", 24, "192.0.2.0"},     {"192.0.2.255", 25, "192.0.2.128"}, {"10.9.8.7", 8, "10.0.0.0"},
      {"10.9.8.7", 0, "0.0.0.0"},           {"10.9.8.7", 32, "10.9.8.7"},     {"2001:db8:1:2:3:4:5:6", 64, "2001:db8:1:2::"},
      {"2001:db8:1:2:3:4:5:6", 96, "2001:db8:1:2:3:4::"}, {"2001:db8:1:2:3:4:5:6", 0, "0.0.0.0"},  // below 64 bits reads as IPv4
      {"2001:db8:1:2:3:4:5:6", 65, "2001:db8:1:2::"},     {"2001:db8:1:2:ffff:4:5:6", 65, "2001:db8:1:2:8000::"},
  };
  for (const mask_case& m : masks) {
    SCOPED_TRACE(std::string(m.address) + "/" + std::to_string(m.bits));
    const ip_prefix p = ip_prefix::of(at(m.address, 99), m.bits);
    EXPECT_EQ(p.bits, m.bits);
    EXPECT_EQ(p.port, 0);
    EXPECT_EQ(ip_adr_to_string(p.address()), ip_adr_to_string(parse_ip_adr(str(m.kept))));
  }

  // Byte order first, then port, then bits.
  EXPECT_TRUE(ip_prefix::host_and_port(at("1.0.0.0", 9)) < ip_prefix::host_and_port(at("2.0.0.0", 1)));
  EXPECT_TRUE(ip_prefix::host_and_port(at("1.0.0.0", 1)) < ip_prefix::host_and_port(at("1.0.0.0", 2)));
  EXPECT_TRUE(ip_prefix::of(at("1.0.0.0"), 8) < ip_prefix::of(at("1.0.0.0"), 16));
  EXPECT_TRUE(ip_prefix::host_and_port(at("128.0.0.0", 1)) < ip_prefix::host_and_port(at("129.0.0.0", 1)));

  ip_prefix back;
  ASSERT_TRUE(ip_prefix::from_bit_string(v6.bit_string(), back));
  EXPECT_EQ(back, v6);
  EXPECT_EQ(v6.bit_string().length(), 20);
  EXPECT_FALSE(ip_prefix::from_bit_string(str("short"), back));
}

TEST_F(AccessList, CheckTable) {
  struct check {
    const char* address;
    int port;
    int32_t transport;
    int32_t want;
  };
  struct scenario {
    const char* name;
    std::function<void()> setup;
    std::vector<check> checks;
  } scenarios[] = {
      {"nothing listed", [] {}, {{"192.0.2.7", 5060, 1, 0}, {"2001:db8::7", 5060, 3, 0}, {"192.0.2.7", 1, 0, 0}}},
      {"manual 0.0.0.0/0 black blocks every IPv4 peer, white transport entries too",
       [] {
         manual("0.0.0.0", 0, false);
         listed("192.0.2.7", 5060, 48, true, 1);
       },
       {{"192.0.2.7", 5060, 1, -1}, {"192.0.2.7", 5060, 3, -1}, {"198.51.100.1", 80, 0, -1}, {"2001:db8::7", 5060, 1, 0}}},
      {"a longer manual mask outranks 0.0.0.0/0",
       [] {
         manual("0.0.0.0", 0, false);
         manual("192.0.2.0", 24, true);
       },
       {{"192.0.2.7", 5060, 2, 1}, {"198.51.100.1", 5060, 2, -1}}},
      {"manual /24 white and /32 black",
       [] {
         manual("192.0.2.0", 24, true);
         manual("192.0.2.7", 32, false);
       },
       {{"192.0.2.7", 5060, 1, -1}, {"192.0.2.8", 5060, 1, 1}, {"192.0.3.8", 5060, 1, 0}}},
      {"masks /8 and /25",
       [] {
         manual("10.0.0.0", 8, true);
         manual("192.0.2.128", 25, false);
       },
       {{"10.255.255.255", 1, 3, 1}, {"11.0.0.0", 1, 3, 0}, {"192.0.2.200", 1, 3, -1}, {"192.0.2.100", 1, 3, 0}}},
      {"a manual mask of no table is stored nowhere",
       [] {
         manual("192.0.2.6", 31, false);
         manual("192.0.0.0", 18, false);
         manual("2001:db8::", 48, false);
       },
       {{"192.0.2.7", 5060, 1, 0}, {"192.0.2.6", 5060, 1, 0}, {"2001:db8::1", 5060, 1, 0}}},
      {"manual IPv6 /0 matches every IPv6 peer and no IPv4 peer", [] { manual("::", 0, false); },
       {{"2001:db8::1", 5060, 1, -1}, {"::1", 1, 0, -1}, {"192.0.2.7", 5060, 1, 0}}},
      {"manual IPv6 /64 and /96",
       [] {
         manual("2001:db8::", 64, true);
         manual("2001:db8::1:2:0:0", 96, false);
       },
       {{"2001:db8::5", 5060, 2, 1}, {"2001:db8::1:2:3:4", 5060, 2, -1}, {"2001:db8:0:1::5", 5060, 2, 0}}},
      {"host and port entry",
       [] { listed("192.0.2.7", 5060, 48, true, 1); },
       {{"192.0.2.7", 5060, 1, 1}, {"192.0.2.7", 5061, 1, 0}, {"192.0.2.7", 5060, 2, 0}, {"192.0.2.7", 5060, 0, 0}}},
      {"host entry covers every port",
       [] { listed("2001:db8::7", 0, 128, true, 3); },
       {{"2001:db8::7", 443, 3, 1}, {"2001:db8::7", 80, 3, 1}, {"2001:db8::8", 80, 3, 0}}},
      {"a black host wins over a white host and port entry",
       [] {
         listed("192.0.2.7", 5060, 48, true, 2);
         listed("192.0.2.7", 0, 32, false, 2);
       },
       {{"192.0.2.7", 5060, 2, -1}, {"192.0.2.7", 5061, 2, -1}, {"192.0.2.7", 5060, 1, 0}}},
      {"a black host and port entry under a white host",
       [] {
         listed("192.0.2.7", 0, 32, true, 1);
         listed("192.0.2.7", 5062, 48, false, 1);
       },
       {{"192.0.2.7", 5060, 1, 1}, {"192.0.2.7", 5062, 1, -1}}},
      {"a manual white entry lets a blacklisted host in",
       [] {
         listed("192.0.2.7", 0, 32, false, 1);
         manual("192.0.2.7", 32, true);
       },
       {{"192.0.2.7", 5060, 1, 1}}},
      {"many ports of one address",
       [] {
         for (int port = 1; port <= 10; port++) listed("192.0.2.7", port, 48, port != 9, 1);
         listed("192.0.2.6", 9, 48, false, 1);
         listed("192.0.2.8", 0, 32, false, 1);
       },
       {{"192.0.2.7", 1, 1, 1},
        {"192.0.2.7", 4, 1, 1},
        {"192.0.2.7", 9, 1, -1},
        {"192.0.2.7", 10, 1, 1},
        {"192.0.2.7", 11, 1, 0},
        {"192.0.2.7", 0, 1, 0},
        {"192.0.2.6", 10, 1, 0},
        {"192.0.2.8", 10, 1, -1}}},
      {"transport 0 and unknown transports consult the manual entries only",
       [] {
         listed("192.0.2.7", 0, 32, false, 1);
         manual("198.51.100.0", 24, false);
       },
       {{"192.0.2.7", 5060, 0, 0}, {"192.0.2.7", 5060, 7, 0}, {"192.0.2.7", 5060, -1, 0}, {"198.51.100.9", 1, 9, -1}}},
  };
  for (const scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    access_lists_clear();
    s.setup();
    for (const check& c : s.checks) {
      SCOPED_TRACE(std::string(c.address) + ":" + std::to_string(c.port) + " on " + std::to_string(c.transport));
      EXPECT_EQ(access_check(at(c.address, c.port), c.transport), c.want);
      EXPECT_EQ(access_allowed(at(c.address, c.port), c.transport), c.want >= 0);
    }
  }
}

TEST_F(AccessList, EmptyOrOddEndpointsAreChecked) {
  manual("0.0.0.0", 0, false);
  EXPECT_EQ(access_check(ip_endpoint(), 1), -1) << "no address counts as IPv4";
  EXPECT_EQ(access_check(ip_endpoint(str("abc"), 70000), 1), -1);
  access_lists_clear();
  EXPECT_EQ(access_check(ip_endpoint(str("0123456789abcdefXYZ"), 1), 2), 0);
}

TEST_F(AccessList, WhiteCountFollowsCreationAndRemovalOnly) {
  listed("192.0.2.7", 5060, 48, true, 1);
  listed("192.0.2.7", 5060, 48, true, 1);
  ASSERT_EQ(white_ports_sip_udp.size(), 1u);
  EXPECT_EQ(white_ports_sip_udp[parse_ip_adr(str("192.0.2.7"))], 1);
  listed("192.0.2.7", 5062, 48, true, 1);
  EXPECT_EQ(white_ports_sip_udp[parse_ip_adr(str("192.0.2.7"))], 2);
  listed("192.0.2.7", 0, 32, true, 1);  // a host entry is not counted
  EXPECT_EQ(white_ports_sip_udp[parse_ip_adr(str("192.0.2.7"))], 2);
  EXPECT_TRUE(white_ports_sip_tcp.empty());
  EXPECT_TRUE(white_ports_http.empty());
  listed("192.0.2.7", 5062, 48, false, 1);  // turned black: the count stays
  EXPECT_EQ(white_ports_sip_udp[parse_ip_adr(str("192.0.2.7"))], 2);
  access_list_remove(at("192.0.2.7", 5060), 48, 1);
  EXPECT_EQ(white_ports_sip_udp[parse_ip_adr(str("192.0.2.7"))], 1);
  access_list_remove(at("192.0.2.7", 5062), 48, 1);  // black now: not subtracted
  EXPECT_EQ(white_ports_sip_udp[parse_ip_adr(str("192.0.2.7"))], 1);
  access_list_remove(at("192.0.2.7", 5060), 48, 1);  // gone already
  EXPECT_EQ(white_ports_sip_udp.size(), 1u);

  listed("2001:db8::7", 5060, 144, true, 3);
  EXPECT_EQ(white_ports_http[parse_ip_adr(str("2001:db8::7"))], 1);
  access_list_remove(at("2001:db8::7", 5060), 144, 3);
  EXPECT_TRUE(white_ports_http.empty());
}

TEST_F(AccessList, RefreshNeverShortensALife) {
  struct refresh_case {
    const char* name;
    int32_t first, second;  // durations
    int32_t left;           // seconds left afterwards, 0 permanent
  } cases[] = {
      {"timed made permanent", 300, 0, 0},
      {"permanent stays permanent", 0, 300, 0},
      {"a longer life is kept", 3000, 300, 3000},
      {"a shorter life is lengthened", 300, 3000, 3000},
      {"an equal life is kept", 600, 600, 600},
  };
  for (const refresh_case& c : cases) {
    SCOPED_TRACE(c.name);
    access_lists_clear();
    listed("192.0.2.7", 5060, 48, true, 2, c.first);
    listed("192.0.2.7", 5060, 48, true, 2, c.second);
    access_entry* e = entry_of(auto_sip_tcp, "192.0.2.7", 5060, 48);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->expiry.seconds_left(), c.left);
    EXPECT_EQ(e->expiry.is_armed(), c.left > 0);
  }
}

TEST_F(AccessList, CommentIsKeptUnlessReplaced) {
  access_list_add(at("192.0.2.7", 5060), 48, true, 1, 0, str("INVITE 100@pbx"));
  access_list_add(at("192.0.2.7", 5060), 48, true, 1, 0, str());
  EXPECT_EQ(entry_of(auto_sip_udp, "192.0.2.7", 5060, 48)->comment, str("INVITE 100@pbx"));
  access_list_add(at("192.0.2.7", 5060), 48, true, 1, 0, str("REGISTER"));
  EXPECT_EQ(entry_of(auto_sip_udp, "192.0.2.7", 5060, 48)->comment, str("REGISTER"));
}

TEST_F(AccessList, WhiteNeverLiftsBlack) {
  listed("192.0.2.7", 0, 32, false, 1, 3600);
  listed("192.0.2.7", 5060, 48, true, 1, 300);  // refused: the host is black
  EXPECT_EQ(auto_sip_udp.size(), 1u);
  EXPECT_TRUE(white_ports_sip_udp.empty());
  listed("192.0.2.7", 0, 32, true, 1);  // refused: the entry itself is black
  access_entry* e = entry_of(auto_sip_udp, "192.0.2.7", 0, 32);
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->enabled);
  EXPECT_EQ(access_check(at("192.0.2.7", 5060), 1), -1);
  // Other transports are not affected, and black over white works.
  listed("192.0.2.7", 5060, 48, true, 2);
  EXPECT_EQ(access_check(at("192.0.2.7", 5060), 2), 1);
  listed("192.0.2.7", 5060, 48, false, 2);
  EXPECT_EQ(access_check(at("192.0.2.7", 5060), 2), -1);
}

TEST_F(AccessList, UnknownTransportAddsNothing) {
  for (int32_t t : {0, 4, -1, 100}) listed("192.0.2.7", 5060, 48, true, t, 60);
  EXPECT_TRUE(auto_sip_udp.empty());
  EXPECT_TRUE(auto_sip_tcp.empty());
  EXPECT_TRUE(auto_http.empty());
}

TEST_F(AccessList, ExpiryRemovesTheEntry) {
  listed("192.0.2.7", 5060, 48, true, 1, 60);
  listed("2001:db8::7", 0, 128, false, 2, 90);
  listed("192.0.2.9", 80, 48, true, 3, 30);
  struct expiry_case {
    access_map* list;
    const char* address;
    int port;
    int32_t mask;
    int left;
    void (*callback)(const str&);
  } cases[] = {
      {&auto_sip_udp, "192.0.2.7", 5060, 48, 60, bw_sip_udp_expires},
      {&auto_sip_tcp, "2001:db8::7", 0, 128, 90, bw_sip_tcp_expires},
      {&auto_http, "192.0.2.9", 80, 48, 30, bw_http_expires},
  };
  for (const expiry_case& c : cases) {
    SCOPED_TRACE(c.address);
    access_entry* e = entry_of(*c.list, c.address, c.port, c.mask);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->expiry.seconds_left(), c.left);
    EXPECT_EQ(e->expiry.queue, &ctrl_timer_queue);
    EXPECT_EQ(e->expiry.function, reinterpret_cast<callback_function>(c.callback));
    EXPECT_EQ(e->expiry.arg1, ip_prefix::of(at(c.address, c.port), c.mask).bit_string());
    // What the timer thread runs when the entry is due.
    callback_argument due(e->expiry);
    due.invoke();
    EXPECT_EQ(entry_of(*c.list, c.address, c.port, c.mask), nullptr);
  }
  EXPECT_TRUE(white_ports_sip_udp.empty());
  EXPECT_TRUE(white_ports_http.empty());
}

TEST_F(AccessList, ExpiryOfADamagedBitStringRemovesNothing) {
  log_capture log;
  listed("192.0.2.7", 5060, 48, true, 1, 60);
  bw_sip_udp_expires(ip_prefix::host_and_port(at("192.0.2.7", 5060)).bit_string().left(19));
  EXPECT_TRUE(log.has("Bitstring length does not match", 0));
  EXPECT_EQ(auto_sip_udp.size(), 1u);
  bw_sip_udp_expires(ip_prefix::host_and_port(at("192.0.2.8", 5060)).bit_string());  // no such entry
  EXPECT_EQ(auto_sip_udp.size(), 1u);
}

TEST_F(AccessList, RemoveTable) {
  manual("192.0.2.0", 24, false, 7);
  manual("2001:db8::", 64, false, 8);
  listed("192.0.2.7", 5060, 48, false, 3);
  access_list_remove(at("192.0.2.0"), 25, 0);  // no such entry
  access_list_remove(at("192.0.2.0"), 31, 0);  // no such table
  access_list_remove(at("192.0.2.7", 5060), 48, 2);  // other list
  EXPECT_EQ(access_check(at("192.0.2.7", 5060), 3), -1);
  access_list_remove(at("192.0.2.99"), 24, 0);  // masked like the entry
  EXPECT_EQ(access_check(at("192.0.2.7", 5061), 3), 0);
  EXPECT_EQ(access_check(at("192.0.2.7", 5060), 3), -1);
  access_list_remove(at("192.0.2.7", 5060), 48, 3);
  EXPECT_EQ(access_check(at("192.0.2.7", 5060), 3), 0);
  access_list_remove(at("2001:db8::"), 64, 0);
  EXPECT_EQ(access_check(at("2001:db8::1", 5060), 3), 0);
}

TEST_F(AccessList, ManualEntryIsReplacedByItsPrefix) {
  manual("192.0.2.0", 24, false, 7);
  manual("192.0.2.55", 24, true, 9);
  ASSERT_EQ(ipv4_manual[7].size(), 1u);
  EXPECT_EQ(ipv4_manual[7].begin()->second.id, 9);
  EXPECT_EQ(access_check(at("192.0.2.1", 1), 1), 1);
}

TEST_F(AccessList, ManualRowsAreReadCarefully) {
  log_capture log(2);
  struct row_case {
    const char* adr;
    const char* mask;
    const char* type;
    bool stored;
  } rows[] = {
      {"10.0.0.0", "8", "true", true},     {" 10.0.0.0 ", " 8 ", "true", true}, {"[2001:db8::]", "64", "false", true},
      {"2001:db8::", "128", "x", true},    {"10.0.0.0", "08", "true", true},    {"10.0.0.0", "", "true", false},
      {"10.0.0.0", "8x", "true", false},   {"10.0.0.0", "-1", "true", false},   {"10.0.0.0", "33", "true", false},
      {"2001:db8::", "129", "true", false}, {"10.0.0.0", "4294967304", "true", false}, {"", "0", "false", false},
      {"pbx.example.com", "0", "false", false}, {"10.0.0", "0", "false", false}, {"[::1", "0", "false", false},
      {"300.0.0.1", "0", "false", false},
  };
  for (const row_case& r : rows) {
    SCOPED_TRACE(std::string(r.adr) + "/" + r.mask);
    access_lists_clear();
    log.reset();
    EXPECT_EQ(access_manual_add_row(str(r.adr), str(r.mask), str(r.type), 3), r.stored);
    size_t entries = 0;
    for (const manual_map& m : ipv4_manual) entries += m.size();
    for (const manual_map& m : ipv6_manual) entries += m.size();
    EXPECT_EQ(entries, r.stored ? 1u : 0u);
    if (!r.stored) EXPECT_EQ(log.count(), 1u);
  }
}

TEST_F(AccessList, EntriesForgetFailuresAndCounters) {
  const ip_endpoint peer = at("192.0.2.7", 5060);
  authentication_failed(now_ns(), peer, 1, 1, str("SIP"), str());
  accept_http[peer.address].count = 5;
  accept_sip_tcp[peer.address].count = 5;
  access_list_add(peer, 48, true, 1, 0, str());
  EXPECT_TRUE(authentication_failures.empty());
  EXPECT_EQ(accept_http.size(), 1u) << "UDP has no connection counter";
  access_list_add(peer, 48, true, 3, 0, str());
  EXPECT_TRUE(accept_http.empty());
  EXPECT_EQ(accept_sip_tcp.size(), 1u);
  access_list_add(peer, 32, false, 2, 0, str());
  EXPECT_EQ(accept_sip_tcp.size(), 1u) << "a black entry keeps the counter";
  authentication_failed(now_ns(), peer, 1, 1, str("SIP"), str());
  accept_http[peer.address].count = 5;
  manual("192.0.2.0", 24, false);
  EXPECT_EQ(authentication_failures.size(), 1u) << "another endpoint's record";
  access_manual_add(peer, 24, true, 3);
  EXPECT_TRUE(authentication_failures.empty());
  EXPECT_TRUE(accept_http.empty());
  EXPECT_TRUE(accept_sip_tcp.empty());
}

// The server side checks while the control side changes the lists.
TEST_F(AccessList, ServerChecksWhileTheControlSideWrites) {
  single_threaded = false;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> checks{0};
  std::thread server([&] {
    srv_run_mutex.lock("access_list_test", 1);
    const ip_endpoint peer = at("192.0.2.7", 5060);
    while (!stop.load()) {
      const int32_t r = access_check(peer, 1);
      if (r < -1 || r > 1) ADD_FAILURE();
      checks++;
    }
    srv_run_mutex.unlock("access_list_test", 2);
  });
  ctrl_run_mutex.lock("access_list_test", 1);
  for (int i = 0; i < 20000; i++) {
    const ip_endpoint peer = at("192.0.2.7", 5000 + i % 100);
    access_list_add(peer, 48, true, 1, 60, str("x"));
    manual("192.0.2.0", 24, i % 2 == 0, i);
    access_list_remove(peer, 48, 1);
    access_list_remove(peer, 24, 0);
  }
  ctrl_run_mutex.unlock("access_list_test", 2);
  stop = true;
  server.join();
  single_threaded = true;
  EXPECT_GT(checks.load(), 0);
  EXPECT_TRUE(auto_sip_udp.empty());
}

}  // namespace
