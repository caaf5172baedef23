// The control side's handler of kind 58: which path a packet takes for each
// form of connection name and for the addressed form, what leaves on a real
// SIP UDP socket on loopback (placeholders filled for that socket, a right
// Content-Length), the access-list entry of call packets, the outgoing client
// connections per destination and domain, and the packets that are dropped.
#include "pbx/soap/sip_transmit.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "bus/sip_packet_fields.h"
#include "bus/soap_message.h"
#include "db/settings/registry.h"
#include "pbx/trunks/sip_client.h"
#include "server/access_list.h"
#include "server/dns/dns_intake.h"
#include "server/listeners.h"
#include "tests/pbx/soap/control_tables.h"
#include "tests/support/access_entries.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"
#include "tests/support/python_peer.h"
#include "tests/support/test_util.h"
#include "web/browser_phone_standin.h"
#include "web/http_connection_standin.h"
#include "web/rest_sip_standin.h"
#include "web/tunnel_sip_standin.h"

namespace {

const str loopback("\x7f\x00\x00\x01", 4);

// The transport-list entries as the transmission left them.
struct made_entry {
  ip_endpoint endpoint;
  int32_t bits;
  bool permit;
  int32_t list;
  int32_t duration;
  str comment;
};
std::vector<made_entry> entries() {
  std::vector<made_entry> out;
  for (const listed_access_entry& e : listed_access_entries())
    out.push_back({ip_endpoint(e.address, e.port), e.bits, e.permit, e.list, e.duration, e.comment});
  return out;
}
std::vector<std::string> observed;

// The render fields of an OPTIONS with placeholders in its Via and Contact.
str options_fields(const char* method = "OPTIONS") {
  str f = soap_tlv(tag_start_line, str::format("%s sip:bob@example.com SIP/2.0\r\n", fmt_cstring(method)));
  f += soap_tlv(tag_filled_header, str("Via: SIP/2.0/{x-pre-trans} {x-pre-adr}:{x-pre-port}{x-pre-alias};branch=z9hG4bK1\r\n"));
  f += soap_tlv(tag_plain_header, str("Call-ID: t1\r\nCSeq: 1 OPTIONS\r\n"));
  f += soap_tlv(tag_filled_header, str("Contact: <sip:100@{x-pre-adr}:{x-pre-port};transport={x-pre-trans}>\r\n"));
  f += soap_tlv(tag_length_name, str("Content-Length"));
  f += soap_tlv(tag_body, str("v=0\r\nc=IN {x-pre-ipv} {x-pre-adrs}\r\nm=audio {x-pre-lport} RTP/AVP 0\r\na=rtcp:{x-pre-cport}\r\n"));
  f += soap_tlv(tag_cseq_method, str(method));
  return f;
}

str endpoint_fields(const ip_endpoint& e) {
  return soap_tlv(tag_address, e.address) + soap_tlv_int(tag_port, e.port);
}

// A kind-58 payload: the connection name (empty for the addressed form),
// the destination, the transport word of the addressed form.
str payload(const char* name, const ip_endpoint& destination, const char* transport, bool call = false,
            int32_t domain = 0, const char* media_port = "40000") {
  str p;
  if (domain) p += soap_tlv_int(tag_domain_id, domain);
  p += soap_tlv_int(tag_port_index, 7);
  if (*media_port) p += soap_tlv(tag_media_port, str(media_port));
  if (*name) p += soap_tlv(tag_connection_name, str(name));
  if (!destination.address.empty()) p += endpoint_fields(destination);
  if (*transport) p += soap_tlv(tag_transport, str(transport));
  p += soap_tlv(tag_packet, options_fields());
  p += soap_tlv(tag_cseq_method, str("OPTIONS"));
  if (call) p += soap_tlv(tag_trusted_peer, str("true"));
  return p;
}

int udp_peer(ip_endpoint& at) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  at = ip_endpoint(loopback, ntohs(a.sin_port));
  return fd;
}

// One datagram at fd within a second, with the port it came from.
std::string receive(int fd, int* from_port = nullptr, int wait_ms = 1000) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, wait_ms) != 1) return std::string();
  char buffer[4000];
  sockaddr_in from{};
  socklen_t n = sizeof from;
  ssize_t k = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
  if (from_port) *from_port = ntohs(from.sin_port);
  return k > 0 ? std::string(buffer, static_cast<size_t>(k)) : std::string();
}

