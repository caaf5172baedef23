#include "app/accept.h"

#include <gtest/gtest.h>

#include "app/poll_loop.h"
#include "control_test_util.h"
#include "db/settings/registry.h"
#include "foundation/poll_set.h"
#include "server/access_list.h"
#include "server/blacklist.h"
#include "server/control_settings.h"

using namespace control_test;

namespace {

TEST(BlacklistHold, ShrinksAsTheTableFills) {
  struct row {
    int32_t max_keep, limit, count, hold;
  };
  const row rows[] = {
      {1000, 1000, 0, 1000},   {1000, 1000, 999, 1},  {1000, 1000, 500, 500},
      {1000, 3, 1, 666},       {1000, 2, 1, 500},     {0, 1000, 0, 0},
      {2000000000, 2000000000, 1, 1999999999},  // the product leaves 32 bits
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.max_keep << " " << r.limit << " " << r.count);
    EXPECT_EQ(blacklist_hold_ms(r.max_keep, r.limit, r.count), r.hold);
  }
}

class Accept : public ::testing::Test {
 protected:
  void SetUp() override {
    start_log();
    read_listener_setting = read_registry_unchecked;  // as the program installs it
  }
  void TearDown() override {
    for (int i : {reg_http_threads, reg_web_timeout, reg_max_tcp_keep}) ctrl_write_registry(i, str(), false);
    access_lists_clear();
    blacklist_clear();
    for (int client : clients) close(client);
  }

  static ip_endpoint peer_any() { return ip_endpoint(loopback4(), 0); }

  bound_port& listen(int32_t kind) {
    bound_ports.emplace_back();
    bound_port& p = bound_ports.back();
    p.kind = kind;
    p.address = loopback4();
    EXPECT_TRUE(p.socket.listen(0, loopback4()));
    return p;
  }

  // A client connects and the listener's pending connection is accepted;
  // returns the client's descriptor.
  int connect_and_accept(const bound_port& listener) {
    int client = connect_client(listener_port(listener.socket));
    EXPECT_GE(client, 0);
    clients.push_back(client);
    accept_connection(listener);
    return client;
  }

  control_side side;
  std::vector<int> clients;
  poll_set set;
};

TEST_F(Accept, LimitClosesTheConnectionWithoutUsingAnId) {
  ctrl_write_registry(reg_http_threads, str("2"), false);
  bound_port& listener = listen(listener_http);
  const uint32_t first = connection_id_counter;
  connect_and_accept(listener);
  connect_and_accept(listener);
  ASSERT_EQ(connection_table.size(), 2u);

  const int refused = connect_and_accept(listener);
  EXPECT_EQ(connection_table.size(), 2u);
  EXPECT_EQ(connection_id_counter, first + 2);
  EXPECT_EQ(read_within(refused, 2000), "") << "accepted and closed at once";
  EXPECT_TRUE(log_has("Current number of requests 2 has reached maximum 2, connections not accepted"));

  remove_tcp_connection(first);
  connect_and_accept(listener);
  EXPECT_EQ(connection_table.count(first + 2), 1u) << "the id the refused one would have had";
}

TEST_F(Accept, FailedAcceptUsesUpItsId) {
  bound_port& listener = listen(listener_http);
  const uint32_t before = connection_id_counter;
  accept_connection(listener);  // nothing pending
  EXPECT_TRUE(connection_table.empty());
  EXPECT_EQ(connection_id_counter, before + 1);
  EXPECT_TRUE(log_has("Could not accept connection"));
}

TEST_F(Accept, NewConnectionGetsItsKindsIdleTimeoutAndSessionCache) {
  struct row {
    int32_t kind;
    const char* web_timeout;
    int32_t timeout_ms;
  };
  const row rows[] = {
      {listener_sip, "120", 60000},   // 8 s does not lower the initial minute
      {listener_ftp, "120", 60000},   // neither do 3 s
      {listener_http, "120", 120000},
      {listener_http, "30", 60000},
      {listener_ldap, "", 60000},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.kind);
    ctrl_write_registry(reg_web_timeout, str(r.web_timeout), false);
    bound_port& listener = listen(r.kind);
    const uint32_t id = connection_id_counter;
    connect_and_accept(listener);
    ASSERT_EQ(connection_table.count(id), 1u);
    const http_request& c = connection_table[id];
    EXPECT_EQ(c.protocol, r.kind);
    EXPECT_EQ(c.idle_timeout_ms, r.timeout_ms);
    EXPECT_TRUE(connection_table[id].idle_timer.is_armed());
    EXPECT_TRUE(c.tls.session_cache);
    EXPECT_FALSE(c.held);
    const str line = str::format("Accept connection %d from 127.0.0.1", fmt_uint64(id));
    EXPECT_TRUE(log_has(text_of(line).c_str()));
  }
}

