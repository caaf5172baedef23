#include "server/blacklist.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "server/access_list.h"
#include "server/control_settings.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace {

std::map<int, std::string> settings;

// The defaults of the settings store, changed per test.
void default_settings() {
  settings = {{reg_blacklist_expires, "3600"},  {reg_blacklist_attempts, "10"}, {reg_blacklist_period, "1000"},
              {reg_blacklist_conthres, "100"},  {reg_blacklist_contdur, "10"}};
}

str test_setting(int index) {
  auto it = settings.find(index);
  return it == settings.end() ? str() : str(it->second.c_str());
}

struct notice {
  std::string subject, body, extra;
};
std::vector<notice> notices;

std::string text(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

ip_endpoint at(const char* address, int port = 0) { return ip_endpoint(parse_ip_adr(str(address)), port); }

constexpr uint64_t t0 = 5000000000000;  // an injected monotonic time
constexpr uint64_t ms = 1000000;

const char* const register_packet =
    "REGISTER sip:pbx.example.com SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 198.51.100.9:5060;branch=z9hG4bK1\r\n"
    "From: <sip:100@pbx.example.com>;tag=1\r\n"
    "To: <sip:100@pbx.example.com>\r\n"
    "Call-ID: abc\r\n"
    "CSeq: 1 REGISTER\r\n"
    "Content-Length: 0\r\n\r\n";

class Blacklist : public ::testing::Test {
 protected:
  void SetUp() override {
    default_settings();
    read_listener_setting = test_setting;
    notices.clear();
    blacklist_notification = [](const str& subject, const str& body, const str& extra) {
      notices.push_back({text(subject), text(body), text(extra)});
    };
    access_lists_clear();
    blacklist_clear();
  }
  void TearDown() override {
    blacklist_notification = [](const str&, const str&, const str&) {};
    access_lists_clear();
    blacklist_clear();
  }

  static const access_entry* host_entry(const access_map& list, const char* address) {
    auto it = list.find(ip_prefix::host_and_port(at(address)).host());
    return it == list.end() ? nullptr : &it->second;
  }

  // Failures at the given offsets in ms from t0.
  static void fail_at(const std::vector<int>& offsets, const ip_endpoint& peer, int32_t weight = 16,
                      int32_t service = 1, const char* label = "SIP", const char* extra = register_packet) {
    for (int offset : offsets)
      authentication_failed(t0 + static_cast<uint64_t>(offset) * ms, peer, weight, service, str(label), str(extra));
  }
  static std::vector<int> steps(int count, int every_ms, int from = 0) {
    std::vector<int> out;
    for (int i = 0; i < count; i++) out.push_back(from + i * every_ms);
    return out;
  }
};

TEST_F(Blacklist, TenFailuresWithinTheirPeriodBlacklistTheHost) {
  log_capture log;
  log_levels levels({log_cat_app}, 9);
  fail_at(steps(9, 100), at("198.51.100.9", 5060));
  EXPECT_TRUE(auto_sip_udp.empty());
  fail_at({950}, at("198.51.100.9", 5060));
  const access_entry* e = host_entry(auto_sip_udp, "198.51.100.9");
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->enabled);
  EXPECT_EQ(text(e->comment), "REGISTER 100@pbx.example.com");
  EXPECT_EQ(const_cast<access_entry*>(e)->expiry.seconds_left(), 3600);
  EXPECT_EQ(access_check(at("198.51.100.9", 5070), 1), -1) << "every port";
  EXPECT_EQ(access_check(at("198.51.100.9", 5070), 2), 0) << "only the failed service";
  const std::string body =
      "The IP address 198.51.100.9:5060 has been blacklisted for 60 minutes because there were 10 unsuccessful "
      "authentication attempts.";
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].subject, "Address 198.51.100.9:5060 has been blacklisted");
  EXPECT_EQ(notices[0].body, body);
  EXPECT_EQ(notices[0].extra, register_packet);
  bool logged = false;
  for (const log_entry& l : log.entries())
    logged |= l.category == log_cat_app && l.level == 4 && text(l.text) == body && text(l.extra) == register_packet;
  EXPECT_TRUE(logged);
  // Later failures within the record's period do nothing more.
  fail_at({960, 970}, at("198.51.100.9", 5060));
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(Blacklist, ScoringTable) {
  struct scoring_case {
    const char* name;
    std::map<int, std::string> changes;
    std::vector<int> offsets;
    int32_t weight;
    bool blacklisted;
  } cases[] = {
      {"ten within the period", {}, steps(10, 100), 16, true},
      {"ten spread over more than the period", {}, steps(10, 120), 16, false},
      {"the record lives from its first event", {}, steps(10, 111), 16, true},  // last at 999 ms
      {"light weights need more events", {}, steps(10, 10), 8, false},
      {"twenty light ones", {}, steps(20, 10), 8, true},
      {"one heavy event starts a record only", {}, {0}, 1000, false},
      {"two heavy events", {}, {0, 1}, 160, true},
      {"three attempts allowed", {{reg_blacklist_attempts, "3"}}, steps(3, 1), 16, true},
      {"longer period", {{reg_blacklist_period, "5000"}}, steps(10, 500), 16, true},
      {"period 0 forgets at once", {{reg_blacklist_period, "0"}}, steps(10, 0), 16, false},
      {"attempts 0 blacklist at the second event", {{reg_blacklist_attempts, "0"}}, {0, 1}, 1, true},
  };
  for (const scoring_case& c : cases) {
    SCOPED_TRACE(c.name);
    access_lists_clear();
    blacklist_clear();
    notices.clear();
    default_settings();
    for (const auto& [index, value] : c.changes) settings[index] = value;
    fail_at(c.offsets, at("198.51.100.9", 5060), c.weight);
    EXPECT_EQ(host_entry(auto_sip_udp, "198.51.100.9") != nullptr, c.blacklisted);
    EXPECT_EQ(notices.size(), c.blacklisted ? 1u : 0u);
  }
}