class SipTransmit : public control_tables {
 protected:
  void SetUp() override {
    control_tables::SetUp();
    access_lists_clear();
    observed.clear();
    browser_phone_observer = [](bool response, const str& text, const str& address) {
      observed.push_back(std::string(response ? "response " : "request ") + to_std(address) + " " +
                         to_std(text.left(8)));
    };
    tunnel_udp_send_observer = [](int32_t tunnel, const ip_endpoint& inner, const ip_endpoint& to) {
      observed.push_back("tunnel " + std::to_string(tunnel) + " " + to_std(inner.to_string()) + " " +
                         to_std(to.to_string()));
    };
    rest_sip_answer_observer = [](int32_t connection, const str&) {
      observed.push_back("rest " + std::to_string(connection));
    };
    tls_session_refresh_observer = [](connection_tls&) { observed.push_back("refresh"); };
    saved_duration = ctrl_read_registry(reg_max_call_duration);
    set_registry_value(reg_max_call_duration, str("7200"));
    ASSERT_TRUE(sip_udp_sockets[1].open(0, loopback, true));
    ASSERT_TRUE(sip_udp_sockets[2].open(0, loopback, true));
    peer_fd = udp_peer(peer);
    sip_clients.clear();
  }
  void TearDown() override {
    access_lists_clear();
    browser_phone_observer = nullptr;
    tunnel_udp_send_observer = nullptr;
    rest_sip_answer_observer = nullptr;
    tls_session_refresh_observer = nullptr;
    set_registry_value(reg_max_call_duration, saved_duration);
    sip_udp_sockets.erase(1);
    sip_udp_sockets.erase(2);
    connection_table.clear();
    sip_clients.clear();
    close(peer_fd);
    control_tables::TearDown();
  }
  int port_of(int socket) { return sip_udp_sockets[socket].local_port(); }

  str saved_duration;
  int peer_fd = -1;
  ip_endpoint peer;
};

TEST_F(SipTransmit, AddressedUdpLeavesFromTheFirstSocketWithItsPlaceholdersFilled) {
  process_sip_transmit(payload("", peer, "udp"));
  int from = 0;
  std::string text = receive(peer_fd, &from);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(from, port_of(1));
  const std::string me = "127.0.0.1:" + std::to_string(port_of(1));
  EXPECT_NE(text.find("Via: SIP/2.0/udp " + me + ";branch"), std::string::npos) << text;
  EXPECT_NE(text.find("Contact: <sip:100@" + me + ";transport=udp>"), std::string::npos);
  const std::string body = "v=0\r\nc=IN IP4 127.0.0.1\r\nm=audio 40000 RTP/AVP 0\r\na=rtcp:40001\r\n";
  EXPECT_EQ(text.substr(text.size() - body.size()), body);
  EXPECT_NE(text.find("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n"), std::string::npos);
  EXPECT_EQ(text.find("{x-pre"), std::string::npos);
  EXPECT_TRUE(entries().empty()) << "no call flag";
  if (python_peer::available()) {
    // An outside reader of the datagram: its own split of header and body
    // and its own count of the body's bytes.
    const char* const check = R"(import sys, re
data = sys.stdin.buffer.read()
head, sep, body = data.partition(b"\r\n\r\n")
m = re.search(rb"^(?:Content-Length|l)\s*:\s*(\d+)\s*$", head, re.M | re.I)
print("ok" if sep and m and int(m.group(1)) == len(body) and b"{x-pre" not in data else "bad")
)";
    EXPECT_EQ(python_peer::script_output(check, text), "ok\n");
  }
}

