#include "server/listeners.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "foundation/net_info.h"
#include "foundation/tcp_socket.h"
#include "foundation/timer.h"
#include "tests/support/log_capture.h"

namespace {

std::map<int, std::string> settings;

str test_setting(int index) {
  auto it = settings.find(index);
  return it == settings.end() ? str() : str(it->second.c_str());
}

std::string text(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

str loopback() { return parse_ip_adr(str("127.0.0.1")); }

// A TCP port that is free on 127.0.0.1 now.
int free_tcp_port() {
  tcp_listener probe;
  probe.listen(0, loopback());
  return listener_port(probe);
}

int free_udp_port() {
  udp_socket probe;
  probe.open(0, loopback(), false);
  return probe.local_port();
}

std::string on_loopback(int port) { return "127.0.0.1:" + std::to_string(port); }

class Listeners : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.clear();
    read_listener_setting = test_setting;
    bound_ports.clear();
    close_udp_sockets();
  }
  void TearDown() override {
    bound_ports.clear();
    close_udp_sockets();
    ipv4_enabled = true;
    ipv6_enabled = true;
  }

  // "kind/tls/port" of every listener, in list order.
  static std::vector<std::string> listeners() {
    std::vector<std::string> out;
    for (const bound_port& p : bound_ports)
      out.push_back(std::to_string(p.kind) + (p.tls ? "/tls/" : "/tcp/") + std::to_string(listener_port(p.socket)));
    return out;
  }
};

TEST_F(Listeners, BindListTable) {
  struct bind_case {
    const char* setting;
    bool v4, v6;
    std::vector<std::string> binds;
  } cases[] = {
      {"80", true, true, {"0.0.0.0/80", "[::]/80"}},
      {"80", true, false, {"0.0.0.0/80"}},
      {"80", false, true, {"[::]/80"}},
      {"  80   8080 ", true, false, {"0.0.0.0/80", "0.0.0.0/8080"}},
      {"[::1]:8080", true, false, {"::1/8080"}},
      {"192.168.1.10:8080 [2001:db8::5]:81", true, true, {"192.168.1.10/8080", "2001:db8::5/81"}},
      {"192.168.0.1", true, false, {"0.0.0.0/192.168.0.1"}},
      {"80\r\n8080", true, false, {"0.0.0.0/80"}},
      {"", true, true, {}},
      {"   ", true, true, {}},
      {"[::1]", true, false, {"0.0.0.0/[::1]"}},
      {"host:", true, false, {"0.0.0.0/host:"}},
  };
  for (const bind_case& c : cases) {
    SCOPED_TRACE(c.setting);
    ipv4_enabled = c.v4;
    ipv6_enabled = c.v6;
    std::vector<str> binds;
    parse_bind_list(str(c.setting), binds);
    std::vector<std::string> got;
    for (const str& s : binds) got.push_back(text(s));
    EXPECT_EQ(got, c.binds);
  }
}

TEST_F(Listeners, BindEndpointTable) {
  log_capture log;
  struct endpoint_case {
    const char* bind_text;
    int32_t fallback;
    const char* prefix;
    const char* address;  // as text; "" for no address
    int port;
    const char* logged;  // "" for nothing
  } cases[] = {
      {"0.0.0.0/80", 80, "HTTP", "0.0.0.0", 80, ""},
      {"[::]/443", 443, "HTTP", "::", 443, ""},
      {"2001:db8::5/8080", 80, "HTTP", "2001:db8::5", 8080, ""},
      {"192.0.2.1/0", 443, "HTTP", "192.0.2.1", 443, "HTTP: Port number 0 is invalid, taking 443 instead"},
      {"0.0.0.0/70000", 2345, "HTTP", "0.0.0.0", 2345, "HTTP: Port number 70000 is invalid, taking 2345 instead"},
      {"0.0.0.0/abc", 5061, "HTTP", "0.0.0.0", 5061, "HTTP: Port number 0 is invalid, taking 5061 instead"},
      {"0.0.0.0/-5", 161, "SNMP", "0.0.0.0", 161, "SNMP: Port number -5 is invalid, taking 161 instead"},
      {"[::]/70000", 514, "SYSLOG", "::", 514, "SYSLOG: Port number 70000 is invalid, taking 514 instead"},
      {"0.0.0.0/0", 69, "TFTP", "0.0.0.0", 69, "TFTP: Port number 0 is invalid, taking 69 instead"},
      {"garbage/5062", 5060, "SIP", "0.0.0.0", 5062, ""},
      {"no slash", 5060, "SIP", "0.0.0.0", 5060, "SIP: Port number 0 is invalid, taking 5060 instead"},
      {"/", 80, "HTTP", "0.0.0.0", 80, "HTTP: Port number 0 is invalid, taking 80 instead"},
      {"0.0.0.0/65535", 80, "HTTP", "0.0.0.0", 65535, ""},
  };
  for (const endpoint_case& c : cases) {
    SCOPED_TRACE(c.bind_text);
    log.reset();
    const ip_endpoint e = bind_endpoint(str(c.bind_text), c.fallback, c.prefix);
    EXPECT_EQ(e.port, c.port);
    EXPECT_EQ(text(ip_adr_to_string(e.address)), c.address);
    if (*c.logged)
      EXPECT_TRUE(log.has(c.logged, 0));
    else
      EXPECT_EQ(log.count(), 0u);
  }
}

