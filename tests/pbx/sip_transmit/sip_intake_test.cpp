// The SIP intake: what a datagram or a connection's input turns into (a
// kind-38 message, a STUN answer, a charge towards blacklisting, nothing),
// the framing of SIP over TCP across split and joined reads, and the closing
// of connections that send too much without a message or whose peer is
// blocked. Real sockets on loopback where an answer goes back.
#include "pbx/sip_transmit/sip_intake.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bus/sip_packet_fields.h"
#include "db/settings/registry.h"
#include "server/access_list.h"
#include "server/blacklist.h"
#include "server/control_settings.h"
#include "server/listeners.h"
#include "tests/support/down_messages.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"
#include "web/http_connection_standin.h"

namespace {

// One posted kind-38 message, its fields as text.
struct posted {
  std::string key, packet, transport, source, local;
};

std::string endpoint_text(const str& nested) {
  ip_endpoint e;
  str rest = nested, value;
  int32_t tag = 0;
  while (soap_next_tlv(rest, tag, value)) {
    if (tag == tag_address) e.address = value;
    if (tag == tag_port) e.port = value.to_int();
  }
  return to_std(e.to_string());
}

std::vector<posted> take_posted() {
  std::vector<posted> out;
  for (const str& message : take_down_messages()) {
    str rest = message, payload;
    int32_t kind = 0;
    if (!soap_next_tlv(rest, kind, payload) || kind != kind_sip_packet) continue;
    posted p;
    int32_t tag = 0;
    str value;
    while (soap_next_tlv(payload, tag, value)) {
      if (tag == tag_connection_name) p.key = to_std(value);
      if (tag == tag_packet) p.packet = to_std(value);
      if (tag == tag_transport) p.transport = to_std(value);
      if (tag == tag_source_endpoint) p.source = endpoint_text(value);
      if (tag == tag_local_endpoint) p.local = endpoint_text(value);
    }
    out.push_back(p);
  }
  return out;
}

// The weight charged to the peer's address and port (the blacklisting keeps
// one record per address and port for every transport).
int32_t charged(const ip_endpoint& peer, int32_t) {
  str key = peer.address;
  key.append_char(static_cast<char>(peer.port >> 8));
  key.append_char(static_cast<char>(peer.port & 0xff));
  auto it = authentication_failures.find(key);
  return it == authentication_failures.end() ? 0 : it->second.score;
}

size_t lines_starting(const log_capture& log, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& t : log.texts()) n += t.rfind(prefix, 0) == 0;
  return n;
}

class SipIntake : public ::testing::Test {
 protected:
  void SetUp() override {
    take_down_messages();
    blacklist_clear();
    saved_filter = ctrl_read_registry(reg_ip_sip_udp_filter);
  }
  void TearDown() override {
    set_registry_value(reg_ip_sip_udp_filter, saved_filter);
    read_listener_setting = saved_reader;
    if (charges_counted) {
      set_registry_value(reg_blacklist_period, saved_period);
      set_registry_value(reg_blacklist_attempts, saved_attempts);
    }
    for (const char* a : {"192.0.2.7", "192.0.2.8", "192.0.2.9", "127.0.0.1"}) {
      access_list_remove(ip_endpoint(address_of(a), 0), 32, access_sip_udp);
      access_list_remove(ip_endpoint(address_of(a), 0), 32, access_sip_tcp);
    }
    blacklist_clear();
    take_down_messages();
  }
  str saved_filter;
  // The blacklisting settings; only tests that count charges read them.
  void count_charges() {
    saved_period = ctrl_read_registry(reg_blacklist_period);
    saved_attempts = ctrl_read_registry(reg_blacklist_attempts);
    set_registry_value(reg_blacklist_period, str("600000"));  // one record, however slow the machine
    set_registry_value(reg_blacklist_attempts, str("1000"));
    read_listener_setting = [](int index) { return ctrl_read_registry(index); };
    charges_counted = true;
  }
  bool charges_counted = false;
  str saved_period, saved_attempts;
  str (*saved_reader)(int) = read_listener_setting;
  ip_endpoint local{address_of("192.0.2.2"), 5060};
};