TEST_F(SipTransmit, UdpPathsChooseTheirSocket) {
  struct row {
    const char* what;
    std::string name;
    int socket;  // the one it leaves from, 0 for none
  } rows[] = {
      {"socket by number", "udp:2", 2},
      {"letters read as socket 0, which does not exist", "udp:x", 0},
      {"unknown socket", "udp:9", 0},
      {"trunk port of socket 2", "trunk:" + std::to_string(port_of(2)), 2},
      {"trunk port without socket: the first of the family", "trunk:1", 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    process_sip_transmit(payload(r.name.c_str(), peer, ""));
    int from = 0;
    std::string text = receive(peer_fd, &from, r.socket ? 1000 : 50);
    if (r.socket == 0) {
      EXPECT_TRUE(text.empty());
      continue;
    }
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(from, port_of(r.socket));
    EXPECT_NE(text.find("127.0.0.1:" + std::to_string(port_of(r.socket)) + ";branch"), std::string::npos);
  }
}

TEST_F(SipTransmit, Ipv6DestinationWithoutIpv6SocketIsDropped) {
  log_capture log;
  process_sip_transmit(payload("", ip_endpoint(address_of("2001:db8::1"), 5060), "udp", true));
  EXPECT_TRUE(receive(peer_fd, nullptr, 50).empty());
  EXPECT_TRUE(entries().empty());
  EXPECT_TRUE(sip_clients.empty());
}

TEST_F(SipTransmit, CallPacketsPutTheirPeerOnTheAccessList) {
  process_sip_transmit(payload("", peer, "udp", true));
  EXPECT_FALSE(receive(peer_fd).empty());
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(to_std(entries()[0].endpoint.to_string()), to_std(peer.to_string()));
  EXPECT_EQ(entries()[0].bits, 48);
  EXPECT_TRUE(entries()[0].permit);
  EXPECT_EQ(entries()[0].list, access_sip_udp);
  EXPECT_GE(entries()[0].duration, 7199);  // seconds left of 7200
  EXPECT_LE(entries()[0].duration, 7200);
  EXPECT_TRUE(entries()[0].comment.empty());
}

// A connection a peer opened, with its own socket on loopback.
struct accepted_connection {
  tcp_listener listener;
  int client = -1;
  http_request* c = nullptr;

  void open(uint32_t id, int32_t protocol, bool tls) {
    listener.listen(0, loopback);
    client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(listener_port(listener)));
    connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    c = &connection_table[id];
    c->id = id;
    c->protocol = protocol;
    c->tls_on = tls;
    for (int i = 0; i < 200 && !c->socket.is_open(); ++i) {
      c->socket = tcp_socket::accept(listener);
      if (!c->socket.is_open()) usleep(5000);
    }
  }
  ~accepted_connection() {
    if (client >= 0) close(client);
  }
  std::string read_all() {
    c->socket.send(str());
    std::string out;
    pollfd p{client, POLLIN, 0};
    while (poll(&p, 1, 200) == 1) {
      char buffer[4000];
      ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
};

TEST_F(SipTransmit, ConnectionPathsByProtocol) {
  accepted_connection sip, tls, ws;
  sip.open(11, 7, false);
  tls.open(12, 7, true);
  ws.open(13, 6, false);
  ASSERT_TRUE(sip.c->socket.is_open() && tls.c->socket.is_open() && ws.c->socket.is_open());

  process_sip_transmit(payload("tcp:11", ip_endpoint(), ""));
  std::string text = sip.read_all();
  const std::string me = to_std(sip.c->socket.local_endpoint().to_string());
  EXPECT_NE(text.find("Via: SIP/2.0/tcp " + me + ";branch"), std::string::npos) << text;

  process_sip_transmit(payload("tcp:12", ip_endpoint(), ""));  // the word does not choose TLS
  text = tls.read_all();
  EXPECT_NE(text.find(";alias;branch"), std::string::npos) << text;
  EXPECT_NE(text.find("transport=tls"), std::string::npos);

  process_sip_transmit(payload("tls:13", ip_endpoint(), ""));
  EXPECT_EQ(observed, (std::vector<std::string>{"request 127.0.0.1 OPTIONS "}));
  EXPECT_TRUE(ws.read_all().empty()) << "no SIP text on a WebSocket";

  observed.clear();
  process_sip_transmit(payload("tcp:99", ip_endpoint(), "", true));
  EXPECT_TRUE(entries().empty());
  EXPECT_TRUE(observed.empty());
}

TEST_F(SipTransmit, CallPacketOnAConnectionAdmitsItsPeerAndRefreshesTls) {
  accepted_connection tls;
  tls.open(12, 7, true);
  process_sip_transmit(payload("tls:12", ip_endpoint(), ""));
  EXPECT_TRUE(entries().empty());
  EXPECT_TRUE(observed.empty());
  process_sip_transmit(payload("tls:12", ip_endpoint(), "", true));
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(to_std(entries()[0].endpoint.to_string()), to_std(tls.c->socket.peer_address().to_string()));
  EXPECT_EQ(entries()[0].list, access_sip_tcp);
  EXPECT_EQ(entries()[0].bits, 48);
  EXPECT_EQ(observed, (std::vector<std::string>{"refresh"}));
}

TEST_F(SipTransmit, OutgoingClientConnectionsPerDestinationAndDomain) {
  open_loopback_sockets();
  tcp_listener far;
  ASSERT_TRUE(far.listen(0, loopback));
  ip_endpoint destination(loopback, listener_port(far));
  const int32_t a = add_row(domains, {{"name", "a.example"}});
  const int32_t b = add_row(domains, {{"name", "b.example"}});
  auto wake_ups = [] {
    int n = 0;
    std::string x;
    while (!(x = receive(dns_loopback_in.fd(), nullptr, 20)).empty()) n += x == "X";
    return n;
  };
  wake_ups();

  process_sip_transmit(payload("", destination, "tls", false, a));
  ASSERT_EQ(sip_clients.count(destination), 1u);
  sip_client& first = sip_clients.find(destination)->second;
  EXPECT_TRUE(first.is_tls);
  EXPECT_EQ(to_std(first.domain), "a.example");
  EXPECT_EQ(first.queue.size(), 1u);
  EXPECT_EQ(wake_ups(), 1);

  process_sip_transmit(payload("", destination, "tls", false, a));
  EXPECT_EQ(sip_clients.count(destination), 1u);
  EXPECT_EQ(first.queue.size(), 2u);
  EXPECT_EQ(wake_ups(), 0);

  process_sip_transmit(payload("", destination, "tcp", false, b));
  EXPECT_EQ(sip_clients.count(destination), 2u);
  EXPECT_EQ(wake_ups(), 1);

  process_sip_transmit(payload("", destination, "tcp", false, 0));  // the first, whatever its domain
  EXPECT_EQ(sip_clients.count(destination), 2u);
  EXPECT_EQ(first.queue.size(), 3u);
  EXPECT_EQ(wake_ups(), 0);
}

// Every trunk that sends on a shared connection is recorded; a packet
// without a trunk adds none.
TEST_F(SipTransmit, EveryTrunkOnASharedConnectionIsRecorded) {
  const ip_endpoint destination(loopback, 5064);
  for (const char* trunk : {"7", "8", "", "7"}) {
    str p = payload("", destination, "tcp", false, 0);
    if (*trunk) p += soap_tlv(tag_trunk, str(trunk));
    process_sip_transmit(p);
  }
  ASSERT_EQ(sip_clients.count(destination), 1u);
  const sip_client& c = sip_clients.find(destination)->second;
  EXPECT_EQ(c.trunks, (std::set<str>{str("7"), str("8")}));
  EXPECT_EQ(c.queue.size(), 4u);
}

TEST_F(SipTransmit, NamedClientConnectionTakesItsDestinationFromTheName) {
  log_capture log;
  log_levels levels({log_cat_sip}, 9);
  process_sip_transmit(payload("ctls:[2001:db8::7]:5061", peer, ""));
  ip_endpoint expected(address_of("2001:db8::7"), 5061);
  ASSERT_EQ(sip_clients.count(expected), 1u);
  EXPECT_TRUE(sip_clients.find(expected)->second.is_tls);
  bool logged = false;
  for (const std::string& t : log.texts()) logged |= t.rfind("Sending from SIP client [2001:db8::7]:5061", 0) == 0;
  EXPECT_TRUE(logged);
  process_sip_transmit(payload("ctcp:127.0.0.1:5062", peer, ""));
  ASSERT_EQ(sip_clients.count(ip_endpoint(loopback, 5062)), 1u);
  EXPECT_FALSE(sip_clients.find(ip_endpoint(loopback, 5062))->second.is_tls);
}

TEST_F(SipTransmit, TunnelRestAndUnknownNames) {
  accepted_connection carried;
  carried.open(21, 7, false);
  struct row {
    const char* name;
    std::vector<std::string> seen;
    bool carried_text;
  } rows[] = {
      {"tud:5:c0000207", {}, false},
      {"tud:5:c0000207:5070", {"tunnel 5 192.0.2.7:5070 " + to_std(peer.to_string())}, false},
      {"ttc:1:21:c0000207", {}, false},
      {"ttl:1:21:c0000207:5070", {}, true},
      {"ttc:1:99:c0000207:5070", {}, false},
      {"rest:17", {"rest 17"}, false},
      {"ws:1", {}, false},
      {"UDP:1", {}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    observed.clear();
    process_sip_transmit(payload(r.name, peer, ""));
    EXPECT_EQ(observed, r.seen);
    EXPECT_EQ(!carried.read_all().empty(), r.carried_text);
    EXPECT_TRUE(receive(peer_fd, nullptr, 5).empty());
  }
}

TEST_F(SipTransmit, ReadsEveryFieldAndSkipsGarbage) {
  sip_transmission t = read_sip_transmission(str("\x40\x00\x00\x02" "12" "\x2b\x00\x00\x01" "3" "\x7f\x00\x00\x04" "junk"
                                                 "\xee\x00\x00\x01" "z" "\x42\x00\x00\x09" "tcp", 31));
  EXPECT_EQ(t.port_index, 12);
  EXPECT_EQ(t.domain, 3);
  EXPECT_TRUE(t.call) << "the field's presence sets the flag";
  EXPECT_EQ(to_std(t.connection), "tcp");  // cut short: the bytes that are there
  EXPECT_TRUE(t.transport.empty());
  EXPECT_EQ(read_sip_transmission(str()).port_index, 65536);
  process_sip_transmit(str());  // no destination, no name: no path
  process_sip_transmit(payload("", ip_endpoint(loopback, 0), "tcp"));
  process_sip_transmit(payload("", ip_endpoint(), "tls"));
  EXPECT_TRUE(sip_clients.empty());
}

}  // namespace
