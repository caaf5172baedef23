// The SIP packet messages of the server side: kind 38 from the control
// side's sender to reception, and the field order of the up kinds 58, 67,
// 34 and 35. One table per kind.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "bus/post_sip.h"
#include "bus/sip_packet_fields.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "server/core/kadmel_dispatch.h"
#include "server/core/sip_packet_messages.h"
#include "server/sip/sip_reception.h"
#include "pbx/sip_transmit/sip_intake.h"
#include "tests/server/transport/transport_fixture.h"
#include "tests/support/test_util.h"

namespace {

using transport_test::decode_message;
using transport_test::s;
using transport_test::up_message;

struct received {
  std::string connection, packet, transport, trunk;
  ip_endpoint source, local;
};
// What reached reception; every read first drains the down queue.
class reception_capture {
 public:
  void push_back(const received& r) { items_.push_back(r); }
  std::vector<received>& all() {
    transport_test::drain_down();
    return items_;
  }
  size_t size() { return all().size(); }
  bool empty() { return all().empty(); }
  void clear() { all().clear(); }
  received& operator[](size_t i) { return all()[i]; }

 private:
  std::vector<received> items_;
};

reception_capture receptions;
transport_test::up_capture ups;

class SipPacketMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_run_mutex.lock("SipPacketMessagesTest", 1);
    receptions.clear();
    ups.clear();
    sip_receive_observer = [](const str& c, const str& p, const ip_endpoint& src, const ip_endpoint& loc,
                              const str& tr, const str& tk) {
      receptions.push_back({s(c), s(p), s(tr), s(tk), src, loc});
    };
    up_dispatcher = [](const str& m) { ups.push_back(decode_message(m)); };
    // The control side's post reaches the server's handler as the server's
    // dispatcher would hand it on.
    down_dispatcher = [](const str& m) {
      str rest = m, payload;
      int32_t kind = 0;
      if (soap_next_tlv(rest, kind, payload) && kind == kind_sip_packet) soap_sip_packet(payload);
      return false;
    };
  }
  void TearDown() override {
    transport_test::drain_up();
    transport_test::drain_down();
    sip_receive_observer = nullptr;
    up_dispatcher = nullptr;
    down_dispatcher = nullptr;
    srv_run_mutex.unlock("SipPacketMessagesTest", 2);
  }
};

TEST_F(SipPacketMessagesTest, Kind38RoundTrip) {
  struct row {
    const char* connection;
    std::string packet;
    const char* source;
    int source_port;
    const char* local;
    int local_port;
    const char* transport;
    const char* trunk;
  } rows[] = {
      {"udp:3", "OPTIONS sip:x SIP/2.0\r\n\r\n", "192.0.2.1", 5060, "192.0.2.2", 5061, "udp", ""},
      {"tls:12", "REGISTER sip:y SIP/2.0\r\n\r\n", "2001:db8::7", 5060, "2001:db8::1", 5061, "tls", "4"},
      {"tcp:9", "", "192.0.2.9", 40000, "192.0.2.2", 5060, "tcp", ""},  // closed connection
      {"ws:1", std::string("\0\x01\xff", 3), "10.0.0.1", 1, "10.0.0.2", 65535, "ws", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.connection);
    receptions.clear();
    ip_endpoint source(address_of(r.source), r.source_port), local(address_of(r.local), r.local_port);
    str built = build_sip_input(str(r.connection), from_std(r.packet), source, local, str(r.transport),
                                str(r.trunk));
    up_message fields = decode_message(built);
    EXPECT_EQ(fields.kind, kind_sip_packet);
    std::vector<int32_t> order{tag_connection_name, tag_packet, tag_source_endpoint, tag_local_endpoint,
                               tag_transport};
    if (*r.trunk) order.push_back(tag_trunk);
    EXPECT_EQ(fields.tags(), order);
    post_sip_input(str(r.connection), from_std(r.packet), source, local, str(r.transport), str(r.trunk));
    ASSERT_EQ(receptions.size(), 1u);
    const received& got = receptions[0];
    EXPECT_EQ(got.connection, r.connection);
    EXPECT_EQ(got.packet, r.packet);
    EXPECT_EQ(got.transport, r.transport);
    EXPECT_EQ(got.trunk, r.trunk);
    EXPECT_EQ(s(got.source.address), s(source.address));
    EXPECT_EQ(got.source.port, r.source_port);
    EXPECT_EQ(s(got.local.address), s(local.address));
    EXPECT_EQ(got.local.port, r.local_port);
  }
}