TEST_F(Listeners, ConfiguredWebPorts) {
  struct port_case {
    const char* http;
    const char* https;
    int32_t http_port, https_port;
  } cases[] = {
      {"80", "443", 80, 443},
      {"192.168.1.2:8080 8081", "[::1]:8443", 8080, 8443},
      {"", "", 80, 443},
      {"abc", "x:y", 80, 443},
      {" 8080", "  8443 80", 8080, 8443},
      {"0", "70000", 80, 443},
      {"-5", "host:0 444", 80, 444},
  };
  for (const port_case& c : cases) {
    SCOPED_TRACE(std::string(c.http) + " | " + c.https);
    settings[reg_ip_http_port] = c.http;
    settings[reg_ip_https_port] = c.https;
    EXPECT_EQ(http_port_number(), c.http_port);
    EXPECT_EQ(https_port_number(), c.https_port);
  }
}

TEST_F(Listeners, IdentityTellsTheConfiguredPort) {
  struct identity_case {
    const char* http;
    const char* destination;
    bool https;
    const char* identity;
  } cases[] = {
      {"80", "127.0.0.1", false, "127.0.0.1"},
      {"8080", "127.0.0.1", false, "127.0.0.1:8080"},
      {"8080", "127.0.0.1", true, "127.0.0.1"},
      {"", "127.0.0.1", false, "127.0.0.1"},  // no listener at all: never ":0"
  };
  for (const identity_case& c : cases) {
    SCOPED_TRACE(std::string(c.http) + " to " + c.destination);
    settings[reg_ip_http_port] = c.http;
    settings[reg_ip_https_port] = "443";
    const str destination = *c.destination ? parse_ip_adr(str(c.destination)) : str();
    EXPECT_EQ(text(http_identity(destination, c.https)), c.identity);
  }
}