TEST_F(Accept, FtpClientIsGreetedBeforeItSendsAnything) {
  bound_port& listener = listen(listener_ftp);
  const int client = connect_and_accept(listener);
  poll_loop_pass(set, 2000);
  EXPECT_EQ(read_within(client, 2000), "220 Brixa PBX.\r\n");
  EXPECT_TRUE(log_has("FTP: > 220 Brixa PBX."));
}

TEST_F(Accept, UnlistedPeerCountsTowardsBlacklistingAndAllowedPeerIsForgotten) {
  for (int32_t kind : {listener_http, listener_sip}) {
    SCOPED_TRACE(kind);
    const int32_t transport = access_kind_of(kind);
    std::map<str, connection_counter>& counters = kind == listener_sip ? accept_sip_tcp : accept_http;
    blacklist_clear();
    bound_port& listener = listen(kind);
    connect_and_accept(listener);
    connect_and_accept(listener);
    // Each connection comes from its own port: one record of weight 2 each.
    ASSERT_EQ(authentication_failures.size(), 2u);
    for (const auto& [key, record] : authentication_failures) EXPECT_EQ(record.score, 2);
    ASSERT_EQ(counters.count(loopback4()), 1u);
    EXPECT_EQ(counters[loopback4()].count, 2u) << "two plain connections of weight 1";
    access_list_add(peer_any(), 32, true, transport, 0, str());
    EXPECT_EQ(counters.count(loopback4()), 0u) << "a white entry drops the counter";
    connect_and_accept(listener);
    EXPECT_EQ(authentication_failures.size(), 2u) << "an allowed peer adds no failure";
    EXPECT_EQ(counters.count(loopback4()), 0u) << "an allowed peer's counter is cleared";
    access_list_remove(peer_any(), 32, transport);
  }
}

TEST_F(Accept, RefusedPeerIsHeldToAFixedDeadlineAndNotServed) {
  ctrl_write_registry(reg_http_threads, str("1000"), false);
  ctrl_write_registry(reg_max_tcp_keep, str("1000"), false);
  access_list_add(peer_any(), 32, false, access_http, 0, str());
  bound_port& listener = listen(listener_http);
  const uint32_t id = connection_id_counter;
  const int client = connect_and_accept(listener);
  ASSERT_EQ(connection_table.count(id), 1u);
  http_request& c = connection_table[id];
  EXPECT_TRUE(c.held);
  EXPECT_EQ(c.idle_timeout_ms, 1000);
  EXPECT_FALSE(c.tls.session_cache);
  ASSERT_TRUE(c.idle_timer.is_armed());
  const int64_t deadline = c.idle_timer.position->first;
  const str line = str::format("Accept connection from blacklisted address %s for 1000 ms",
                               fmt_str(c.socket.peer_address().to_string()));
  EXPECT_TRUE(log_has(text_of(line).c_str()));

  // Input neither reaches the protocol nor moves the deadline.
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(send(client, "GET /", 5, 0), 5);
    poll_loop_pass(set, 2000);
    ASSERT_EQ(connection_table.count(id), 1u);
    EXPECT_TRUE(c.input.empty());
    ASSERT_TRUE(c.idle_timer.is_armed());
    EXPECT_EQ(c.idle_timer.position->first, deadline);
    EXPECT_EQ(c.idle_timeout_ms, 1000);
  }
  // Queued output does not move it either.
  c.send(str("x"));
  poll_loop_pass(set, 2000);
  EXPECT_EQ(c.idle_timer.position->first, deadline);
}

TEST_F(Accept, RefusedSipPeerIsCheckedAgainstSipAccessNotHttp) {
  access_list_add(peer_any(), 32, false, access_sip_tcp, 0, str());  // HTTP would let it through
  bound_port& listener = listen(listener_sip);
  const uint32_t id = connection_id_counter;
  const int client = connect_and_accept(listener);
  ASSERT_EQ(connection_table.count(id), 1u);
  EXPECT_TRUE(connection_table[id].held);
  ASSERT_EQ(send(client, "REGISTER sip:x SIP/2.0\r\n", 24, 0), 24);
  poll_loop_pass(set, 2000);
  ASSERT_EQ(connection_table.count(id), 1u);
  EXPECT_TRUE(connection_table[id].input.empty());
}

TEST_F(Accept, RefusedPeerWithAShortHoldIsClosedAtOnce) {
  ctrl_write_registry(reg_max_tcp_keep, str("9"), false);
  access_list_add(peer_any(), 32, false, access_http, 0, str());
  bound_port& listener = listen(listener_http);
  const uint32_t before = connection_id_counter;
  const int client = connect_and_accept(listener);
  EXPECT_TRUE(connection_table.empty());
  EXPECT_EQ(connection_id_counter, before + 1);
  EXPECT_EQ(read_within(client, 2000), "");
}

}  // namespace
