#include "foundation/tcp_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/poll_set.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

namespace {

// Waits (bounded) until the descriptor is readable or writable.
bool wait_for(int fd, bool write, int ms = 2000) {
  poll_set set;
  set.add(fd, !write, write);
  if (set.wait(ms) < 1) return false;
  return write ? set.writable(fd) : set.readable(fd);
}

// The port a listener is bound to, as the platform reports it.
int bound_port(const tcp_listener& l) {
  sockaddr_storage ss;
  socklen_t len = sizeof ss;
  if (getsockname(l.fd(), reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
  if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
}

// A connected pair over loopback: client connected to a listener, server
// accepted from it.
struct connected_pair {
  tcp_listener listener;
  tcp_socket client;
  tcp_socket server;
  bool make(const char* host) {
    if (!listener.listen(0, address_of(host))) return false;
    client.connect(ip_endpoint(address_of(host), bound_port(listener)));
    if (!client.is_open()) return false;
    if (!wait_for(listener.fd(), false)) return false;
    server = tcp_socket(listener);
    return server.is_open() && wait_for(client.fd(), true);
  }
};

// Reads from the socket until want bytes came or nothing arrives for a while.
std::string read_all(tcp_socket& s, size_t want) {
  std::string got;
  while (got.size() < want && wait_for(s.fd(), false)) {
    str piece = s.receive();
    if (piece.empty()) break;
    got += to_std(piece);
  }
  return got;
}

std::string pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed + i / 7) & 0xff);
  return s;
}

class TcpSocket : public ::testing::Test {
 protected:
  log_capture log;
};

