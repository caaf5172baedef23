// Transport words and the host and port parts of address texts.
#include <gtest/gtest.h>

#include <random>

#include "foundation/pending_packet_ref.h"
#include "foundation/transport_type.h"
#include "tests/support/test_util.h"

namespace {

TEST(TransportType, WordsBothWays) {
  struct row {
    const char* word;
    uint32_t value;
    const char* name;
  } rows[] = {{"udp", 1, "udp"}, {"UDP", 1, "udp"}, {"uDp", 1, "udp"}, {"tcp", 2, "tcp"}, {"TLS", 3, "tls"},
              {"udp ", 0, ""},   {" udp", 0, ""},   {"ws", 0, ""},      {"sctp", 0, ""},  {"", 0, ""},
              {"udpx", 0, ""},   {"ud", 0, ""}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.word);
    transport_type t{9};
    transport_type::parse(t, str(r.word));
    EXPECT_EQ(t.value, r.value);
    EXPECT_EQ(to_std(transport_type::name(t)), r.name);
    EXPECT_EQ(transport_type::is_set(t), r.value != 0);
  }
  EXPECT_EQ(to_std(transport_type::name(transport_type{4})), "");
}

TEST(AddressText, HostAndPort) {
  struct row {
    const char* text;
    const char* host;
    const char* port;
  } rows[] = {
      {"[2001:db8::1]:5061", "2001:db8::1", "5061"},
      {"[2001:db8::1]", "2001:db8::1", ""},
      {"proxy:5060", "proxy", "5060"},
      {"10.0.0.1", "10.0.0.1", ""},
      {"::1", "", ":1"},
      {"fe80::1", "fe80", ":1"},
      {" host : 5060 ", "host", "5060"},
      {" host ", " host ", ""},
      {"", "", ""},
      {"host:", "host", ""},
      {"[a:b]", "a:b", ""},
      {"[a:b]:c:d", "a:b", "c:d"},
      {"a]b:5", "a", "5"},
      {"\thost\r\n:\r\n7", "host", "7"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(to_std(address_host(str(r.text))), r.host);
    EXPECT_EQ(to_std(address_port(str(r.text))), r.port);
  }
}

TEST(AddressText, GarbageGivesPartsOfTheText) {
  std::mt19937 rng(101);
  const char alphabet[] = "[]: \t0a.";
  for (int i = 0; i < 5000; ++i) {
    std::string text(rng() % 12, ' ');
    for (char& c : text) c = alphabet[rng() % 8];
    str host = address_host(from_std(text)), port = address_port(from_std(text));
    EXPECT_LE(host.length(), static_cast<int32_t>(text.size()));
    EXPECT_LE(port.length(), static_cast<int32_t>(text.size()));
  }
}

// A record counted by handles: the last handle to go deletes it.
struct counted : pending_packet_count {
  static inline int alive = 0;
  counted() { ++alive; }
  ~counted() override { --alive; }
};

TEST(PendingPacketRef, LastHandleFreesTheRecord) {
  {
    counted* record = new counted;
    pending_packet_ref a(record);
    EXPECT_EQ(record->ref_count, 1);
    pending_packet_ref b = a;
    EXPECT_EQ(record->ref_count, 2);
    EXPECT_TRUE(a == b);
    b = b;  // self-assignment keeps it
    EXPECT_EQ(record->ref_count, 2);
    a = pending_packet_ref();
    EXPECT_EQ(record->ref_count, 1);
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get<counted>(), record);
    EXPECT_EQ(counted::alive, 1);
  }
  EXPECT_EQ(counted::alive, 0);
  pending_packet_ref c(new counted);
  c.reset();
  c.reset();
  EXPECT_EQ(counted::alive, 0);
}

}  // namespace
