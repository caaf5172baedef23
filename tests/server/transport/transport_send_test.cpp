// Transport send: the three kind-58 layouts, the Via protocol, call-port
// binding and the trusted-peer flag.
#include <gtest/gtest.h>

#include "server/transport/send_path.h"
#include "server/transport/transport_send.h"
#include "tests/server/transport/transport_fixture.h"

namespace {

using namespace transport_test;

class TransportSendTest : public transport_fixture {
 protected:
  // A record resolved to that transport and address, as resolution leaves it.
  pending_packet_ref resolved(sip_message m, uint32_t transport, const char* address, int port,
                              const char* destination = "") {
    pending_packet_ref ref(new pending_packet);
    pending_packet& p = *ref.get();
    if (m.via.empty()) m.via.push_back(str("SIP/2.0/XXX {x-pre-adr}:{x-pre-port};branch=z9hG4bK-1"));
    p.message = m;
    p.transport.value = transport;
    p.address = ip_endpoint(parse_ip_adr(str(address)), port);
    p.destination = str(destination);
    return ref;
  }
};

TEST_F(TransportSendTest, LayoutPerTransportAndChannel) {
  trunk_table_find_or_add(str("t7")).sip_port = 7;
  trunk_table_find_or_add(str("t0")).sip_port = 0;
  struct row {
    uint32_t transport;
    const char* destination;
    const char* trunk;
    std::vector<int32_t> tags;
    const char* protocol;
    const char* channel;
  } rows[] = {
      {1, "", "", {tag_address, tag_port, tag_transport, tag_packet, tag_cseq_method}, "SIP/2.0/UDP ", ""},
      {1, "", "t0", {tag_address, tag_port, tag_transport, tag_packet, tag_cseq_method, tag_trunk},
       "SIP/2.0/UDP ", ""},
      {1, "", "t7", {tag_connection_name, tag_address, tag_port, tag_packet, tag_cseq_method}, "SIP/2.0/UDP ",
       "trunk:7"},
      {1, "udp:2", "", {tag_connection_name, tag_address, tag_port, tag_packet, tag_cseq_method}, "SIP/2.0/UDP ",
       "udp:2"},
      {3, "", "", {tag_address, tag_port, tag_transport, tag_packet, tag_cseq_method, tag_server_name},
       "SIP/2.0/TLS ", ""},
      {2, "tcp:5", "", {tag_connection_name, tag_packet, tag_cseq_method}, "SIP/2.0/TCP ", "tcp:5"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.transport) + " " + r.destination + " " + r.trunk);
    up_messages.clear();
    sip_message m = request("OPTIONS");
    m.trunk_key = str(r.trunk);
    pending_packet_ref ref = resolved(m, r.transport, "192.0.2.5", 5062, r.destination);
    ref.get()->target_host = str("sip.example.com");
    send_a_packet(ref);
    ASSERT_EQ(up_messages.size(), 1u);
    const up_message& up = up_messages[0];
    EXPECT_EQ(up.kind, kind_sip_transmit);
    EXPECT_EQ(up.tags(), r.tags);
    EXPECT_EQ(header(up, "Via").substr(0, 12), r.protocol);
    EXPECT_EQ(up.get(tag_cseq_method), "OPTIONS");
    if (up.has(tag_address)) {
      EXPECT_EQ(up.get(tag_address), s(parse_ip_adr(str("192.0.2.5"))));
      EXPECT_EQ(up.get(tag_port), "5062");
    }
    if (*r.channel) {
      EXPECT_EQ(up.get(tag_connection_name), r.channel);
    }
    if (up.has(tag_server_name)) {
      EXPECT_EQ(up.get(tag_server_name), "sip.example.com");
    }
    bool udp = r.transport == 1;
    EXPECT_EQ(ref.get()->packet_text.empty(), !udp);  // only UDP keeps the text
    if (udp) {
      EXPECT_EQ(s(ref.get()->destination), r.channel);  // later retransmissions reuse it
    }
  }
}

TEST_F(TransportSendTest, UnsupportedOrPortlessDestinationIsNotSent) {
  send_a_packet(resolved(request("OPTIONS"), 0, "192.0.2.5", 5060));
  send_a_packet(resolved(request("OPTIONS"), 9, "192.0.2.5", 5060));
  send_a_packet(resolved(request("OPTIONS"), 3, "192.0.2.5", 0));
  EXPECT_TRUE(up_messages.empty());
}

TEST_F(TransportSendTest, ResponseViaProtocolFollowsTheResolvedTransport) {
  sip_message req = request("INVITE");
  req.via.push_back(str("SIP/2.0/UDP\t 192.0.2.7;branch=z9hG4bK-9"));
  send_a_packet(resolved(sip_message(200, str("OK"), req), 3, "192.0.2.7", 5061));
  ASSERT_EQ(up_messages.size(), 1u);
  EXPECT_EQ(header(up_messages[0], "Via"), "SIP/2.0/TLS 192.0.2.7;branch=z9hG4bK-9");
}

