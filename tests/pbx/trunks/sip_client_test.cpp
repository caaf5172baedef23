#include "pbx/trunks/sip_client.h"
#include "pbx/sip_transmit/sip_sending.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "bus/sip_packet_fields.h"
#include "bus/soap_message.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "foundation/mutex.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"
#include "tests/support/posted_messages.h"
#include "tests/support/soap_fields.h"
#include "tests/support/test_util.h"

namespace {

// An outgoing connection to a listener of the test on loopback, with the SIP
// category logged at every level.
class SipClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(listener.listen(0, loopback));
    client.remote = ip_endpoint(loopback, listener_port(listener));
    remote_text = to_std(client.remote.to_string());
    mutex_guard g(log_mutex, "sip_client_send");
    saved_sip_level = system_log.level[log_cat_sip];
    system_log.level[log_cat_sip] = 9;
  }
  void TearDown() override {
    mutex_guard g(log_mutex, "sip_client_send");
    system_log.level[log_cat_sip] = saved_sip_level;
  }

  int count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : log.texts()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  const str loopback{"\x7f\x00\x00\x01", 4};
  log_capture log;
  tcp_listener listener;
  sip_client client;
  std::string remote_text;
  uint32_t saved_sip_level = 0;
};

TEST_F(SipClient, TcpConnectionIsConnectedOnItsFirstWritableEventOnly) {
  send_sip_tcp(client);
  EXPECT_TRUE(client.socket.is_open());
  EXPECT_TRUE(client.connected);
  EXPECT_FALSE(client.closed);
  EXPECT_EQ(count("Check connected to TCP:" + remote_text), 1);
  EXPECT_EQ(count("Connected to TCP:" + remote_text), 1);

  send_sip_tcp(client);  // a later writable event only writes out
  EXPECT_TRUE(client.connected);
  EXPECT_EQ(count("Connected to TCP:" + remote_text), 1);
}

// The accepted end of the client's connection, and what arrived on it.
std::string read_accepted(tcp_socket& accepted, tcp_listener& listener) {
  for (int i = 0; i < 200 && !accepted.is_open(); ++i) {
    accepted = tcp_socket::accept(listener);
    if (!accepted.is_open()) usleep(5000);
  }
  std::string out;
  for (int i = 0; i < 50; ++i) {
    str data = accepted.receive();
    out.append(data.data(), static_cast<size_t>(data.length()));
    if (data.empty() && !out.empty()) break;
    usleep(5000);
  }
  return out;
}

str fields(const char* start, const char* via) {
  return soap_tlv(tag_start_line, str(start)) + soap_tlv(tag_filled_header, str(via)) +
         soap_tlv(tag_length_name, str("Content-Length")) + soap_tlv(tag_cseq_method, str("REGISTER"));
}

