#include "foundation/poll_set.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// A UDP socket on 127.0.0.1 with an ephemeral port.
struct loopback_udp {
  int fd = -1;
  sockaddr_in addr{};
  loopback_udp() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  }
  ~loopback_udp() { close(fd); }
  void send_to_self(const char* text) {
    sendto(fd, text, strlen(text), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }
};

// Waits until the descriptor has a datagram queued (bounded).
void wait_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
}

TEST(PollSet, EmptySetSleepsAndReportsNothing) {
  poll_set set;
  EXPECT_EQ(set.wait(10), 0);
  // A negative time-out with nothing to wait for must not block for ever.
  EXPECT_EQ(set.wait(-1), 0);
  EXPECT_EQ(set.count, 0u);
}

TEST(PollSet, ReadableAndWritableFollowTheReturnedEvents) {
  loopback_udp a, b;
  poll_set set;
  set.add(a.fd, true, false);
  set.add(b.fd, true, true);
  EXPECT_EQ(set.wait(0), 1);  // only b's write interest fires
  EXPECT_FALSE(set.readable(a.fd));
  EXPECT_FALSE(set.writable(a.fd));
  EXPECT_FALSE(set.readable(b.fd));
  EXPECT_TRUE(set.writable(b.fd));

  a.send_to_self("x");
  wait_readable(a.fd);
  set.clear();
  set.add(a.fd, true, false);
  set.add(b.fd, true, false);
  EXPECT_EQ(set.wait(1000), 1);
  EXPECT_TRUE(set.readable(a.fd));
  EXPECT_FALSE(set.writable(a.fd));  // not asked for
  EXPECT_FALSE(set.readable(b.fd));
  // Descriptors never added, negative or beyond the index answer false.
  EXPECT_FALSE(set.readable(-1));
  EXPECT_FALSE(set.readable(100000));
  EXPECT_FALSE(set.readable(0));
}

TEST(PollSet, ClearForgetsEventsButKeepsTheArrays) {
  loopback_udp a;
  a.send_to_self("x");
  wait_readable(a.fd);
  poll_set set;
  set.add(a.fd, true, false);
  ASSERT_EQ(set.wait(0), 1);
  ASSERT_TRUE(set.readable(a.fd));
  size_t slots = set.slots.size(), index = set.index.size();
  set.clear();
  EXPECT_EQ(set.count, 0u);
  // The old slot still holds its returned events; the answer must not.
  EXPECT_NE(set.slots[0].revents & POLLIN, 0);
  EXPECT_FALSE(set.readable(a.fd));
  EXPECT_EQ(set.slots.size(), slots);
  EXPECT_EQ(set.index.size(), index);
  for (int32_t entry : set.index) EXPECT_EQ(entry, -1);
}

TEST(PollSet, ArraysGrowByDoubling) {
  poll_set set;
  set.add(1000, true, false);
  EXPECT_EQ(set.index.size(), 1024u);
  EXPECT_EQ(set.slots.size(), 2u);
  EXPECT_EQ(set.index[1000], 0);
  for (int fd = 1; fd <= 4; ++fd) set.add(fd, true, false);
  EXPECT_EQ(set.count, 5u);
  EXPECT_EQ(set.slots.size(), 8u);
  EXPECT_EQ(set.index[4], 4);
  EXPECT_EQ(set.slots[4].fd, 4);
  EXPECT_EQ(set.slots[4].events, POLLIN);
  set.add(-3, true, true);  // ignored
  EXPECT_EQ(set.count, 5u);
}

TEST(PollSet, SecondAddOfADescriptorAnswers) {
  loopback_udp a;
  a.send_to_self("x");
  wait_readable(a.fd);
  poll_set set;
  set.add(a.fd, true, false);
  set.add(a.fd, false, true);
  EXPECT_EQ(set.count, 2u);
  EXPECT_EQ(set.index[a.fd], 1);
  EXPECT_EQ(set.wait(0), 2);
  // The first slot saw the datagram, but the later slot (write only) answers.
  EXPECT_NE(set.slots[0].revents & POLLIN, 0);
  EXPECT_FALSE(set.readable(a.fd));
  EXPECT_TRUE(set.writable(a.fd));
}

TEST(PollSet, NoInterestStillPollsButAnswersFalse) {
  loopback_udp a;
  a.send_to_self("x");
  wait_readable(a.fd);
  poll_set set;
  set.add(a.fd, false, false);
  EXPECT_EQ(set.slots[0].events, 0);
  EXPECT_EQ(set.wait(0), 0);
  EXPECT_FALSE(set.readable(a.fd));
  EXPECT_FALSE(set.writable(a.fd));
}

TEST(PollSet, CopyKeepsSlotsAndIndex) {
  loopback_udp a;
  poll_set set;
  set.add(a.fd, false, true);
  poll_set copy(set);
  EXPECT_EQ(copy.count, 1u);
  EXPECT_EQ(copy.wait(0), 1);
  EXPECT_TRUE(copy.writable(a.fd));
  EXPECT_FALSE(set.writable(a.fd));  // the original was not polled
  poll_set assigned;
  assigned = copy;
  EXPECT_TRUE(assigned.writable(a.fd));
}

}  // namespace