const char* const register_text =
    "REGISTER sip:example.com SIP/2.0\r\nCall-ID: r1\r\nCSeq: 1 REGISTER\r\nContent-Length: 0\r\n\r\n";

TEST_F(SipIntake, DatagramsArePostedAndUnlistedPeersCharged) {
  struct row {
    const char* what;
    std::string packet;
    const char* peer;
    int listed;  // 1 white, -1 black, 0 none
    bool posted;
    int32_t charge;
  } rows[] = {
      {"REGISTER from an unlisted peer", register_text, "192.0.2.7", 0, true, 16},
      {"INVITE", "INVITE sip:a@b SIP/2.0\r\nl: 0\r\n\r\n", "192.0.2.7", 0, true, 32},
      {"response", "SIP/2.0 200 OK\r\n\r\n", "192.0.2.7", 0, true, 1},
      {"SUBSCRIBE with digest answer", "SUBSCRIBE sip:a SIP/2.0\r\nAuthorization: Digest response=\"1\"\r\n\r\n",
       "192.0.2.7", 0, true, 0},
      {"SUBSCRIBE without", "SUBSCRIBE sip:a SIP/2.0\r\n\r\n", "192.0.2.7", 0, true, 1},
      {"lower-case method is other", "register sip:a SIP/2.0\r\n\r\n", "192.0.2.7", 0, true, 1},
      {"white-listed peer", register_text, "192.0.2.8", 1, true, 0},
      {"blocked peer", register_text, "192.0.2.9", -1, false, 0},
      {"keep-alive", "\r\n\r\n", "192.0.2.7", 0, false, 0},
      {"three CR LF pairs", "\r\n\r\n\r\n", "192.0.2.7", 0, false, 0},
      {"body shorter than its length", "MESSAGE sip:a SIP/2.0\r\nContent-Length: 10\r\n\r\nabc", "192.0.2.7", 0,
       false, 0},
      {"no end of header", "OPTIONS sip:a SIP/2.0\r\nVia: x", "192.0.2.7", 0, false, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    blacklist_clear();
    ip_endpoint peer(address_of(r.peer), 5070);
    if (r.listed != 0) access_list_add(peer, 32, r.listed > 0, access_sip_udp, 0, str());
    sip_udp_receive(3, from_std(r.packet), peer, local);
    std::vector<posted> p = take_posted();
    ASSERT_EQ(p.size(), r.posted ? 1u : 0u);
    if (r.posted) {
      EXPECT_EQ(p[0].key, "udp:3");
      EXPECT_EQ(p[0].packet, r.packet);
      EXPECT_EQ(p[0].transport, "udp");
      EXPECT_EQ(p[0].source, std::string(r.peer) + ":5070");
      EXPECT_EQ(p[0].local, "192.0.2.2:5060");
    }
    EXPECT_EQ(charged(peer, access_sip_udp), r.charge);
  }
}

TEST_F(SipIntake, IllegalDatagramIsLoggedKeepAliveIsNot) {
  log_capture log;
  system_log.level[log_cat_sip] = 9;
  ip_endpoint peer(address_of("192.0.2.7"), 5070);
  sip_udp_receive(3, str("\r\n\r\n"), peer, local);
  EXPECT_EQ(lines_starting(log, "Illegal pdu"), 0u);
  sip_udp_receive(3, str("\r\n\r\n\r\n"), peer, local);
  ASSERT_EQ(lines_starting(log, "Illegal pdu"), 1u);
  bool found = false;
  for (const std::string& t : log.texts()) found |= t == "Illegal pdu(192.0.2.7:5070=6): 0d0a0d0a0d0a";
  EXPECT_TRUE(found);
}

TEST_F(SipIntake, FilterRefusesUnlistedPeersAndThinsItsLog) {
  log_capture log;
  system_log.level[log_cat_sip] = 9;
  set_registry_value(reg_ip_sip_udp_filter, str("true"));
  ip_endpoint stranger(address_of("192.0.2.7"), 5070), friend_peer(address_of("192.0.2.8"), 5070);
  access_list_add(friend_peer, 32, true, access_sip_udp, 0, str());
  const int32_t before = refused_sip_udp_datagrams;
  std::vector<int32_t> logged_at;
  for (int i = 1; i <= 2000; ++i) {
    size_t lines = lines_starting(log, "SIP/UDP filter refused");
    sip_udp_receive(1, str(register_text), stranger, local);
    if (lines_starting(log, "SIP/UDP filter refused") > lines) logged_at.push_back(refused_sip_udp_datagrams);
    if (i == 150) log.reset();  // keeps the log walk short
  }
  EXPECT_EQ(refused_sip_udp_datagrams - before, 2000);
  if (before == 0) {
    EXPECT_EQ(logged_at, (std::vector<int32_t>{1, 10, 100, 1000, 2000}));
  }
  EXPECT_TRUE(take_posted().empty());
  EXPECT_EQ(charged(stranger, access_sip_udp), 0);
  sip_udp_receive(1, str(register_text), friend_peer, local);
  EXPECT_EQ(take_posted().size(), 1u);
  EXPECT_EQ(charged(friend_peer, access_sip_udp), 0);
}

str binding_request(bool cookie) {
  std::string b = {0x00, 0x01, 0x00, 0x00};
  if (cookie) b += std::string("\x21\x12\xa4\x42", 4);
  else b += "ABCD";
  b += "0123456789ab";
  return from_std(b);
}

TEST_F(SipIntake, StunBindingAnswerCarriesTheSourceUnchanged) {
  struct row {
    const char* peer;
    int port;
    bool cookie;
    std::string mapped;  // the attribute after its header
  } rows[] = {
      {"192.0.2.7", 40000, true, std::string("\x00\x01\x9c\x40\xc0\x00\x02\x07", 8)},
      {"192.0.2.7", 40000, false, std::string("\x00\x01\x9c\x40\xc0\x00\x02\x07", 8)},
      {"2001:db8::1", 5060, true,
       std::string("\x00\x02\x13\xc4\x20\x01\x0d\xb8\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01", 20)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.peer);
    str request = binding_request(r.cookie);
    std::string answer = to_std(stun_binding_answer(request, ip_endpoint(address_of(r.peer), r.port)));
    ASSERT_EQ(answer.size(), 20 + 4 + r.mapped.size());
    EXPECT_EQ(answer.substr(0, 2), std::string("\x01\x01", 2));
    EXPECT_EQ(answer.substr(2, 2), std::string("\x00", 1) + static_cast<char>(4 + r.mapped.size()));
    EXPECT_EQ(answer.substr(4, 16), to_std(request).substr(4, 16));
    EXPECT_EQ(answer.substr(20, 2), std::string("\x00\x01", 2));
    EXPECT_EQ(answer.substr(24), r.mapped);
  }
  str indication = binding_request(true);
  indication.writable_data()[1] = 0x11;
  EXPECT_TRUE(stun_binding_answer(indication, ip_endpoint(address_of("192.0.2.7"), 1)).empty());
  EXPECT_TRUE(stun_binding_answer(str("\x00\x01\x00\x08xxxx", 8), ip_endpoint()).empty());
}

// A SIP UDP socket of the listeners on loopback, and a peer socket.
class SipIntakeSocket : public SipIntake {
 protected:
  void SetUp() override {
    SipIntake::SetUp();
    ASSERT_TRUE(sip_udp_sockets[97].open(0, address_of("127.0.0.1"), true));
    peer_fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(peer_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    getsockname(peer_fd, reinterpret_cast<sockaddr*>(&a), &n);
    peer = ip_endpoint(address_of("127.0.0.1"), ntohs(a.sin_port));
  }
  void TearDown() override {
    sip_udp_sockets.erase(97);
    close(peer_fd);
    SipIntake::TearDown();
  }
  std::string receive_at_peer() {
    pollfd p{peer_fd, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1) return std::string();
    char buffer[2000];
    ssize_t n = recv(peer_fd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
  int peer_fd = -1;
  ip_endpoint peer;
};

TEST_F(SipIntakeSocket, BindingRequestIsAnsweredOnTheSipSocketAndNotPosted) {
  str request = binding_request(true);
  sip_udp_receive(97, request, peer, sip_udp_sockets[97].local_endpoint());
  std::string answer = receive_at_peer();
  ASSERT_EQ(answer.size(), 32u);
  EXPECT_EQ(answer.substr(0, 2), std::string("\x01\x01", 2));
  EXPECT_EQ(answer.substr(4, 16), to_std(request).substr(4, 16));
  EXPECT_EQ(answer.substr(26, 2), std::string(1, static_cast<char>(peer.port >> 8)) + static_cast<char>(peer.port & 255));
  EXPECT_EQ(answer.substr(28, 4), std::string("\x7f\x00\x00\x01", 4));
  EXPECT_TRUE(take_posted().empty());
  EXPECT_EQ(charged(peer, access_sip_udp), 0);
}

// A SIP connection on loopback as the HTTP server accepts it.
class SipIntakeStream : public SipIntake {
 protected:
  void SetUp() override {
    SipIntake::SetUp();
    ASSERT_TRUE(listener.listen(0, address_of("127.0.0.1")));
    client_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(listener_port(listener)));
    ASSERT_EQ(connect(client_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    for (int i = 0; i < 200 && !connection.socket.is_open(); ++i) {
      connection.socket = tcp_socket::accept(listener);
      if (!connection.socket.is_open()) usleep(5000);
    }
    ASSERT_TRUE(connection.socket.is_open());
    connection.id = 41;
    connection.protocol = 7;
    remote = connection.socket.peer_address();
  }
  void TearDown() override {
    connection.idle_timer.clear();
    close(client_fd);
    SipIntake::TearDown();
  }
  void feed(const std::string& bytes) {
    connection.input += from_std(bytes);
    sip_tcp_receive(connection);
  }
  bool closed() { return !connection.socket.is_open() && connection.idle_timeout_ms == 0; }

  tcp_listener listener;
  http_request connection;
  int client_fd = -1;
  ip_endpoint remote;
};

const std::string invite_text =
    "INVITE sip:a@b SIP/2.0\r\nCall-ID: c\r\nContent-Length: 5\r\n\r\nhello";
const std::string options_text = "OPTIONS sip:a@b SIP/2.0\r\nl: 0\r\n\r\n";

TEST_F(SipIntakeStream, MessagesAreFramedAcrossSplitAndJoinedReads) {
  const std::string stun = std::string("\x00\x01\x00\x04", 4) + std::string(16, 'x') + "abcd";
  struct row {
    const char* what;
    std::vector<std::string> reads;
    std::vector<std::string> messages;
    size_t left;  // bytes left in the buffer
  } rows[] = {
      {"one message", {invite_text}, {invite_text}, 0},
      {"two joined", {invite_text + options_text}, {invite_text, options_text}, 0},
      {"split in the header", {invite_text.substr(0, 10), invite_text.substr(10)}, {invite_text}, 0},
      {"split in the body", {invite_text.substr(0, invite_text.size() - 2), invite_text.substr(invite_text.size() - 2)},
       {invite_text}, 0},
      {"split at the blank line", {invite_text.substr(0, 56), invite_text.substr(56)}, {invite_text}, 0},
      {"second one split", {invite_text + options_text.substr(0, 7), options_text.substr(7)}, {invite_text, options_text}, 0},
      {"keep-alives between", {"\r\n\r\n" + options_text + "\r\n", " \r\n" + invite_text}, {options_text, invite_text}, 0},
      {"STUN skipped", {stun + options_text}, {options_text}, 0},
      {"STUN split", {stun.substr(0, 21), stun.substr(21) + options_text}, {options_text}, 0},
      {"incomplete tail kept", {options_text + "INVITE sip:x SIP/2.0\r\n"}, {options_text}, 22},
      {"leading tab stays before the message", {"\t" + options_text}, {options_text}, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    connection.input.clear();
    std::vector<std::string> got;
    for (const std::string& read : r.reads) {
      feed(read);
      for (const posted& p : take_posted()) {
        got.push_back(p.packet);
        EXPECT_EQ(p.key, "tcp:41");
        EXPECT_EQ(p.transport, "tcp");
        EXPECT_EQ(p.source, to_std(remote.to_string()));
      }
    }
    EXPECT_EQ(got, r.messages);
    EXPECT_EQ(static_cast<size_t>(connection.input.length()), r.left);
    EXPECT_TRUE(connection.socket.is_open());
  }
}

TEST_F(SipIntakeStream, KeepAlivesAreLoggedWithTheirCount) {
  log_capture log;
  system_log.level[log_cat_sip] = 9;
  feed("\r\n\r\n" + std::string(register_text) + register_text);
  EXPECT_EQ(take_posted().size(), 2u);
  std::vector<std::string> lines;
  for (const std::string& t : log.texts())
    if (t.rfind("SIP: ", 0) == 0) lines.push_back(t);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "SIP: 4 bytes from " + to_std(remote.to_string()));
}

TEST_F(SipIntakeStream, TlsConnectionsPostTheirOwnKey) {
  connection.tls_on = true;
  feed(options_text);
  std::vector<posted> p = take_posted();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].key, "tls:41");
  EXPECT_EQ(p[0].transport, "tls");
}

TEST_F(SipIntakeStream, UnlistedPeersAreChargedPerMessage) {
  count_charges();
  feed(std::string(register_text) + invite_text);
  EXPECT_EQ(take_posted().size(), 2u);
  EXPECT_EQ(charged(remote, access_sip_tcp), 48);
  access_list_add(remote, 32, true, access_sip_tcp, 0, str());  // forgets the record
  feed(std::string(register_text));
  EXPECT_EQ(take_posted().size(), 1u);
  EXPECT_EQ(charged(remote, access_sip_tcp), 0);
}

TEST_F(SipIntakeStream, SeventyKilobytesWithoutAMessageCloseTheConnection) {
  std::string junk = "INVITE sip:a@b SIP/2.0\r\nX: " + std::string(1000, 'y') + "\r\n";
  while (junk.size() < 65536) junk += "X: " + std::string(1000, 'y') + "\r\n";
  junk.resize(65536);
  feed(junk);
  EXPECT_FALSE(closed()) << "65536 bytes are still accepted";
  for (int i = 0; i < 5 * 1024 && !closed(); ++i) feed(std::string(1, 'z'));
  EXPECT_TRUE(closed());
  EXPECT_TRUE(connection.input.empty());
  EXPECT_TRUE(connection.idle_timer.is_armed());
  EXPECT_TRUE(take_posted().empty());
}

TEST_F(SipIntakeStream, BacklogBeyondTheLimitClosesEvenBeforeCompleteMessages) {
  std::string many;
  while (many.size() <= 65536) many += options_text;
  feed(many);
  EXPECT_TRUE(closed());
  EXPECT_TRUE(take_posted().empty());
}

TEST_F(SipIntakeStream, BlockedPeerIsClosedWithoutPosting) {
  access_list_add(remote, 32, false, access_sip_tcp, 0, str());
  feed(options_text);
  EXPECT_TRUE(closed());
  EXPECT_TRUE(take_posted().empty());
}

TEST_F(SipIntakeStream, UnreadableLengthClosesTheConnection) {
  feed("OPTIONS sip:a SIP/2.0\r\nContent-Length: -3\r\n\r\nabc" + options_text);
  EXPECT_TRUE(closed());
  EXPECT_TRUE(take_posted().empty());
}

TEST_F(SipIntakeStream, InputArrivesThroughTheConnectionInput) {
  on_input(connection, from_std(invite_text.substr(0, 30)), 0);
  EXPECT_TRUE(take_posted().empty());
  on_input(connection, from_std(invite_text.substr(30)), 0);
  std::vector<posted> p = take_posted();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].packet, invite_text);
}

}  // namespace