TEST_F(SipClient, PacketsQueuedWhileConnectingLeaveInOrderOnTheFirstWritableEvent) {
  ctrl_run_mutex.lock("sip_client_send", 1);
  client.queue_packet(0, 65536, fields("REGISTER sip:a SIP/2.0\r\n", "Via: SIP/2.0/TCP {x-pre-adr}:{x-pre-port}\r\n"), str());
  client.queue_packet(0, 65536, fields("OPTIONS sip:a SIP/2.0\r\n", "Via: x{x-pre-alias}\r\n"), str());
  EXPECT_EQ(client.queue.size(), 2u);
  send_sip_tcp(client);
  ctrl_run_mutex.unlock("sip_client_send", 2);
  EXPECT_TRUE(client.queue.empty());
  EXPECT_EQ(count("Check connected to TCP:" + remote_text), 1);
  tcp_socket accepted;
  std::string wire = read_accepted(accepted, listener);
  const std::string local = to_std(client.socket.local_endpoint().to_string());
  EXPECT_EQ(wire, "REGISTER sip:a SIP/2.0\r\nVia: SIP/2.0/TCP " + local +
                      "\r\nContent-Length: 0\r\n\r\nOPTIONS sip:a SIP/2.0\r\nVia: x\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(SipClient, TlsConnectionStartsItsHandshakeOnTheFirstWritableEvent) {
  ctrl_run_mutex.lock("sip_client_send", 1);
  client.is_tls = true;
  client.server_name = str("sip.example.com");
  client.queue_packet(0, 65536, fields("REGISTER sip:a SIP/2.0\r\n", "Via: x{x-pre-alias}\r\n"), str());
  send_sip_tcp(client);
  ctrl_run_mutex.unlock("sip_client_send", 2);
  EXPECT_TRUE(client.connected);
  EXPECT_EQ(count("Connected to TLS:" + remote_text), 1);
  tcp_socket accepted;
  std::string wire = read_accepted(accepted, listener);
  ASSERT_GE(wire.size(), 6u);
  EXPECT_EQ(wire[0], 0x16) << "a handshake record";
  EXPECT_EQ(wire[5], 0x01) << "the Client Hello";
  EXPECT_NE(wire.find("sip.example.com"), std::string::npos) << "the server name";
  EXPECT_EQ(wire.find("REGISTER"), std::string::npos) << "no clear text before the handshake";
}

// The framing of a connection's input, fed as reads of the wire; no
// socket is needed for it.
class SipClientInput : public ::testing::Test {
 public:
  struct posted {
    std::string connection, packet, trunk;
    bool operator==(const posted& o) const {
      return connection == o.connection && packet == o.packet && trunk == o.trunk;
    }
  };

 protected:
  void SetUp() override {
    ctrl_run_mutex.lock("SipClientInput", 1);
    posted_down.clear();
    client.remote = ip_endpoint(str("\xc0\x00\x02\x07", 4), 5060);
  }
  void TearDown() override {
    posted_down.clear();
    sip_clients.clear();
    ctrl_run_mutex.unlock("SipClientInput", 2);
  }

  static std::vector<posted> messages() {
    std::vector<posted> out;
    for (const str& m : posted_down) {
      const soap_fields f = read_soap(m);
      if (f.kind != 38) continue;
      posted p;
      for (const auto& [tag, value] : f.fields) {
        if (tag == 66) p.connection = value;
        if (tag == 73) p.packet = value;
        if (tag == 146) p.trunk = value;
      }
      out.push_back(p);
    }
    return out;
  }
  static std::vector<std::string> packets() {
    std::vector<std::string> out;
    for (const posted& p : messages()) out.push_back(p.packet);
    return out;
  }

  sip_client client;
};

std::ostream& operator<<(std::ostream& os, const SipClientInput::posted& p) {
  return os << p.connection << "|" << p.packet << "|" << p.trunk;
}

const std::string options_a = "OPTIONS sip:a SIP/2.0\r\nContent-Length: 0\r\n\r\n";
const std::string message_b = "MESSAGE sip:b SIP/2.0\r\nl: 5\r\n\r\nhello";
const std::string bare_c = "NOTIFY sip:c SIP/2.0\r\nEvent: x\r\n\r\n";

TEST_F(SipClientInput, FramingTable) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> posted;
    std::string left;
    bool closed;
  } cases[] = {
      {"one message", {options_a}, {options_a}, "", false},
      {"split over three reads, posted once at its last byte",
       {options_a.substr(0, 10), options_a.substr(10, 20), options_a.substr(30)}, {options_a}, "", false},
      {"several in one read, in order", {options_a + message_b + options_a}, {options_a, message_b, options_a}, "", false},
      {"keep-alives before, between and after vanish",
       {"\r\n\r\n" + options_a + "\r\n\r\n", "\r\n" + message_b + "\r\n\r\n"}, {options_a, message_b}, "", false},
      {"no Content-Length: empty body, the rest is the next message",
       {bare_c + options_a}, {bare_c, options_a}, "", false},
      {"a body not yet complete waits", {message_b.substr(0, message_b.size() - 2)}, {},
       message_b.substr(0, message_b.size() - 2), false},
      {"a header block not yet complete waits", {"OPTIONS sip:a SIP/2.0\r\nVia: x"}, {},
       "OPTIONS sip:a SIP/2.0\r\nVia: x", false},
      {"an unreadable length closes", {options_a + "INFO sip:a SIP/2.0\r\nContent-Length: -4\r\n\r\nabcd"},
       {options_a}, "", true},
      {"a huge length closes", {"INFO sip:a SIP/2.0\r\nContent-Length: 99999999999999999999\r\n\r\n"}, {}, "", true},
      {"only keep-alives", {"\r\n\r\n", " \r\n"}, {}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    posted_down.clear();
    client.input.clear();
    client.closed = false;
    for (const std::string& r : c.reads) client.receive_bytes(str(r.data(), static_cast<int32_t>(r.size())));
    EXPECT_EQ(packets(), c.posted);
    EXPECT_EQ(to_std(client.input), c.left);
    EXPECT_EQ(client.closed, c.closed);
  }
}