TEST_F(SipPacketMessagesTest, Kind38ReachesReceptionThroughTheServersDispatcher) {
  install_down_handlers();
  ip_endpoint source(address_of("192.0.2.1"), 5060), local(address_of("192.0.2.2"), 5060);
  kadmel_dispatch(build_sip_input(str("udp:1"), str("OPTIONS sip:x SIP/2.0\r\n\r\n"), source, local,
                                  str("udp"), str()));
  ASSERT_EQ(receptions.size(), 1u);
  EXPECT_EQ(receptions[0].connection, "udp:1");
}

TEST_F(SipPacketMessagesTest, UdpIntakePostsDatagramsLongerThanFourBytes) {
  ip_endpoint from(address_of("192.0.2.3"), 5070), local(address_of("192.0.2.2"), 5060);
  sip_udp_receive(2, str("\r\n\r\n"), from, local);
  sip_udp_receive(2, str(""), from, local);
  EXPECT_TRUE(receptions.empty());
  sip_udp_receive(2, str("OPTIONS sip:x SIP/2.0\r\n\r\n"), from, local);
  ASSERT_EQ(receptions.size(), 1u);
  EXPECT_EQ(receptions[0].connection, "udp:2");
  EXPECT_EQ(receptions[0].transport, "udp");
  EXPECT_EQ(receptions[0].source.port, 5070);
  EXPECT_EQ(receptions[0].local.port, 5060);
}