TEST_F(Blacklist, PortsAreScoredSeparately) {
  for (int i = 0; i < 9; i++) {
    fail_at({i * 10}, at("198.51.100.9", 5060));
    fail_at({i * 10}, at("198.51.100.9", 5062));
  }
  EXPECT_EQ(authentication_failures.size(), 2u);
  EXPECT_TRUE(auto_sip_udp.empty());
  fail_at({100}, at("198.51.100.9", 5062));
  EXPECT_NE(host_entry(auto_sip_udp, "198.51.100.9"), nullptr);
}

TEST_F(Blacklist, SparedPeers) {
  struct spared_case {
    const char* name;
    ip_endpoint peer;
    void (*setup)();
  } cases[] = {
      {"the IPv4 any-address", at("0.0.0.0", 5060), [] {}},
      {"the IPv6 any-address", at("::", 5060), [] {}},
      {"no address", ip_endpoint(), [] {}},
      {"a white host and port entry",
       at("198.51.100.9", 5060),
       [] { access_list_add(at("198.51.100.9", 5060), 48, true, 1, 300, str()); }},
      {"a manual white entry", at("198.51.100.9", 5060),
       [] { access_manual_add(at("198.51.100.0"), 24, true, 4); }},
  };
  for (const spared_case& c : cases) {
    SCOPED_TRACE(c.name);
    access_lists_clear();
    blacklist_clear();
    notices.clear();
    c.setup();
    fail_at(steps(10, 1), c.peer);
    EXPECT_TRUE(notices.empty());
    for (const auto& [prefix, entry] : auto_sip_udp) EXPECT_TRUE(entry.enabled);
  }
}