// Input that never completes a message is capped as on accepted SIP
// connections: past 65536 bytes the connection closes and drops it.
TEST_F(SipClientInput, InputBeyondTheLimitCloses) {
  const std::string head = "INFO sip:a SIP/2.0\r\nContent-Length: 200000\r\n\r\n";
  client.receive_bytes(str(head.data(), static_cast<int32_t>(head.size())));
  const std::string chunk(32768, 'x');
  int reads = 0;
  while (!client.closed && reads < 10) {
    client.receive_bytes(str(chunk.data(), static_cast<int32_t>(chunk.size())));
    ++reads;
    EXPECT_LE(client.input.length(), sip_client_input_limit + 32768 + static_cast<int32_t>(head.size()));
  }
  EXPECT_TRUE(client.closed);
  EXPECT_EQ(reads, 2);
  EXPECT_TRUE(client.input.empty());
  EXPECT_TRUE(packets().empty());
  // A closed connection takes nothing more.
  client.receive_bytes(str(options_a.data(), static_cast<int32_t>(options_a.size())));
  EXPECT_TRUE(packets().empty());

  // A complete message as long as the limit still passes.
  sip_client big;
  big.remote = client.remote;
  const std::string body(sip_client_input_limit - 100, 'y');
  const std::string whole = "INFO sip:a SIP/2.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  for (size_t at = 0; at < whole.size(); at += 32768)
    big.receive_bytes(str(whole.data() + at, static_cast<int32_t>(std::min<size_t>(32768, whole.size() - at))));
  EXPECT_FALSE(big.closed);
  EXPECT_EQ(packets(), std::vector<std::string>{whole});
}

TEST_F(SipClientInput, TrunkOfTheConnectionGoesWithEachMessage) {
  log_capture log;
  log_levels levels({log_cat_sip}, 9);
  struct Case {
    std::set<str> trunks;
    std::string trunk;
    bool logged;
  } cases[] = {
      {{}, "", false},
      {{str("7")}, "7", false},
      {{str("7"), str("8")}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trunks.size());
    posted_down.clear();
    log.reset();
    client.trunks = c.trunks;
    client.receive_bytes(str(options_a.data(), static_cast<int32_t>(options_a.size())));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], (posted{"ctcp:192.0.2.7:5060", options_a, c.trunk}));
    EXPECT_EQ(log.has("Received SIP packet on connection to 192.0.2.7:5060 with 2 trunks"), c.logged);
  }
}

TEST_F(SipClientInput, ConnectionIdsNameTheTransportAndThePeer) {
  client.is_tls = true;
  EXPECT_EQ(to_std(client.connection_id()), "ctls:192.0.2.7:5060");
  client.is_tls = false;
  client.remote = ip_endpoint(parse_ip_adr(str("2001:db8::1")), 5061);
  EXPECT_EQ(to_std(client.connection_id()), "ctcp:[2001:db8::1]:5061");
}

// Connections keyed by endpoint and domain, with the trunks that use them.
class SipClientTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ctrl_run_mutex.lock("SipClientTable", 1);
    sip_clients.clear();
  }
  void TearDown() override {
    sip_clients.clear();
    ctrl_run_mutex.unlock("SipClientTable", 2);
  }
  static ip_endpoint at(const char* address, int port) { return ip_endpoint(parse_ip_adr(str(address)), port); }
  static void add(const ip_endpoint& e, const char* domain, std::set<str> trunks) {
    auto it = sip_clients.emplace(e, sip_client());
    it->second.remote = e;
    it->second.domain = str(domain);
    it->second.trunks = std::move(trunks);
  }
  // "endpoint domain trunk,trunk" per record, in table order.
  static std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const auto& [e, c] : sip_clients) {
      std::string t;
      for (const str& id : c.trunks) t += (t.empty() ? "" : ",") + to_std(id);
      out.push_back(to_std(e.to_string()) + " " + to_std(c.domain) + " " + t);
    }
    return out;
  }
};

