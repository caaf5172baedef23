#include "foundation/udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/net_info.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

namespace {

bool wait_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 2000) == 1;
}

class UdpSocket : public ::testing::Test {
 protected:
  log_capture log;
};

TEST_F(UdpSocket, IllegalPortsLeaveAnOpenSocketAlone) {
  udp_socket s;
  ASSERT_TRUE(s.open(0, address_of("127.0.0.1"), true));
  int fd = s.fd();
  int port = s.local_port();
  for (int bad : {65536, -1}) {
    SCOPED_TRACE(bad);
    log.reset();
    EXPECT_FALSE(s.open(bad, address_of("127.0.0.1"), true));
    EXPECT_TRUE(log.has("UDP: Illegal port number", 0));
    EXPECT_EQ(s.fd(), fd);
    EXPECT_EQ(s.local_port(), port);
  }
  EXPECT_NE(fcntl(fd, F_GETFD), -1);
}

TEST_F(UdpSocket, PortZeroBindsAnEphemeralPortAndLogs) {
  udp_socket s;
  ASSERT_TRUE(s.open(0, address_of("127.0.0.1"), true));
  EXPECT_TRUE(log.has("UDP (IPv4): Opening socket on 127.0.0.1", 7));
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  ASSERT_EQ(getsockname(s.fd(), reinterpret_cast<sockaddr*>(&sa), &len), 0);
  EXPECT_GT(s.local_port(), 0);
  EXPECT_EQ(s.local_port(), ntohs(sa.sin_port));
  EXPECT_TRUE(s.local_endpoint().address == address_of("127.0.0.1"));
  EXPECT_FALSE(s.is_ipv6);
  EXPECT_NE(fcntl(s.fd(), F_GETFL) & O_NONBLOCK, 0);
  // Without report the line goes to level 9.
  udp_socket quiet;
  log.reset();
  ASSERT_TRUE(quiet.open(0, address_of("127.0.0.1"), false));
  EXPECT_TRUE(log.has("UDP (IPv4): Opening socket on 127.0.0.1", 9));
}

TEST_F(UdpSocket, SendAndReceiveOnBothFamilies) {
  const char* families[] = {"127.0.0.1", "::1"};
  for (const char* host : families) {
    SCOPED_TRACE(host);
    if (std::string(host) == "::1" && !ipv6_loopback_usable()) continue;
    udp_socket a, b;
    ASSERT_TRUE(a.open(0, address_of(host), true));
    ASSERT_TRUE(b.open(0, address_of(host), true));
    EXPECT_EQ(a.is_ipv6, std::string(host) == "::1");
    EXPECT_TRUE(a.set_destination(b.local_endpoint()));
    ASSERT_TRUE(a.send(str("hello")));
    ASSERT_TRUE(a.send(str("second datagram"), 6));
    ASSERT_TRUE(wait_readable(b.fd()));
    str data;
    ip_endpoint from;
    ASSERT_TRUE(b.receive(data, from));
    EXPECT_EQ(to_std(data), "hello");
    EXPECT_FALSE(from != a.local_endpoint());
    ASSERT_TRUE(wait_readable(b.fd()));
    char own[64];
    ASSERT_TRUE(b.receive(data, from, own, sizeof own));
    EXPECT_EQ(to_std(data), "second");
    // Nothing left: false, and no log line.
    log.reset();
    EXPECT_FALSE(b.receive(data, from));
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(from.empty());
    EXPECT_EQ(log.count(), 0u);
  }
}

TEST_F(UdpSocket, ZeroLengthDatagramAndRefusedSends) {
  udp_socket a, b;
  ASSERT_TRUE(a.open(0, address_of("127.0.0.1"), true));
  ASSERT_TRUE(b.open(0, address_of("127.0.0.1"), true));
  EXPECT_FALSE(a.send(str("x")));  // no destination yet: port 0
  a.set_destination(b.local_endpoint());
  EXPECT_FALSE(a.send(str()));
  EXPECT_FALSE(a.send(str(), 5));
  ASSERT_TRUE(a.send_bytes("", 0));
  ASSERT_TRUE(wait_readable(b.fd()));
  str data("stale");
  ip_endpoint from;
  EXPECT_TRUE(b.receive(data, from));
  EXPECT_TRUE(data.empty());
  EXPECT_FALSE(from != a.local_endpoint());
  // A length beyond the text sends the text, never bytes past it.
  ASSERT_TRUE(a.send(str("abc"), 1000));
  ASSERT_TRUE(wait_readable(b.fd()));
  EXPECT_TRUE(b.receive(data, from));
  EXPECT_EQ(to_std(data), "abc");
  // IPv6 destination from an IPv4 socket simply fails.
  a.set_destination(ip_endpoint(address_of("::1"), b.local_port()));
  EXPECT_FALSE(a.send(str("x")));
}

