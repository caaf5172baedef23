// The multicast sending sockets rebuilt from the settings: one socket per
// listed address in its family, the any addresses of the families in use
// when none is listed, the time-to-live from mcast_ttl, and what a bad
// address or a socket that cannot be opened leaves behind.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "foundation/ip_address.h"
#include "foundation/net_info.h"
#include "foundation/run_mutexes.h"
#include "server/media/rtp_destination.h"
#include "tests/support/server_settings.h"
#include "tests/support/test_util.h"

namespace {

int ttl_of(const udp_socket& s) {
  int value = -1;
  socklen_t length = sizeof value;
  if (s.is_ipv6) {
    getsockopt(s.fd(), IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &value, &length);
  } else {
    unsigned char byte = 0;
    length = sizeof byte;
    getsockopt(s.fd(), IPPROTO_IP, IP_MULTICAST_TTL, &byte, &length);
    value = byte;
  }
  return value;
}

std::vector<std::string> addresses_of(const std::list<udp_socket>& sockets) {
  std::vector<std::string> out;
  for (const udp_socket& s : sockets) {
    EXPECT_TRUE(s.is_open());
    EXPECT_GT(s.local_port(), 0);
    out.push_back(to_std(ip_adr_to_string(s.local_endpoint().address)));
  }
  return out;
}

class multicast_ports : public ::testing::Test {
 protected:
  void TearDown() override {
    set_server_setting(reg_mcast_addresses, str());
    set_server_setting(reg_mcast_ttl, str());
    ipv4_enabled = saved4;
    ipv6_enabled = saved6;
    srv_run_mutex.lock("multicast_ports", 1);
    multicast_sockets4.clear();
    multicast_sockets6.clear();
    srv_run_mutex.unlock("multicast_ports", 2);
  }
  static void rebuild(const char* addresses, const char* ttl) {
    set_server_setting(reg_mcast_addresses, str(addresses));
    set_server_setting(reg_mcast_ttl, str(ttl));
    srv_run_mutex.lock("multicast_ports", 3);
    setup_multicast_ports();
    srv_run_mutex.unlock("multicast_ports", 4);
  }
  const bool saved4 = ipv4_enabled;
  const bool saved6 = ipv6_enabled;
};

TEST_F(multicast_ports, ListedAddressesEachGetASocketOfTheirFamily) {
  const bool v6 = ipv6_loopback_usable();
  rebuild(v6 ? "127.0.0.1  [::1] 127.0.0.1" : "127.0.0.1 127.0.0.1", "3");
  EXPECT_EQ(addresses_of(multicast_sockets4), (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));
  for (const udp_socket& s : multicast_sockets4) EXPECT_EQ(ttl_of(s), 3);
  if (v6) {
    EXPECT_EQ(addresses_of(multicast_sockets6), std::vector<std::string>{"::1"});
    EXPECT_EQ(ttl_of(multicast_sockets6.front()), 3);
  }
  // A rebuild replaces the sockets: nothing is kept from the last one.
  rebuild("127.0.0.1", "");
  EXPECT_EQ(addresses_of(multicast_sockets4), std::vector<std::string>{"127.0.0.1"});
  EXPECT_TRUE(multicast_sockets6.empty());
  EXPECT_EQ(ttl_of(multicast_sockets4.front()), 1);  // the system's default
}

TEST_F(multicast_ports, NoAddressesOpenTheAnyAddressOfEachFamilyInUse) {
  ipv4_enabled = true;
  ipv6_enabled = false;
  rebuild("", "");
  EXPECT_EQ(addresses_of(multicast_sockets4), std::vector<std::string>{"0.0.0.0"});
  EXPECT_TRUE(multicast_sockets6.empty());
  ipv4_enabled = false;
  rebuild("", "2");
  EXPECT_TRUE(multicast_sockets4.empty());
  EXPECT_TRUE(multicast_sockets6.empty());
  if (!ipv6_loopback_usable()) return;
  ipv6_enabled = true;
  rebuild("", "2");
  EXPECT_EQ(addresses_of(multicast_sockets6), std::vector<std::string>{"::"});
  EXPECT_EQ(ttl_of(multicast_sockets6.front()), 2);
}

TEST_F(multicast_ports, BadWordsAndTimeToLiveValues) {
  struct row {
    const char* addresses;
    const char* ttl;
    std::vector<std::string> v4;  // bound addresses of the IPv4 sockets
    int expected_ttl;             // of the first IPv4 socket
  } const rows[] = {
      // Text that is no IPv4 literal reads as the any address, as everywhere.
      {"not-an-address", "", {"0.0.0.0"}, 1},
      // An address this host does not have: the socket is logged and left out.
      {"192.0.2.55 127.0.0.1", "0", {"127.0.0.1"}, 1},
      {"127.0.0.1", "-4", {"127.0.0.1"}, 1},
      {"127.0.0.1", "x", {"127.0.0.1"}, 1},
      {"127.0.0.1", "255", {"127.0.0.1"}, 255},
      {"127.0.0.1", "300", {"127.0.0.1"}, 300 & 0xFF},  // one byte
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.addresses) + " ttl=" + r.ttl);
    rebuild(r.addresses, r.ttl);
    EXPECT_EQ(addresses_of(multicast_sockets4), r.v4);
    if (!multicast_sockets4.empty()) EXPECT_EQ(ttl_of(multicast_sockets4.front()), r.expected_ttl);
  }
}

}  // namespace