TEST_F(SipClientTable, DroppingATrunkTable) {
  struct Case {
    const char* name;
    const char* trunk;
    std::vector<std::string> left;
  } cases[] = {
      {"its own connections go, with the trunk-less ones of the same endpoint", "7",
       {"192.0.2.9:5060 a 8,9", "192.0.2.8:5061 a 8", "192.0.2.9:5061 b 8"}},
      {"shared connections stay for the others, without the trunk", "8",
       {"192.0.2.7:5060 a 7", "192.0.2.7:5060 b ", "192.0.2.9:5060 a 9", "192.0.2.9:5061 b 7"}},
      {"an unknown trunk drops nothing", "5",
       {"192.0.2.7:5060 a 7", "192.0.2.7:5060 b ", "192.0.2.9:5060 a 8,9", "192.0.2.8:5061 a 8",
        "192.0.2.9:5061 b 7,8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sip_clients.clear();
    add(at("192.0.2.7", 5060), "a", {str("7")});
    add(at("192.0.2.7", 5060), "b", {});
    add(at("192.0.2.9", 5060), "a", {str("8"), str("9")});
    add(at("192.0.2.8", 5061), "a", {str("8")});
    add(at("192.0.2.9", 5061), "b", {str("7"), str("8")});
    disconnect_sip_clients(str(c.trunk));
    EXPECT_EQ(rows(), c.left);
  }
}

TEST_F(SipClientTable, EndpointsAreOrderedByPortThenAddress) {
  add(at("192.0.2.9", 5060), "", {});
  add(at("192.0.2.1", 5061), "", {});
  add(at("192.0.2.1", 5060), "", {});
  EXPECT_EQ(rows(), (std::vector<std::string>{"192.0.2.1:5060  ", "192.0.2.9:5060  ", "192.0.2.1:5061  "}));
}

TEST_F(SipClientTable, OneConnectionPerEndpointAndDomain) {
  tcp_listener listener;
  const str loopback("\x7f\x00\x00\x01", 4);
  ASSERT_TRUE(listener.listen(0, loopback));
  const ip_endpoint e(loopback, listener_port(listener));
  sip_client& a = connect_sip_client(e, false, str(), str("a.example"), str("7"));
  EXPECT_TRUE(a.socket.is_open());
  EXPECT_FALSE(a.closed);
  sip_client& again = connect_sip_client(e, false, str(), str("a.example"), str("8"));
  EXPECT_EQ(&again, &a);
  EXPECT_EQ(a.trunks, (std::set<str>{str("7"), str("8")}));
  connect_sip_client(e, true, str("sip.example"), str("b.example"), str());
  ASSERT_EQ(sip_clients.count(e), 2u);
  EXPECT_TRUE(std::next(sip_clients.find(e))->second.is_tls);
}

TEST_F(SipClientTable, AConnectThatFailsAtOnceLeavesAClosedRecord) {
  log_capture log;
  log_levels levels({log_cat_sip, log_cat_general}, 9);
  const ip_endpoint nowhere(str("\xff\xff\xff\xff", 4), 5060);  // TCP to broadcast fails at once
  sip_client& c = connect_sip_client(nowhere, false, str(), str(), str());
  EXPECT_TRUE(c.closed);
  EXPECT_FALSE(c.wants_read());
  EXPECT_FALSE(c.wants_write());
  EXPECT_EQ(c.fd(), -1);
  bool failed = false;
  for (const std::string& t : log.texts()) failed |= t.rfind("Connect to TCP:", 0) == 0 && t.find(" failed") != std::string::npos;
  EXPECT_TRUE(failed);
}

}  // namespace