TEST_F(SipPacketMessagesTest, Kind38WithMissingOrBadFields) {
  struct row {
    const char* what;
    str payload;
    int source_port;
    size_t source_bytes;
  } rows[] = {
      {"empty", str(), 0, 0},
      {"only a packet", soap_tlv(tag_packet, str("x")), 0, 0},
      {"address of 5 bytes", soap_tlv(tag_source_endpoint, soap_tlv(tag_address, str("12345")) +
                                                              soap_tlv_int(tag_port, 5060)), 5060, 0},
      {"port out of range", soap_tlv(tag_source_endpoint, soap_tlv(tag_address, str("\x01\x02\x03\x04", 4)) +
                                                             soap_tlv(tag_port, str("70000"))), 0, 4},
      {"port not a number", soap_tlv(tag_source_endpoint, soap_tlv(tag_port, str("50x"))), 0, 0},
      {"truncated field", str("\x42\x00\x00\x09" "abc", 7), 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    receptions.clear();
    soap_sip_packet(r.payload);
    ASSERT_EQ(receptions.size(), 1u);
    EXPECT_EQ(receptions[0].source.port, r.source_port);
    EXPECT_EQ(static_cast<size_t>(receptions[0].source.address.length()), r.source_bytes);
  }
}

TEST_F(SipPacketMessagesTest, Kind38FromGarbageNeverFails) {
  std::mt19937 rng(38);
  for (int i = 0; i < 2000; ++i) {
    std::string bytes(rng() % 64, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() % 4 == 0 ? (rng() % 2 ? 134 : 45) : rng());
    receptions.clear();
    soap_sip_packet(from_std(bytes));
    EXPECT_EQ(receptions.size(), 1u);
  }
}

TEST_F(SipPacketMessagesTest, Kind58Layouts) {
  ip_endpoint to(address_of("2001:db8::5"), 5061);
  str fields = soap_tlv(tag_start_line, str("OPTIONS sip:x SIP/2.0\r\n"));
  struct row {
    const char* what;
    std::function<void()> send;
    std::vector<int32_t> tags;
  } rows[] = {
      {"connection, everything",
       [&] {
         out_sip_send_connection(4, 17, str("fcm:tok"), fields, str("INVITE"), 30000, true, str("cid"),
                                 str("200"), str("Ann"));
       },
       {tag_port_index, tag_domain_id, tag_media_port, tag_connection_name, tag_packet, tag_cseq_method,
        tag_trusted_peer, tag_caller_name, tag_caller_number, tag_call_id}},
      {"connection, nothing optional",
       [&] { out_sip_send_connection(0, 1024, str("tcp:3"), fields, str("BYE"), 0, false, str(), str(), str()); },
       {tag_connection_name, tag_packet, tag_cseq_method}},
      {"address, everything",
       [&] {
         out_sip_send_address(-2, 0, to, str("tls"), fields, str("INVITE"), 1, true, str("sip.example.com"),
                              str("9"));
       },
       {tag_port_index, tag_domain_id, tag_media_port, tag_address, tag_port, tag_transport, tag_packet,
        tag_cseq_method, tag_server_name, tag_trusted_peer, tag_trunk}},
      {"address, nothing optional",
       [&] { out_sip_send_address(0, -1, to, str("udp"), fields, str("OPTIONS"), -5, false, str(), str()); },
       {tag_address, tag_port, tag_transport, tag_packet, tag_cseq_method}},
      {"socket, everything",
       [&] { out_sip_send(1, 1023, str("udp:2"), to, fields, str("ACK"), 9, true); },
       {tag_port_index, tag_domain_id, tag_media_port, tag_connection_name, tag_address, tag_port, tag_packet,
        tag_cseq_method, tag_trusted_peer}},
      {"socket, nothing optional",
       [&] { out_sip_send(0, 5000, str("trunk:5060"), to, fields, str("ACK"), 0, false); },
       {tag_connection_name, tag_address, tag_port, tag_packet, tag_cseq_method}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ups.clear();
    uint64_t before = sip_packets_sent;
    r.send();
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].kind, kind_sip_transmit);
    EXPECT_EQ(ups[0].tags(), r.tags);
    EXPECT_EQ(sip_packets_sent, before + 1);
    EXPECT_EQ(ups[0].get(tag_packet), s(fields));
    if (ups[0].has(tag_address)) {
      EXPECT_EQ(ups[0].get(tag_address), s(to.address));
      EXPECT_EQ(ups[0].get(tag_port), "5061");
    }
    if (ups[0].has(tag_trusted_peer)) {
      EXPECT_EQ(ups[0].get(tag_trusted_peer), "true");
    }
  }
  ups.clear();
  out_sip_send_connection(4, 17, str("fcm:tok"), fields, str("INVITE"), 30000, true, str("cid"), str("200"),
                          str("Ann"));
  EXPECT_EQ(ups[0].get(tag_port_index), "17");
  EXPECT_EQ(ups[0].get(tag_domain_id), "4");
  EXPECT_EQ(ups[0].get(tag_media_port), "30000");
  EXPECT_EQ(ups[0].get(tag_caller_name), "Ann");
  EXPECT_EQ(ups[0].get(tag_caller_number), "200");
  EXPECT_EQ(ups[0].get(tag_call_id), "cid");
}

TEST_F(SipPacketMessagesTest, Kinds67_34_35) {
  out_extend_connection(str("tls:4"), 7200);
  out_im_response(str("im-call"));
  out_incoming_im(str("<sip:a@x>"), str("<sip:b@x>"), str("text/plain"), str(), str("Hi"), str("reg-1"));
  ASSERT_EQ(ups.size(), 3u);
  EXPECT_EQ(ups[0].kind, kind_extend_connection);
  EXPECT_EQ(ups[0].fields, (std::vector<std::pair<int32_t, std::string>>{{tag_connection_name, "tls:4"},
                                                                          {tag_max_duration, "7200"}}));
  EXPECT_EQ(ups[1].kind, kind_im_response);
  EXPECT_EQ(ups[1].fields, (std::vector<std::pair<int32_t, std::string>>{{tag_call_id, "im-call"}}));
  EXPECT_EQ(ups[2].kind, kind_incoming_im);
  // Every field is present, the empty body too.
  EXPECT_EQ(ups[2].fields, (std::vector<std::pair<int32_t, std::string>>{{tag_from, "<sip:a@x>"},
                                                                          {tag_to, "<sip:b@x>"},
                                                                          {tag_content_type, "text/plain"},
                                                                          {tag_body, ""},
                                                                          {tag_subject, "Hi"},
                                                                          {tag_port_index, "reg-1"}}));
}

}  // namespace