TEST_F(Listeners, GroupsFollowTheirSettings) {
  log_capture log;
  const int web = free_tcp_port();
  const int web2 = free_tcp_port();
  const int sip = free_tcp_port();
  ipv6_enabled = false;
  // An FTP passive-data listener belongs to the FTP server.
  bound_ports.emplace_back();
  bound_ports.back().kind = listener_ftp_data;
  ASSERT_TRUE(bound_ports.back().socket.listen(0, loopback()));
  const int passive = listener_port(bound_ports.back().socket);

  http_set_port2(str(on_loopback(web).c_str()), false, listener_http, 80);
  http_set_port2(str(on_loopback(sip).c_str()), true, listener_sip, 5061);
  EXPECT_EQ(listeners(), (std::vector<std::string>{"4/tcp/" + std::to_string(passive),
                                                   "0/tcp/" + std::to_string(web), "7/tls/" + std::to_string(sip)}));
  const tcp_listen_record* sip_record = bound_ports.back().socket.record;

  // The same setting again changes nothing; duplicates open one socket.
  http_set_port2(str((on_loopback(web) + " " + on_loopback(web)).c_str()), false, listener_http, 80);
  EXPECT_EQ(bound_ports.size(), 3u);

  // A new port: the old listener goes, the new one is appended, others stay.
  log.reset();
  http_set_port2(str(on_loopback(web2).c_str()), false, listener_http, 80);
  EXPECT_TRUE(log.has("Removing TCP port " + std::to_string(web), 0));
  EXPECT_EQ(listeners(), (std::vector<std::string>{"4/tcp/" + std::to_string(passive),
                                                   "7/tls/" + std::to_string(sip), "0/tcp/" + std::to_string(web2)}));
  EXPECT_EQ(std::next(bound_ports.begin())->socket.record, sip_record) << "untouched";

  // The plain SIP group is another group: it does not see the TLS one.
  http_set_port2(str(), false, listener_sip, 5060);
  EXPECT_EQ(bound_ports.size(), 3u);

  // An empty setting removes the group; passive listeners survive.
  http_set_port2(str(), true, listener_sip, 5061);
  http_set_port2(str(), false, listener_http, 80);
  EXPECT_EQ(listeners(), (std::vector<std::string>{"4/tcp/" + std::to_string(passive)}));

  // Accepting works on a reconciled listener.
  http_set_port2(str(on_loopback(web).c_str()), false, listener_http, 80);
  tcp_socket client;
  client.connect(ip_endpoint(loopback(), web));
  EXPECT_GE(client.fd(), 0);
}

TEST_F(Listeners, APortInUseIsTriedAgainAtEveryRun) {
  log_capture log;
  tcp_listener holder;
  ASSERT_TRUE(holder.listen(0, loopback()));
  const int port = listener_port(holder);
  const str setting(on_loopback(port).c_str());
  http_set_port2(setting, false, listener_ldap, 2345);
  EXPECT_TRUE(bound_ports.empty());
  EXPECT_TRUE(log.has("Could not open TCP port " + std::to_string(port), 0));
  holder = tcp_listener(nullptr);  // the port is free now
  http_set_port2(setting, false, listener_ldap, 2345);
  EXPECT_EQ(listeners(), (std::vector<std::string>{"5/tcp/" + std::to_string(port)}));
}

TEST_F(Listeners, FullRunLogsMissingServicesAndRearmsItself) {
  log_capture log(9);
  ipv6_enabled = false;
  settings[reg_ip_sip_tcp_port] = on_loopback(free_tcp_port());
  http_set_port();
  EXPECT_TRUE(log.has("Web access(HTTP/HTTPS) to the PBX is not available", 0));
  EXPECT_TRUE(log.has("LDAP to the PBX is not available"));
  EXPECT_EQ(bound_ports.size(), 1u);
  int armed = 0;
  for (const auto& [due, entry] : ctrl_timer_queue.entries)
    if (entry.owner->function == reinterpret_cast<callback_function>(http_set_port)) {
      armed++;
      EXPECT_EQ(entry.owner->seconds_left(), 120);
    }
  EXPECT_EQ(armed, 1);
  http_set_port();  // re-arming replaces the pending run
  armed = 0;
  for (const auto& [due, entry] : ctrl_timer_queue.entries)
    armed += entry.owner->function == reinterpret_cast<callback_function>(http_set_port);
  EXPECT_EQ(armed, 1);
  settings[reg_ip_http_port] = on_loopback(free_tcp_port());
  settings[reg_ip_ldap_port] = on_loopback(free_tcp_port());
  log.reset();
  http_set_port();
  EXPECT_FALSE(log.has("Web access(HTTP/HTTPS) to the PBX is not available", 0));
  EXPECT_FALSE(log.has("LDAP to the PBX is not available"));
  EXPECT_EQ(bound_ports.size(), 3u);
}