TEST_F(Blacklist, CommentTable) {
  struct comment_case {
    const char* label;
    const char* extra;
    const char* comment;
  } cases[] = {
      {"SIP", register_packet, "REGISTER 100@pbx.example.com"},
      {"SIP",
       "SIP/2.0 401 Unauthorized\r\nVia: SIP/2.0/UDP 10.0.0.1\r\nFrom: <tel:+4930123>;tag=a\r\nTo: <sip:x@y>\r\n"
       "Call-ID: c\r\nCSeq: 1 INVITE\r\n\r\n",
       "401 +4930123@+4930123"},  // a tel URI's host is its number
      {"SIP", "garbage \x01\x02 no message", "SIP"},
      {"SIP", "", "SIP"},
      {"SIP", "INVITE sip:x SIP/2.0\r\nCall-ID: c\r\n\r\n", "SIP"},  // no From
      {"HTTP", register_packet, "HTTP"},
      {"PROV", "", "PROV"},
      {"accept", "", "accept"},
  };
  for (const comment_case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.comment);
    access_lists_clear();
    blacklist_clear();
    fail_at(steps(10, 1), at("198.51.100.9", 5060), 16, 3, c.label, c.extra);
    const access_entry* e = host_entry(auto_http, "198.51.100.9");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(text(e->comment), c.comment);
  }
}

TEST_F(Blacklist, MinutesAreRoundedAndIPv6IsBracketed) {
  struct minutes_case {
    const char* expires;
    int minutes;
  } cases[] = {{"90", 2}, {"89", 1}, {"3600", 60}, {"29", 0}, {"30", 1}};
  for (const minutes_case& c : cases) {
    SCOPED_TRACE(c.expires);
    access_lists_clear();
    blacklist_clear();
    notices.clear();
    settings[reg_blacklist_expires] = c.expires;
    fail_at(steps(10, 1), at("2001:db8::9", 5061), 16, 2, "accept", "");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].subject, "Address [2001:db8::9]:5061 has been blacklisted");
    EXPECT_EQ(notices[0].body, "The IP address [2001:db8::9]:5061 has been blacklisted for " +
                                   std::to_string(c.minutes) +
                                   " minutes because there were 10 unsuccessful authentication attempts.");
    const access_entry* e = host_entry(auto_sip_tcp, "2001:db8::9");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(const_cast<access_entry*>(e)->expiry.seconds_left(), atoi(c.expires));
  }
}

TEST_F(Blacklist, OldRecordsExpireOldestFirstAtAnyPeersEvent) {
  fail_at({0}, at("198.51.100.1", 1));
  fail_at({500}, at("198.51.100.2", 1));
  EXPECT_EQ(authentication_failures.size(), 2u);
  EXPECT_EQ(authentication_list.size(), 2u);
  fail_at({1000}, at("198.51.100.3", 1));  // the first one's period is over
  EXPECT_EQ(authentication_failures.size(), 2u);
  EXPECT_EQ(authentication_list.size(), 2u);
  fail_at({2000}, at("198.51.100.3", 1));
  EXPECT_EQ(authentication_failures.size(), 1u) << "its own record went first and was made again";
  EXPECT_EQ(authentication_list.size(), 1u);
}

TEST_F(Blacklist, ARecordMadeAgainKeepsItsOwnLife) {
  const ip_endpoint peer = at("198.51.100.9", 5060);
  fail_at({0}, peer);
  forget_authentication_failure(peer);
  fail_at(steps(10, 100, 900), peer);  // 900 to 1800 ms: within 1000 ms of 900
  EXPECT_NE(host_entry(auto_sip_udp, "198.51.100.9"), nullptr);
}

TEST_F(Blacklist, ConnectionFloodBlacklistsTheAddress) {
  log_capture log;
  log_levels levels({log_cat_app}, 9);
  const ip_endpoint peer = at("198.51.100.9", 40000);
  for (int i = 0; i < 99; i++) count_connection(ip_endpoint(peer.address, 40000 + i), 3, 1);
  EXPECT_EQ(accept_http[peer.address].count, 99u);
  EXPECT_TRUE(auto_http.empty());
  connection_counter& counter = accept_http[peer.address];
  EXPECT_EQ(counter.clear.seconds_left(), 10);
  EXPECT_EQ(counter.clear.function, reinterpret_cast<callback_function>(clear_http));
  count_connection(peer, 3, 1);
  const access_entry* e = host_entry(auto_http, "198.51.100.9");
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->enabled);
  EXPECT_EQ(text(e->comment), "Connection");
  EXPECT_EQ(const_cast<access_entry*>(e)->expiry.seconds_left(), 3600);
  const std::string body =
      "The IP address 198.51.100.9 has been blacklisted for 60 minutes because there were 100 unsuccessful "
      "connections.";
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].subject, "Address 198.51.100.9 has been blacklisted");
  EXPECT_EQ(notices[0].body, body);
  EXPECT_EQ(notices[0].extra, "");
  bool logged = false;
  for (const log_entry& l : log.entries()) logged |= l.category == log_cat_app && l.level == 4 && text(l.text) == body;
  EXPECT_TRUE(logged);
  count_connection(peer, 3, 1);  // listed already
  EXPECT_EQ(notices.size(), 1u);
  EXPECT_EQ(accept_http[peer.address].count, 101u);
  // The window ends: what the timer thread runs.
  callback_argument due(accept_http[peer.address].clear);
  due.invoke();
  EXPECT_TRUE(accept_http.empty());
}