TEST_F(TcpSocket, ListeningOnPortZero) {
  tcp_listener v4;
  ASSERT_TRUE(v4.listen(0, address_of("127.0.0.1")));
  EXPECT_GT(listener_port(v4), 0);
  EXPECT_EQ(listener_port(v4), bound_port(v4));
  EXPECT_TRUE(v4.address() == address_of("127.0.0.1"));
  EXPECT_TRUE(log.has("TCP(IPv4): Opening socket on 127.0.0.1:" + std::to_string(listener_port(v4)), 7));
  EXPECT_NE(fcntl(v4.fd(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(listener_port(tcp_listener(nullptr)), 0);
  EXPECT_TRUE(tcp_listener(nullptr).address().empty());
  if (!ipv6_loopback_usable(SOCK_STREAM)) return;
  tcp_listener v6;
  ASSERT_TRUE(v6.listen(0, address_of("::1")));
  EXPECT_EQ(listener_port(v6), 0);  // not read back over IPv6
  EXPECT_GT(bound_port(v6), 0);
}

TEST_F(TcpSocket, BindingAPortInUse) {
  tcp_listener first;
  ASSERT_TRUE(first.listen(0, address_of("127.0.0.1")));
  int port = listener_port(first);
  tcp_listener second;
  log.reset();
  EXPECT_FALSE(second.listen(port, str()));
  EXPECT_EQ(second.fd(), -1);
  EXPECT_TRUE(log.has("TCP(IPv4): Could not bind socket to port " + std::to_string(port) + " (EADDRINUSE)", 0));
  log.reset();
  EXPECT_FALSE(second.listen(port, address_of("127.0.0.1")));
  EXPECT_TRUE(log.has("TCP(IPv4): Could not bind socket to port " + std::to_string(port) +
                          " on IP 127.0.0.1 (EADDRINUSE)",
                      0));
}

TEST_F(TcpSocket, AcceptWithNothingWaiting) {
  tcp_listener l;
  ASSERT_TRUE(l.listen(0, address_of("127.0.0.1")));
  log.reset();
  tcp_socket s(l);
  EXPECT_FALSE(s.is_open());
  EXPECT_TRUE(s.conn != nullptr);
  EXPECT_TRUE(log.has("Accept would block", 8));
  EXPECT_EQ(l.record->refs, 2);  // the failed connection still refers to it
  s.close();
  EXPECT_EQ(l.record->refs, 1);
  if (!ipv6_loopback_usable(SOCK_STREAM)) return;
  tcp_listener l6;
  ASSERT_TRUE(l6.listen(0, address_of("::1")));
  log.reset();
  tcp_socket s6 = tcp_socket::accept(l6);
  EXPECT_FALSE(s6.is_open());
  EXPECT_TRUE(log.has("Accept6 would block", 8));
}

TEST_F(TcpSocket, ConnectAcceptSendReceiveOnBothFamilies) {
  for (const char* host : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(host);
    if (std::string(host) == "::1" && !ipv6_loopback_usable(SOCK_STREAM)) continue;
    connected_pair p;
    ASSERT_TRUE(p.make(host));
    EXPECT_NE(fcntl(p.server.fd(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(p.client.fd(), F_GETFL) & O_NONBLOCK, 0);
    // Each side's peer is the other side's own endpoint.
    EXPECT_FALSE(p.server.peer_address() != p.client.local_endpoint());
    EXPECT_FALSE(p.client.peer_address() != p.server.local_endpoint());
    EXPECT_TRUE(p.server.local_endpoint().address == address_of(host));
    EXPECT_EQ(p.server.local_endpoint().port, bound_port(p.listener));
    // Nothing waiting: an empty text at once.
    EXPECT_TRUE(p.server.receive().empty());
    ASSERT_TRUE(p.client.send(str("hello")));
    EXPECT_FALSE(p.client.has_output());
    EXPECT_EQ(read_all(p.server, 5), "hello");
    ASSERT_TRUE(p.server.send(str("back")));
    EXPECT_EQ(read_all(p.client, 4), "back");
  }
}

TEST_F(TcpSocket, LargeSendIsWrittenInPiecesAndFlushedWithEmptySends) {
  connected_pair p;
  ASSERT_TRUE(p.make("127.0.0.1"));
  std::string big = pattern(100000, 1);
  ASSERT_TRUE(p.client.send(from_std(big)));
  // At most 65,536 bytes go to the platform per call.
  EXPECT_GE(p.client.conn->output.length(), 100000 - 65536);
  EXPECT_TRUE(p.client.has_output());
  std::string got;
  for (int round = 0; round < 1000 && got.size() < big.size(); ++round) {
    if (p.client.has_output()) {
      ASSERT_TRUE(p.client.send(str()));
    }
    if (wait_for(p.server.fd(), false, 100)) got += to_std(p.server.receive());
  }
  EXPECT_FALSE(p.client.has_output());
  EXPECT_EQ(got.size(), big.size());
  EXPECT_TRUE(got == big);
}

TEST_F(TcpSocket, FullSocketKeepsQueuedOutputInOrder) {
  connected_pair p;
  ASSERT_TRUE(p.make("127.0.0.1"));
  int small = 4096;
  setsockopt(p.client.fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  // Many pieces, more than the peer takes without reading.
  std::string all;
  for (int i = 0; i < 200; ++i) {
    std::string piece = pattern(10000 + i * 37, static_cast<unsigned>(i));
    all += piece;
    p.client.append_output(from_std(piece));
  }
  p.client.append_output(str());  // nothing is queued for empty data
  EXPECT_EQ(p.client.conn->queue.size(), 200u);
  // Without a reader the socket fills: sends keep answering true and lose nothing.
  bool blocked = false;
  for (int i = 0; i < 200 && !blocked; ++i) {
    int32_t before = p.client.conn->output.length() + static_cast<int32_t>(p.client.conn->queue.size());
    ASSERT_TRUE(p.client.send(str()));
    int32_t after = p.client.conn->output.length() + static_cast<int32_t>(p.client.conn->queue.size());
    blocked = after == before && p.client.has_output();
  }
  EXPECT_TRUE(blocked);
  ASSERT_TRUE(p.client.send(str("tail")));  // queued behind the rest
  all += "tail";
  int large = 1 << 20;
  setsockopt(p.client.fd(), SOL_SOCKET, SO_SNDBUF, &large, sizeof large);
  std::string got;
  for (int round = 0; round < 5000 && got.size() < all.size(); ++round) {
    if (p.client.has_output()) {
      ASSERT_TRUE(p.client.send(str()));
    }
    if (!wait_for(p.server.fd(), false, 100)) continue;
    for (str piece = p.server.receive(); !piece.empty(); piece = p.server.receive())
      got += to_std(piece);
  }
  EXPECT_EQ(got.size(), all.size());
  EXPECT_TRUE(got == all);
}

TEST_F(TcpSocket, PeerCloseEndsTheStreamAndFailsSends) {
  connected_pair p;
  ASSERT_TRUE(p.make("127.0.0.1"));
  ASSERT_TRUE(p.server.send(str("bye")));
  p.server.close();
  EXPECT_TRUE(p.server.conn == nullptr);
  EXPECT_EQ(read_all(p.client, 3), "bye");
  // End of stream: readable, and the read gives an empty text.
  ASSERT_TRUE(wait_for(p.client.fd(), false));
  EXPECT_TRUE(p.client.receive().empty());
  // Sending to the gone peer fails (reset), is logged and drops the output;
  // the process survives even without SIGPIPE ignored.
  bool failed = false;
  for (int i = 0; i < 50 && !failed; ++i) {
    failed = !p.client.send(str("data"));
    if (!failed) wait_for(p.client.fd(), false, 20);
  }
  EXPECT_TRUE(failed);
  EXPECT_TRUE(log.has_prefix("Could not send 4 bytes to 127.0.0.1, error code ", 5));
  EXPECT_FALSE(p.client.has_output());
  EXPECT_TRUE(p.client.is_open());  // the owner decides when to close
}

TEST_F(TcpSocket, SendWithoutDescriptorOrHandle) {
  tcp_socket null_handle;
  EXPECT_FALSE(null_handle.send(str("x")));
  EXPECT_TRUE(null_handle.receive().empty());
  EXPECT_TRUE(null_handle.local_endpoint().empty());
  EXPECT_TRUE(null_handle.peer_address().empty());
  EXPECT_FALSE(null_handle.is_open());
  EXPECT_FALSE(null_handle.is_tunnelled());
  null_handle.append_output(str("x"));
  null_handle.discard_output();
  null_handle.close();

  tcp_listener l;
  ASSERT_TRUE(l.listen(0, address_of("127.0.0.1")));
  tcp_socket no_fd(l);  // nothing to accept
  no_fd.append_output(str("queued"));
  log.reset();
  EXPECT_FALSE(no_fd.send(str("abc")));
  EXPECT_TRUE(log.has("Could not send via TCP: 3 bytes to 0.0.0.0, invalid socket", 1));
  EXPECT_FALSE(no_fd.has_output());
}

TEST_F(TcpSocket, HandlesShareOneConnection) {
  connected_pair p;
  ASSERT_TRUE(p.make("127.0.0.1"));
  tcp_socket second = p.server;
  EXPECT_EQ(p.server.conn->refs, 2);
  tcp_socket third;
  third = second;
  EXPECT_EQ(p.server.conn->refs, 3);
  third = third;
  EXPECT_EQ(p.server.conn->refs, 3);
  third.close();
  p.server.close();
  EXPECT_TRUE(p.server.conn == nullptr);
  ASSERT_TRUE(second.is_open());
  // The client does not see the end of the stream yet.
  EXPECT_FALSE(wait_for(p.client.fd(), false, 50));
  ASSERT_TRUE(second.send(str("still here")));
  EXPECT_EQ(read_all(p.client, 10), "still here");
  second.close();
  ASSERT_TRUE(wait_for(p.client.fd(), false));
  EXPECT_TRUE(p.client.receive().empty());
}

TEST_F(TcpSocket, ListenerStaysBoundWhileAcceptedConnectionsLive) {
  tcp_socket a, b, ca, cb;
  int port;
  {
    tcp_listener l;
    ASSERT_TRUE(l.listen(0, address_of("127.0.0.1")));
    port = listener_port(l);
    ca.connect(ip_endpoint(address_of("127.0.0.1"), port));
    cb.connect(ip_endpoint(address_of("127.0.0.1"), port));
    for (int i = 0; i < 100 && !(a.is_open() && b.is_open()); ++i) {
      if (!wait_for(l.fd(), false, 100)) continue;
      tcp_socket s(l);
      if (!s.is_open()) continue;
      if (!a.is_open())
        a = s;
      else
        b = s;
    }
    ASSERT_TRUE(a.is_open() && b.is_open());
    EXPECT_EQ(l.record->refs, 3);
  }
  tcp_listener other;
  EXPECT_FALSE(other.listen(port, address_of("127.0.0.1")));
  a.close();
  EXPECT_FALSE(other.listen(port, address_of("127.0.0.1")));
  b.close();
  EXPECT_TRUE(other.listen(port, address_of("127.0.0.1")));
}

TEST_F(TcpSocket, ListeningAgainOnTheSameRecordListens) {
  tcp_listener l;
  ASSERT_TRUE(l.listen(0, address_of("127.0.0.1")));
  ASSERT_TRUE(l.listen(0, address_of("127.0.0.1")));
  tcp_socket client;
  client.connect(ip_endpoint(address_of("127.0.0.1"), listener_port(l)));
  ASSERT_TRUE(wait_for(l.fd(), false));
  tcp_socket server(l);
  EXPECT_TRUE(server.is_open());
  EXPECT_EQ(l.record->backlog, 10);
  l.set_backlog(500);
  EXPECT_EQ(l.record->backlog, 128);
  l.set_backlog(-4);
  EXPECT_EQ(l.record->backlog, 0);
  tcp_listener(nullptr).set_backlog(5);  // nothing to do
}

TEST_F(TcpSocket, ConnectFailures) {
  tcp_socket s;
  log.reset();
  // A multicast destination cannot be connected to with a stream socket.
  s.connect(ip_endpoint(address_of("224.0.0.1"), 80));
  EXPECT_FALSE(s.is_open());
  EXPECT_TRUE(s.conn != nullptr);
  EXPECT_TRUE(log.has("Could not connect to 224.0.0.1:80", 3));
  EXPECT_FALSE(s.peer_address() != ip_endpoint(address_of("224.0.0.1"), 80));
  // Connecting again drops the old record.
  tcp_socket keep = s;
  s.connect(ip_endpoint(address_of("224.0.0.2"), 80));
  EXPECT_NE(keep.conn, s.conn);
  EXPECT_EQ(keep.conn->refs, 1);
}

// What the tunnel hooks were handed: "<tunnel>|<remote>|<data>" each.
std::vector<std::string>& tunnel_sends() {
  static std::vector<std::string> sends;
  return sends;
}

class TunnelOutput : public TcpSocket {
 protected:
  void SetUp() override {
    tunnel_sends().clear();
    saved_server_ = send_via_tunnel_server;
    saved_client_ = send_via_tunnel_client;
    send_via_tunnel_server = [](int id, const ip_endpoint& remote, const str& data) {
      tunnel_sends().push_back(std::to_string(id) + "|" + to_std(remote.to_string()) + "|" +
                               to_std(data));
    };
    send_via_tunnel_client = [](const str& name, const ip_endpoint& remote, const str& data) {
      tunnel_sends().push_back(to_std(name) + "|" + to_std(remote.to_string()) + "|" + to_std(data));
    };
  }
  void TearDown() override {
    send_via_tunnel_server = saved_server_;
    send_via_tunnel_client = saved_client_;
    tunnel_sends().clear();
  }

 private:
  void (*saved_server_)(int, const ip_endpoint&, const str&) = nullptr;
  void (*saved_client_)(const str&, const ip_endpoint&, const str&) = nullptr;
};

// Output and the closing of a tunnelled connection go to its tunnel, the
// closing only with the last handle.
TEST_F(TunnelOutput, TunnelledConnections) {
  ip_endpoint remote(address_of("192.0.2.7"), 5061), local(address_of("198.51.100.2"), 443);
  tcp_socket t;
  t.attach_tunnel(42, remote, local);
  EXPECT_TRUE(t.is_tunnelled());
  EXPECT_FALSE(t.is_open());
  EXPECT_TRUE(t.receive().empty());
  t.append_output(str("queued "));
  EXPECT_TRUE(t.send(str("data")));
  EXPECT_FALSE(t.has_output());
  EXPECT_TRUE(t.send(str()));
  EXPECT_FALSE(t.local_endpoint() != local);
  EXPECT_FALSE(t.peer_address() != remote);
  t.close();
  EXPECT_EQ(tunnel_sends(), (std::vector<std::string>{"42|192.0.2.7:5061|queued data",
                                                       "42|192.0.2.7:5061|"}));

  tunnel_sends().clear();
  tcp_socket c;
  c.attach_tunnel_client(str("office"), remote, local);
  EXPECT_TRUE(c.is_tunnelled());
  EXPECT_TRUE(c.send(str("data")));
  EXPECT_FALSE(c.has_output());
  tcp_socket copy = c;
  c.close();
  EXPECT_TRUE(copy.is_tunnelled());
  EXPECT_EQ(tunnel_sends(), (std::vector<std::string>{"office|192.0.2.7:5061|data"}));
  copy.close();
  EXPECT_EQ(tunnel_sends(), (std::vector<std::string>{"office|192.0.2.7:5061|data",
                                                       "office|192.0.2.7:5061|"}));
}

TEST_F(TcpSocket, AcceptedOnAnyAddressShowsARealLocalAddress) {
  tcp_listener l;
  ASSERT_TRUE(l.listen(0, str()));
  tcp_socket client;
  client.connect(ip_endpoint(address_of("127.0.0.1"), listener_port(l)));
  ASSERT_TRUE(wait_for(l.fd(), false));
  tcp_socket server(l);
  ASSERT_TRUE(server.is_open());
  ip_endpoint local = server.local_endpoint();
  EXPECT_TRUE(local.address == address_of("127.0.0.1"));
  EXPECT_EQ(local.port, listener_port(l));
  server.set_keepalive();
  int on = 0;
  socklen_t len = sizeof on;
  ASSERT_EQ(getsockopt(server.fd(), SOL_SOCKET, SO_KEEPALIVE, &on, &len), 0);
  EXPECT_EQ(on, 1);
}

}  // namespace
