#include "app/poll_loop.h"

#include <gtest/gtest.h>

#include "app/accept.h"
#include "control_test_util.h"
#include "foundation/poll_set.h"
#include "bus/soap_dispatch.h"
#include "bus/soap_message.h"
#include "bus/soap_tags.h"
#include "app/up_handlers.h"
#include "integrations/dns_results_standin.h"
#include "integrations/ntp_standin.h"
#include "server/access_list.h"
#include "server/dns/dns_intake.h"
#include "system/resource_usage_standin.h"

using namespace control_test;

namespace {

uint32_t counter(const char* name) { return global_counter(str(name)).accumulator; }

class PollLoop : public ::testing::Test {
 protected:
  void SetUp() override { open_udp(peer); }
  void TearDown() override { access_list_remove(ip_endpoint(loopback4(), 0), 32, access_http); }
  // One pass that finds its descriptors ready (or waits at most 2 s).
  void pass() { poll_loop_pass(set, 2000); }
  // A syslog datagram waiting, so that the next pass serves.
  void make_something_ready() {
    syslog_sockets.emplace_back();
    open_udp(syslog_sockets.back());
    send_udp(peer, syslog_sockets.back(), str("<13>phone"));
  }

  udp_socket peer;

  control_side side;
  poll_set set;
};

TEST_F(PollLoop, CountsUdpServiceDatagramsByTheirRules) {
  snmp_sockets.emplace_back();
  open_udp(snmp_sockets.back());
  tftp_sockets.emplace_back();
  open_udp(tftp_sockets.back());
  open_udp(ntp_socket_v4);

  struct row {
    const char* what;
    udp_socket* to;
    const char* counter;
    str data;
    bool refused;
    uint32_t counted;
  };
  const row rows[] = {
      {"SNMP request", &snmp_sockets.back(), "snmp", str("\x30\x03\x02\x01\x01", 5), false, 1},
      {"SNMP of 4 bytes", &snmp_sockets.back(), "snmp", str("\x30\x02\x02\x00", 4), false, 0},
      {"SNMP from a refused sender", &snmp_sockets.back(), "snmp", str("\x30\x03\x02\x01\x01", 5), true, 0},
      {"TFTP request", &tftp_sockets.back(), "tftp", str("\x00\x01" "a\0octet\0", 10), false, 1},
      {"TFTP from a refused sender", &tftp_sockets.back(), "tftp", str("\x00\x01" "a\0octet\0", 10), true, 0},
      {"NTP request", &ntp_socket_v4, "ntp", str::str_repeat(0x1b, 48), false, 1},
      {"empty NTP datagram", &ntp_socket_v4, "ntp", str(), false, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.refused) access_list_add(ip_endpoint(loopback4(), 0), 32, false, access_http, 0, str());
    const uint32_t before = counter(r.counter);
    send_udp(peer, *r.to, r.data);
    pass();
    EXPECT_EQ(counter(r.counter) - before, r.counted);
    EXPECT_EQ(idle_pass_count, 0u);
    access_list_remove(ip_endpoint(loopback4(), 0), 32, access_http);
    // The datagram was taken off the socket in that pass.
    str left;
    ip_endpoint from;
    EXPECT_FALSE(r.to->receive(left, from));
  }
}

TEST_F(PollLoop, DrainsEverySipDatagramInOnePass) {
  open_udp(sip_udp_sockets[0]);
  const uint32_t all = counter("sip_all");
  const uint32_t udp = counter("sip_udp");
  for (int i = 0; i < 3; i++) send_udp(peer, sip_udp_sockets[0], str("OPTIONS sip:x SIP/2.0\r\n\r\n"));
  pass();
  EXPECT_EQ(counter("sip_all") - all, 3u);
  EXPECT_EQ(counter("sip_udp") - udp, 3u);
}

TEST_F(PollLoop, TransferThatEndsItselfDoesNotBreakTheWalk) {
  for (int i = 0; i < 3; i++) {
    tftp_transfers.emplace_back();
    open_udp(tftp_transfers.back().socket);
  }
  const str error_packet("\x00\x05\x00\x00" "x\0", 6);
  for (tftp_transfer& t : tftp_transfers) send_udp(peer, t.socket, error_packet);
  const uint32_t before = counter("tftp");
  pass();
  EXPECT_TRUE(tftp_transfers.empty());
  EXPECT_EQ(counter("tftp") - before, 3u);
}

TEST_F(PollLoop, AcceptsServesAndRemovesTcpConnections) {
  bound_ports.emplace_back();
  bound_port& listener = bound_ports.back();
  ASSERT_TRUE(listener.socket.listen(0, loopback4()));
  listener.address = loopback4();
  const int client = connect_client(listener_port(listener.socket));
  ASSERT_GE(client, 0);

  const uint32_t id = connection_id_counter;
  const uint32_t syn = counter("tcp_syn");
  pass();
  ASSERT_EQ(connection_table.size(), 1u);
  EXPECT_EQ(connection_table.begin()->first, id);
  EXPECT_EQ(counter("tcp_syn") - syn, 1u);
  http_request& c = connection_table.begin()->second;

  ASSERT_EQ(send(client, "GET / HTTP/1.1\r\n", 16, 0), 16);
  c.idle_timer.clear();
  pass();
  EXPECT_EQ(text_of(c.input), "GET / HTTP/1.1\r\n");
  EXPECT_TRUE(c.idle_timer.is_armed()) << "a read restarts the idle timer";

  c.send(str("HTTP/1.1 200 OK\r\n\r\n"));
  pass();
  EXPECT_EQ(read_within(client, 2000), "HTTP/1.1 200 OK\r\n\r\n");
  EXPECT_FALSE(c.socket.has_output());

  close(client);
  pass();
  EXPECT_TRUE(connection_table.empty());
}

TEST_F(PollLoop, CloseAfterResponseWaitsForTheOutputAndTheSlowdown) {
  bound_ports.emplace_back();
  bound_port& listener = bound_ports.back();
  ASSERT_TRUE(listener.socket.listen(0, loopback4()));
  const int client = connect_client(listener_port(listener.socket));
  ASSERT_GE(client, 0);
  pass();
  ASSERT_EQ(connection_table.size(), 1u);
  http_request& c = connection_table.begin()->second;

  c.close_after_response = true;
  c.slowed_down = true;
  c.send(str("bye"));
  poll_loop_pass(set, 0);
  EXPECT_EQ(connection_table.size(), 1u) << "slowed down: neither written nor removed";
  EXPECT_EQ(read_within(client, 100), "(none)");

  c.slowed_down = false;
  pass();
  EXPECT_TRUE(connection_table.empty()) << "removed in the pass that wrote the last output";
  EXPECT_EQ(read_within(client, 2000), "bye");
  EXPECT_EQ(read_within(client, 2000), "");
  close(client);
}

TEST_F(PollLoop, PeerThatClosesLosesItsQueuedOutput) {
  bound_ports.emplace_back();
  ASSERT_TRUE(bound_ports.back().socket.listen(0, loopback4()));
  const int client = connect_client(listener_port(bound_ports.back().socket));
  ASSERT_GE(client, 0);
  pass();
  ASSERT_EQ(connection_table.size(), 1u);
  close(client);
  connection_table.begin()->second.slowed_down = true;  // keeps the output queued
  connection_table.begin()->second.send(str("unsent"));
  pass();
  EXPECT_TRUE(connection_table.empty());
}

TEST_F(PollLoop, IdlePassesAreCountedAndReportedEveryTenMinutes) {
  start_log();
  idle_pass_count = 0;
  for (int i = 0; i < 121; i++) poll_loop_pass(set, 0);
  EXPECT_EQ(idle_pass_count, 121u);
  EXPECT_TRUE(log_has("HTTP/NTP/SNMP client waited for 600 s"));
  EXPECT_TRUE(log_has("HTTP/NTP/SNMP client waited for 1200 s"));
  EXPECT_FALSE(log_has("HTTP/NTP/SNMP client waited for 0 s"));

  make_something_ready();
  pass();
  EXPECT_EQ(idle_pass_count, 0u);
}

TEST_F(PollLoop, OnlyTheClosedOfTwoSipConnectionsToOneEndpointGoes) {
  const ip_endpoint remote(loopback4(), 5061);
  auto a = sip_clients.emplace(remote, sip_client());
  a->second.domain = str("a");
  a->second.closed = true;
  auto b = sip_clients.emplace(remote, sip_client());
  b->second.domain = str("b");
  b->second.connected = true;
  make_something_ready();  // a pass serves only when its wait found something
  pass();
  ASSERT_EQ(sip_clients.size(), 1u);
  EXPECT_EQ(text_of(sip_clients.begin()->second.domain), "b");
}

TEST_F(PollLoop, IdleMailClientMakesWayForTheNextQueuedDestination) {
  email_connections[str("old.example")].adr = str("old.example");
  const int32_t mail = emails.create_row(false);
  emails.set(mail, str("adr"), str("next.example"), false);
  poll_loop_pass(set, 0);
  EXPECT_EQ(email_connections.count(str("old.example")), 0u);
  ASSERT_EQ(email_connections.count(str("next.example")), 1u);
  EXPECT_EQ(email_connections[str("next.example")].state, 1) << "started at once";
}

TEST_F(PollLoop, DnsAnswerSocketTakesDatagramsFromItsPartnerOnly) {
  open_loopback_sockets();
  connect_dns_answer_pair();
  ASSERT_TRUE(dns_loopback_in.is_open());
  udp_socket intruder;
  open_udp(intruder);
  send_udp(intruder, dns_loopback_in, str("forged answer"));
  dns_loopback_out.send(str("real answer"));
  str data;
  ip_endpoint from;
  pollfd p{dns_loopback_in.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  ASSERT_TRUE(dns_loopback_in.receive(data, from));
  EXPECT_EQ(text_of(data), "real answer");
  EXPECT_FALSE(from != dns_loopback_out.local_endpoint());
  EXPECT_FALSE(dns_loopback_in.receive(data, from)) << "the forged datagram never arrives";
}

std::vector<std::string>& dns_results() {
  static std::vector<std::string> list;
  return list;
}

void observe_dns_result(const char* client, const str& key, const str& type, const str& name, const str& result) {
  dns_results().push_back(std::string(client) + " " + text_of(key) + " " + text_of(type) + " " + text_of(name) +
                          " " + text_of(result));
}

TEST_F(PollLoop, DnsAnswerReachesItsClientInALaterPass) {
  install_up_handlers();
  open_loopback_sockets();
  connect_dns_answer_pair();
  webclient_dns_result_hook = deliver_webclient_dns_result;
  web_dns_result_observer = observe_dns_result;
  dns_results().clear();
  webclient& waiting = webclient_connections[str("api.test:443")];
  waiting.key = str("api.test:443");
  waiting.state = 1;  // resolving
  str fields = soap_tlv(soap_tag_address, str("api.test")) + soap_tlv(soap_tag_dns_result, str("192.0.2.8")) +
               soap_tlv(soap_tag_record_type, str("a")) + soap_tlv(soap_tag_dns_client, str("wc api.test:443"));
  process_soap(soap_tlv(soap_kind_dns_result, fields));
  EXPECT_TRUE(dns_results().empty()) << "never inside the handler of the up message";
  for (int i = 0; i < 5 && dns_results().empty(); i++) pass();
  EXPECT_EQ(dns_results(), std::vector<std::string>{"wc api.test:443 a api.test 192.0.2.8"});
  webclient_dns_result_hook = nullptr;
  web_dns_result_observer = nullptr;
  webclient_connections.clear();
}

}  // namespace
