// The access lists as JSON: every entry in list and key order with its
// remaining life and the manual rows' comments, the white counts and
// connection counters, and the sizes for the memory statistics.
#include "pbx/access_list_views.h"

#include <gtest/gtest.h>

#include <string>

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/json.h"
#include "server/access_list.h"
#include "server/blacklist.h"
#include "tests/support/test_util.h"

namespace {

ip_endpoint at(const char* address, int port = 0) { return ip_endpoint(parse_ip_adr(str(address)), port); }

class AccessViews : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    access_lists_clear();
    blacklist_clear();
    accesslist.clear();
  }
  static int32_t row(const char* comment) {
    const int32_t id = accesslist.create_row(false);
    accesslist.set(id, col_accesslist_comment, str(comment), false, false);
    return id;
  }
};

TEST_F(AccessViews, EmptyStructures) {
  EXPECT_EQ(to_std(access_list_json()), "[]");
  EXPECT_EQ(to_std(access_counts_json()), "[]");
  EXPECT_EQ(to_std(access_statistics_json()), "{}");
  EXPECT_EQ(authentication_failures_count(), 0);
  EXPECT_EQ(authentication_list_count(), 0);
}

TEST_F(AccessViews, EntriesInListOrderWithLifeAndComments) {
  access_list_add(at("192.0.2.9", 5060), 48, true, access_sip_udp, 0, str("Registered"));
  access_list_add(at("198.51.100.7"), 32, false, access_sip_tcp, 600, str("Connection"));
  access_list_add(at("2001:db8::5", 443), 144, true, access_http, 0, str("a \"quoted\" one"));
  const int32_t office = row("office");
  access_manual_add(at("10.0.0.0"), 8, true, office);
  access_manual_add(at("2001:db8::"), 64, false, 4711);  // its row is gone: empty comment
  access_manual_add(at("0.0.0.0"), 0, false, office);
  const std::string json = to_std(access_list_json());
  const std::string expected =
      "[{\"adr\":\"192.0.2.9\",\"port\":5060,\"mask\":48,\"type\":\"udp\",\"duration\":0,\"enabled\":true,"
      "\"comment\":\"Registered\"},"
      "{\"adr\":\"198.51.100.7\",\"port\":0,\"mask\":32,\"type\":\"tcp\",\"duration\":DUR,\"enabled\":false,"
      "\"comment\":\"Connection\"},"
      "{\"adr\":\"[2001:db8::5]\",\"port\":443,\"mask\":144,\"type\":\"http\",\"duration\":0,\"enabled\":true,"
      "\"comment\":\"a \\\"quoted\\\" one\"},"
      "{\"adr\":\"10.0.0.0\",\"mask\":8,\"type\":\"manual\",\"comment\":\"office\",\"enabled\":true,\"id\":ID},"
      "{\"adr\":\"0.0.0.0\",\"mask\":0,\"type\":\"manual\",\"comment\":\"office\",\"enabled\":false,\"id\":ID},"
      "{\"adr\":\"[2001:db8::]\",\"mask\":64,\"type\":\"manual\",\"comment\":\"\",\"enabled\":false,\"id\":4711}]";
  // The remaining life is whole seconds: 600 or, past a second boundary, 599.
  std::string with_life = expected;
  with_life.replace(with_life.find("DUR"), 3, json.find("\"duration\":600") != std::string::npos ? "600" : "599");
  for (size_t at_id; (at_id = with_life.find("ID")) != std::string::npos;)
    with_life.replace(at_id, 2, std::to_string(office));
  EXPECT_EQ(json, with_life);
  const json_value parsed{str(json.c_str())};
  ASSERT_EQ(parsed.type(), json_array);
  EXPECT_EQ(parsed.items().size(), 6u);
  EXPECT_EQ(to_std(parsed.items()[2].get_string(str("comment"))), "a \"quoted\" one");
}

TEST_F(AccessViews, CountsAndStatistics) {
  // A white host-and-port entry made twice counts once for its address.
  access_list_add(at("192.0.2.9", 5060), 48, true, access_sip_udp, 0, str());
  access_list_add(at("192.0.2.9", 5060), 48, true, access_sip_udp, 0, str());
  access_list_add(at("2001:db8::5", 5061), 144, true, access_sip_tcp, 0, str());
  accept_sip_tcp[parse_ip_adr(str("203.0.113.4"))].count = 4;  // a plain and a TLS connection
  accept_http[parse_ip_adr(str("203.0.113.5"))].count = 1;
  EXPECT_EQ(to_std(access_counts_json()),
            "[{\"type\":\"white\",\"transport\":\"udp\",\"adr\":\"192.0.2.9\",\"count\":1},"
            "{\"type\":\"white\",\"transport\":\"tcp\",\"adr\":\"[2001:db8::5]\",\"count\":1},"
            "{\"type\":\"accept\",\"transport\":\"tcp\",\"adr\":\"203.0.113.4\",\"count\":4},"
            "{\"type\":\"accept\",\"transport\":\"http\",\"adr\":\"203.0.113.5\",\"count\":1}]");
  access_manual_add(at("10.0.0.0"), 8, true, 1);  // the table at position 13
  access_manual_add(at("10.1.0.0"), 16, true, 2);
  access_manual_add(at("2001:db8::"), 64, true, 3);
  authentication_failed(clock_ns(), at("198.51.100.1", 5060), 16, access_sip_udp, str("SIP"), str());
  EXPECT_EQ(to_std(access_statistics_json()),
            "{\"auto_sip_udp\":1,\"auto_sip_tcp\":1,\"white_ports_sip_udp\":1,\"white_ports_sip_tcp\":1,"
            "\"accept_sip_tcp\":1,\"accept_http\":1,\"ipv4_manual[12]\":1,\"ipv4_manual[13]\":1,"
            "\"ipv6_manual[2]\":1,\"authentication_failures\":1,\"authentication_list\":1}");
  EXPECT_EQ(authentication_failures_count(), 1);
  EXPECT_EQ(authentication_list_count(), 1);
}

}  // namespace