TEST_F(TransportSendTest, CallPortBinding) {
  call_port* leg = call_port_at(8);
  leg->port_index = 8;
  leg->call_id = str("call-1@example");
  leg->domain_id = 3;
  leg->rtp_port = 30000;
  // A leg's own request: its domain, RTP port.
  sip_message invite = request("INVITE");
  invite.port = 8;
  send_a_packet(resolved(invite, 1, "192.0.2.5", 5060));
  ASSERT_EQ(up_messages.size(), 1u);
  EXPECT_EQ(up_messages[0].get(tag_port_index), "8");
  EXPECT_EQ(up_messages[0].get(tag_domain_id), "3");
  EXPECT_EQ(up_messages[0].get(tag_media_port), "30000");
  // The port now serves another call: an INVITE is not sent, a BYE is, with
  // its own index and domain but without the RTP port.
  leg->call_id = str("other");
  up_messages.clear();
  send_a_packet(resolved(invite, 1, "192.0.2.5", 5060));
  EXPECT_TRUE(up_messages.empty());
  sip_message bye = request("BYE");
  bye.port = 8;
  bye.domain = 5;
  send_a_packet(resolved(bye, 1, "192.0.2.5", 5060));
  ASSERT_EQ(up_messages.size(), 1u);
  EXPECT_EQ(up_messages[0].get(tag_port_index), "8");
  EXPECT_EQ(up_messages[0].get(tag_domain_id), "5");
  EXPECT_FALSE(up_messages[0].has(tag_media_port));
}

// The control side admits the destination for the call only when it is a
// trunk or the flow of a registration that authenticated.
TEST_F(TransportSendTest, TrustedPeerOnlyForTrunkOrAuthenticatedRegistrationFlow) {
  trunk_table_find_or_add(str("t7")).sip_port = 7;
  call_port* leg = call_port_at(9);
  leg->port_index = 9;
  leg->call_id = str("call-1@example");
  struct row {
    const char* what;
    bool request;
    int status;
    int32_t port;
    const char* trunk;
    bool registered;
    bool flag;
  } rows[] = {
      {"leg request to unknown peer", true, 0, 9, "", false, false},
      {"leg request to trunk", true, 0, 9, "t7", false, true},
      {"leg request to unknown trunk key", true, 0, 9, "t9", false, false},
      {"leg request to registered flow", true, 0, 9, "", true, true},
      {"leg 200 to registered flow", false, 200, 9, "", true, true},
      {"leg 100 to trunk", false, 100, 9, "t7", false, false},
      {"leg 300 to trunk", false, 300, 9, "t7", false, false},
      {"no leg, trunk", true, 0, -1, "t7", false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    up_messages.clear();
    reg_ins.clear();
    ipadr2regs.clear();
    if (r.registered) {
      reg_ins[str("flow@h")].answered = true;
      ipadr2regs.emplace(str("udp:192.0.2.5:5060"), str("flow@h"));
    }
    sip_message m = request("INVITE");
    if (!r.request) {
      m.via.push_back(str("SIP/2.0/UDP 192.0.2.5"));
      m = sip_message(r.status, str("X"), m);
    }
    m.port = r.port;
    m.trunk_key = str(r.trunk);
    send_a_packet(resolved(m, 1, "192.0.2.5", 5060));
    ASSERT_EQ(up_messages.size(), 1u);
    EXPECT_EQ(up_messages[0].has(tag_trusted_peer), r.flag);
    if (r.flag) {
      EXPECT_EQ(up_messages[0].get(tag_trusted_peer), "true");
    }
  }
}

TEST_F(TransportSendTest, ViaProtocolTable) {
  struct row {
    const char* via;
    const char* protocol;
    const char* out;
  } rows[] = {
      {"SIP/2.0/XXX {x-pre-adr}:{x-pre-port};branch=z9hG4bK-a", "SIP/2.0/TLS",
       "SIP/2.0/TLS {x-pre-adr}:{x-pre-port};branch=z9hG4bK-a"},
      {"SIP/2.0/UDP \r\n\t host", "SIP/2.0/TCP", "SIP/2.0/TCP host"},
      {"SIP/2.0/UDP", "SIP/2.0/UDP", "SIP/2.0/UDP "},
      {"", "SIP/2.0/UDP", "SIP/2.0/UDP "},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.via);
    EXPECT_EQ(s(via_with_protocol(str(r.via), str(r.protocol))), r.out);
  }
}

}  // namespace