TEST_F(UdpSocket, PersistentReceiveErrorsEndTheReadLoop) {
  // A closed socket: EBADF on every call, so the loop must stop.
  udp_socket closed;
  str data;
  ip_endpoint from;
  int rounds = 0;
  while (closed.receive(data, from) && rounds < 100) ++rounds;
  EXPECT_EQ(rounds, 0);
  EXPECT_TRUE(log.has("UDP: recvfrom 0.0.0.0:0 returns EBADF", 5));

  // A descriptor that is not a socket.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  udp_socket odd;
  odd.fd_ = pipe_fds[0];
  log.reset();
  data = str("x");
  EXPECT_FALSE(odd.receive(data, from));
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(log.has("UDP: recvfrom 0.0.0.0:0 returns ENOTSOCK", 5));
  odd.fd_ = -1;
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST_F(UdpSocket, Ipv6AnyIsV6OnlySoIpv4CanShareThePort) {
  if (!ipv6_loopback_usable()) GTEST_SKIP() << "no IPv6";
  udp_socket v6, v4;
  ASSERT_TRUE(v6.open(0, address_of("::"), true));
  int on = -1;
  socklen_t len = sizeof on;
  ASSERT_EQ(getsockopt(v6.fd(), IPPROTO_IPV6, IPV6_V6ONLY, &on, &len), 0);
  EXPECT_EQ(on, 1);
  EXPECT_TRUE(v4.open(v6.local_port(), address_of("0.0.0.0"), true));
}

TEST_F(UdpSocket, AllOnesAddressBindsTheAnyAddress) {
  udp_socket s;
  ASSERT_TRUE(s.open(0, address_of("255.255.255.255"), true));
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  ASSERT_EQ(getsockname(s.fd(), reinterpret_cast<sockaddr*>(&sa), &len), 0);
  EXPECT_EQ(sa.sin_addr.s_addr, htonl(INADDR_ANY));
  udp_socket empty_address;
  ASSERT_TRUE(empty_address.open(0, str(), true));
  len = sizeof sa;
  ASSERT_EQ(getsockname(empty_address.fd(), reinterpret_cast<sockaddr*>(&sa), &len), 0);
  EXPECT_EQ(sa.sin_addr.s_addr, htonl(INADDR_ANY));
}

TEST_F(UdpSocket, BindFailureIsReportedOnlyWhenAsked) {
  udp_socket first, second;
  ASSERT_TRUE(first.open(0, address_of("127.0.0.1"), true));
  int port = first.local_port();
  log.reset();
  EXPECT_FALSE(second.open(port, address_of("127.0.0.1"), true));
  EXPECT_FALSE(second.is_open());
  EXPECT_TRUE(log.has("UDP (IPv4): bind() to port 127.0.0.1:" + std::to_string(port) + " failed", 0));
  log.reset();
  EXPECT_FALSE(second.open(port, address_of("127.0.0.1"), false));
  EXPECT_EQ(log.count(), 0u);
  EXPECT_EQ(second.fd(), -1);
}

TEST_F(UdpSocket, ReopenClosesTheFirstDescriptorAndEmptiesTheCache) {
  udp_socket s;
  ASSERT_TRUE(s.open(0, address_of("0.0.0.0"), true));
  int old_fd = s.fd();
  s.local_endpoint_for(ip_endpoint(address_of("127.0.0.1"), 5060));
  EXPECT_EQ(s.local_cache.size(), 1u);
  ASSERT_TRUE(s.open(0, address_of("127.0.0.1"), true));
  EXPECT_TRUE(s.local_cache.empty());
  if (s.fd() != old_fd) {
    EXPECT_EQ(fcntl(old_fd, F_GETFD), -1);
  }
  s.close();
  EXPECT_EQ(s.fd(), -1);
  EXPECT_TRUE(s.local_endpoint().empty());
  EXPECT_FALSE(s.is_ipv6);
}

TEST_F(UdpSocket, TosFromName) {
  struct {
    const char* word;
    int tos;
  } cases[] = {{"CS5", 160}, {"af41", 136}, {"EF", 184}, {"ef", 184}, {"46", 46}, {"300", 224},
               {"xx", 0},    {"", 0},       {"cs9", 224}, {"cs0", 0}, {"AF11", 40}, {"-5", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(tos_from_name(str(c.word)), c.tos);
  }
}

TEST_F(UdpSocket, SocketOptions) {
  udp_socket s;
  ASSERT_TRUE(s.open(0, address_of("127.0.0.1"), true));
  s.set_tos(str("ef"));
  int tos = 0;
  socklen_t len = sizeof tos;
  ASSERT_EQ(getsockopt(s.fd(), IPPROTO_IP, IP_TOS, &tos, &len), 0);
  EXPECT_EQ(tos, 184);
  s.set_multicast_ttl(7);
  unsigned char ttl = 0;
  len = sizeof ttl;
  ASSERT_EQ(getsockopt(s.fd(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, &len), 0);
  EXPECT_EQ(ttl, 7);
  // A group that is not a multicast address cannot be joined.
  log.reset();
  s.join_multicast(address_of("10.1.2.3"), str());
  EXPECT_TRUE(log.has("Could not join multicast group 10.1.2.3", 0));
  // A closed socket cannot take an option.
  udp_socket closed;
  log.reset();
  closed.set_tos(str("cs1"));
  EXPECT_TRUE(log.has("UDP: TOS could not be set", 1));
}

TEST_F(UdpSocket, BroadcastSocket) {
  udp_socket s;
  ASSERT_TRUE(s.open_broadcast(0));
  int on = 0;
  socklen_t len = sizeof on;
  ASSERT_EQ(getsockopt(s.fd(), SOL_SOCKET, SO_BROADCAST, &on, &len), 0);
  EXPECT_EQ(on, 1);
  EXPECT_TRUE(s.local_endpoint().address == address_of("0.0.0.0"));
  EXPECT_TRUE(log.has("UDP (IPv4): Opening broadcast socket on 0", 7));
  log.reset();
  EXPECT_FALSE(s.open_broadcast(70000));
  EXPECT_TRUE(log.has("UDP: Illegal port number", 0));
  EXPECT_TRUE(s.is_open());
}

TEST_F(UdpSocket, LocalEndpointForDestinations) {
  udp_socket bound;
  ASSERT_TRUE(bound.open(0, address_of("127.0.0.1"), true));
  for (const char* to : {"127.0.0.2", "192.0.2.1", "::1"}) {
    const ip_endpoint& answer = bound.local_endpoint_for(ip_endpoint(address_of(to), 5060));
    EXPECT_FALSE(answer != bound.local_endpoint());
  }
  EXPECT_TRUE(bound.local_cache.empty());

  udp_socket any;
  ASSERT_TRUE(any.open(0, address_of("0.0.0.0"), true));
  ip_endpoint first = any.local_endpoint_for(ip_endpoint(address_of("127.0.0.1"), 5060));
  EXPECT_TRUE(first.address == get_ip_adr(address_of("127.0.0.1")));
  EXPECT_EQ(first.port, any.local_port());
  // The port of the destination plays no part.
  EXPECT_EQ(&any.local_endpoint_for(ip_endpoint(address_of("127.0.0.1"), 5060)),
            &any.local_endpoint_for(ip_endpoint(address_of("127.0.0.1"), 9999)));
  EXPECT_EQ(any.local_cache.size(), 1u);
  // A later routing change does not reach the socket's own cache.
  update_ip_routing_list(str("127.0.0.0/255.0.0.0/10.9.8.7"));
  EXPECT_TRUE(any.local_endpoint_for(ip_endpoint(address_of("127.0.0.1"), 5060)).address ==
              first.address);
  EXPECT_TRUE(any.local_endpoint_for(ip_endpoint(address_of("127.0.0.3"), 5060)).address ==
              address_of("10.9.8.7"));
  update_ip_routing_list(str());
}

TEST_F(UdpSocket, TakeMovesDescriptorAndCache) {
  udp_socket from, to;
  ASSERT_TRUE(from.open(0, address_of("0.0.0.0"), true));
  from.set_destination(ip_endpoint(address_of("127.0.0.1"), 5060));
  from.local_endpoint_for(ip_endpoint(address_of("127.0.0.1"), 5060));
  int fd = from.fd();
  int port = from.local_port();
  ASSERT_TRUE(to.open(0, address_of("127.0.0.1"), true));
  to.take(from);
  EXPECT_EQ(to.fd(), fd);
  EXPECT_EQ(to.local_port(), port);
  EXPECT_EQ(to.destination.port, 5060);
  EXPECT_EQ(to.local_cache.size(), 1u);
  EXPECT_EQ(from.fd(), -1);
  EXPECT_FALSE(from.is_open());
  EXPECT_TRUE(from.local_cache.empty());
  EXPECT_TRUE(from.local_endpoint().empty());
  // A copy of a closed socket keeps its fields and starts without a cache.
  udp_socket closed;
  closed.set_destination(ip_endpoint(address_of("127.0.0.1"), 7));
  udp_socket copy(closed);
  EXPECT_EQ(copy.fd(), -1);
  EXPECT_EQ(copy.destination.port, 7);
}

}  // namespace