TEST_F(Blacklist, ConnectionCountingTable) {
  struct counting_case {
    const char* name;
    std::map<int, std::string> changes;
    int32_t service;
    int32_t weight;
    int connections;
    void (*setup)();
    int listed_on;     // 0 none, else the transport list
    uint32_t counted;  // counter afterwards
  } cases[] = {
      {"SIP connections", {}, 2, 1, 100, [] {}, 2, 100},
      {"TLS weighs 3", {}, 2, 3, 34, [] {}, 2, 102},
      {"33 TLS connections are not enough", {}, 3, 3, 33, [] {}, 0, 99},
      {"any other service counts as HTTP", {}, 5, 1, 100, [] {}, 3, 100},
      {"threshold 0 turns counting off", {{reg_blacklist_conthres, "0"}}, 3, 1, 500, [] {}, 0, 0},
      {"lower threshold", {{reg_blacklist_conthres, "5"}}, 3, 1, 5, [] {}, 3, 5},
      {"a white host and port entry spares the address", {}, 2, 1, 200,
       [] { access_list_add(at("198.51.100.9", 5060), 48, true, 2, 0, str()); }, 0, 0},
      {"a white entry of another service does not", {}, 3, 1, 100,
       [] { access_list_add(at("198.51.100.9", 5060), 48, true, 2, 0, str()); }, 3, 100},
      {"an existing host entry stops it", {}, 3, 1, 150,
       [] { access_list_add(at("198.51.100.9"), 32, true, 3, 0, str()); }, 0, 150},
  };
  for (const counting_case& c : cases) {
    SCOPED_TRACE(c.name);
    access_lists_clear();
    blacklist_clear();
    notices.clear();
    default_settings();
    for (const auto& [index, value] : c.changes) settings[index] = value;
    c.setup();
    for (int i = 0; i < c.connections; i++) count_connection(at("198.51.100.9", 1000 + i), c.service, c.weight);
    const str address = parse_ip_adr(str("198.51.100.9"));
    std::map<str, connection_counter>& counters = c.service == 2 ? accept_sip_tcp : accept_http;
    EXPECT_EQ(counters.count(address) ? counters[address].count : 0u, c.counted);
    EXPECT_EQ(notices.size(), c.listed_on ? 1u : 0u);
    if (c.listed_on) {
      const access_entry* e = host_entry(c.listed_on == 2 ? auto_sip_tcp : auto_http, "198.51.100.9");
      ASSERT_NE(e, nullptr);
      EXPECT_FALSE(e->enabled);
    }
  }
}

TEST_F(Blacklist, AuthorisedRequestClearsTheCounter) {
  for (int i = 0; i < 50; i++) count_connection(at("198.51.100.9", 1), 2, 1);
  for (int i = 0; i < 50; i++) count_connection(at("198.51.100.9", 1), 3, 1);
  connection_counter_clear(at("198.51.100.9", 7), 2);
  EXPECT_TRUE(accept_sip_tcp.empty());
  EXPECT_EQ(accept_http.size(), 1u);
  connection_counter_clear(at("198.51.100.9", 7), 4);  // any other service is HTTP
  EXPECT_TRUE(accept_http.empty());
  clear_sip_tcp(parse_ip_adr(str("198.51.100.1")));  // nothing there
}

}  // namespace