TEST_F(Listeners, SipSocketsAreNumberedByTheirPlace) {
  log_capture log;
  const int a = free_udp_port();
  udp_socket holder;
  ASSERT_TRUE(holder.open(0, loopback(), false));
  const int taken = holder.local_port();
  const int c = free_udp_port();
  settings[reg_ip_sip_udp_port] = on_loopback(a) + " " + on_loopback(taken) + " " + on_loopback(c);
  settings[reg_tos_sip] = "cs5";
  open_sip_udp_sockets();
  ASSERT_EQ(sip_udp_sockets.size(), 2u);
  EXPECT_EQ(sip_udp_sockets[0].local_port(), a);
  EXPECT_EQ(sip_udp_sockets.count(1), 0u);
  EXPECT_EQ(sip_udp_sockets[2].local_port(), c);
  EXPECT_TRUE(log.has("Could not open UDP port " + std::to_string(taken) + " for SIP", 0));

  // The same text again opens nothing, not even the failed socket.
  const int fd0 = sip_udp_sockets[0].fd();
  open_sip_udp_sockets();
  EXPECT_EQ(sip_udp_sockets.size(), 2u);
  EXPECT_EQ(sip_udp_sockets[0].fd(), fd0);

  // The periodic retry tries the failed one until it opens.
  retry_udp_sockets();
  EXPECT_EQ(sip_udp_sockets.size(), 2u);
  holder.close();
  retry_udp_sockets();
  ASSERT_EQ(sip_udp_sockets.size(), 3u);
  EXPECT_EQ(sip_udp_sockets[1].local_port(), taken);
  EXPECT_EQ(sip_udp_sockets[0].fd(), fd0);

  // A datagram reaches the socket of its number.
  udp_socket peer;
  ASSERT_TRUE(peer.open(0, loopback(), false));
  peer.set_destination(ip_endpoint(loopback(), taken));
  ASSERT_TRUE(peer.send(str("OPTIONS")));
  str data;
  ip_endpoint from;
  for (int i = 0; i < 100 && data.empty(); i++) {
    sip_udp_sockets[1].receive(data, from);
    if (data.empty()) usleep(1000);
  }
  EXPECT_EQ(text(data), "OPTIONS");

  // A changed text starts the numbering again.
  settings[reg_ip_sip_udp_port] = on_loopback(c);
  open_sip_udp_sockets();
  ASSERT_EQ(sip_udp_sockets.size(), 1u);
  EXPECT_EQ(sip_udp_sockets[0].local_port(), c);
}

TEST_F(Listeners, ServiceSocketsOpenInOrderAndRetry) {
  log_capture log;
  udp_socket holder;
  ASSERT_TRUE(holder.open(0, loopback(), false));
  const int taken = holder.local_port();
  const int snmp = free_udp_port();
  settings[reg_ip_snmp_port] = on_loopback(snmp) + " " + on_loopback(taken);
  settings[reg_ip_syslog_port] = on_loopback(taken);
  open_snmp_sockets();
  open_syslog_sockets();
  open_tftp_sockets();  // empty setting: no socket, no message
  EXPECT_EQ(snmp_sockets.size(), 1u);
  EXPECT_TRUE(syslog_sockets.empty());
  EXPECT_TRUE(tftp_sockets.empty());
  EXPECT_TRUE(log.has("Could not open UDP port " + std::to_string(taken) + " for SNMP", 0));
  EXPECT_TRUE(log.has("Could not open UDP port " + std::to_string(taken) + " for SYSLOG", 0));
  holder.close();
  retry_udp_sockets();
  ASSERT_EQ(snmp_sockets.size(), 2u);
  EXPECT_EQ(snmp_sockets.front().local_port(), snmp);
  EXPECT_EQ(snmp_sockets.back().local_port(), taken);
  EXPECT_TRUE(syslog_sockets.empty()) << "the port is SNMP's now";
  EXPECT_TRUE(log.has("Could not open UDP port " + std::to_string(taken) + " for SYSLOG", 0));
}

TEST(DigestResponse, Table) {
  struct digest_case {
    const char* text;
    bool has;
  } cases[] = {
      {"REGISTER sip:x SIP/2.0\r\nAuthorization: Digest username=\"a\", response=\"0123\"\r\n\r\n", true},
      {"MESSAGE sip:x SIP/2.0\r\n\r\nthe body says response=", true},
      {"REGISTER sip:x SIP/2.0\r\nAuthorization: Digest Response=\"0123\"\r\n\r\n", false},
      {"", false},
      {"response", false},
      {"response=", true},
  };
  for (const digest_case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(has_digest_response(str(c.text)), c.has);
  }
}

}  // namespace
