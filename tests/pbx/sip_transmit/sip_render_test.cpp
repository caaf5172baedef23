// Rendering for a path: the placeholder values of a local endpoint and
// transport (address representation, bind addresses for session
// descriptions, ";alias" over TLS), the length header written from the
// filled body, and the packets of the server's own SIP writer, which must
// parse back with the length that python's own count gives.
#include "pbx/sip_transmit/sip_render.h"

#include <gtest/gtest.h>

#include <string>

#include "bus/setting_numbers.h"
#include "bus/sip_packet_fields.h"
#include "bus/soap_message.h"
#include "db/settings/registry.h"
#include "foundation/run_mutexes.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"
#include "tests/support/test_util.h"

namespace {

class SipRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ctrl_run_mutex.lock("SipRender", 1);
    for (int i : {reg_port_bind4, reg_port_bind6, reg_ip_replacement_list}) saved.push_back(ctrl_read_registry(i));
    set(reg_port_bind4, "");
    set(reg_port_bind6, "");
    set(reg_ip_replacement_list, "");
  }
  void TearDown() override {
    int k = 0;
    for (int i : {reg_port_bind4, reg_port_bind6, reg_ip_replacement_list}) set_registry_value(i, saved[k++]);
    ctrl_run_mutex.unlock("SipRender", 2);
  }
  static void set(int index, const char* value) { set_registry_value(index, str(value)); }
  static std::string fill(const char* text, const char* address, int port, const char* media, const char* transport) {
    return to_std(insert_replacement(str(text), ip_endpoint(address_of(address), port), str(media), str(transport)));
  }
  std::vector<str> saved;
};

TEST_F(SipRender, PlaceholdersPerPath) {
  struct row {
    const char* text;
    const char* address;
    int port;
    const char* media;
    const char* transport;
    const char* bind4;
    const char* expected;
  } rows[] = {
      {"c=IN {x-pre-ipv} {x-pre-adrs}", "192.0.2.10", 5060, "40000", "udp", "", "c=IN IP4 192.0.2.10"},
      {"c=IN {x-pre-ipv} {x-pre-adrs}", "2001:db8::5", 5061, "40000", "udp", "", "c=IN IP6 2001:db8::5"},
      {"<sip:1@{x-pre-adr}:{x-pre-port}{x-pre-alias}>", "192.0.2.10", 5061, "", "tls", "", "<sip:1@192.0.2.10:5061;alias>"},
      {"<sip:1@{x-pre-adr}:{x-pre-port}{x-pre-alias}>", "192.0.2.10", 5060, "", "tcp", "", "<sip:1@192.0.2.10:5060>"},
      {"<sip:1@{x-pre-adr}:{x-pre-port}{x-pre-alias}>", "2001:db8::5", 5060, "", "udp", "", "<sip:1@[2001:db8::5]:5060>"},
      {"a=rtcp:{x-pre-cport} m={x-pre-lport}", "192.0.2.10", 5060, "40000", "udp", "", "a=rtcp:40001 m=40000"},
      {"a=rtcp:{x-pre-cport} m={x-pre-lport}.", "192.0.2.10", 5060, "", "udp", "", "a=rtcp: m=."},
      {"{x-pre-adrs} {x-pre-adr}", "192.0.2.10", 5060, "", "udp", "198.51.100.2", "198.51.100.2 192.0.2.10"},
      {"{x-pre-adrs} {x-pre-adr}", "192.0.2.10", 5060, "", "udp", "0.0.0.0", "192.0.2.10 192.0.2.10"},
      {"{x-pre-adrs}", "192.0.2.10", 5060, "", "udp", "host.example", "192.0.2.10"},
      {"{x-pre-adrs}", "2001:db8::5", 5060, "", "udp", "198.51.100.2", "2001:db8::5"},
      {"{x-pre-trans}{x-pre-nothing}{x-pre-{x-pre-port}", "192.0.2.10", 9, "", "tcp", "", "tcp{x-pre-nothing}{x-pre-9"},
      {"{x-pre-", "192.0.2.10", 9, "", "tcp", "", "{x-pre-"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    set(reg_port_bind4, r.bind4);
    EXPECT_EQ(fill(r.text, r.address, r.port, r.media, r.transport), r.expected);
  }
}

TEST_F(SipRender, AddressRepresentationFollowsItsSetting) {
  log_capture log;
  log_levels levels({log_cat_sip}, 9);
  set(reg_ip_replacement_list, " 192.0.2.10/203.0.113.7 bad 10.0.0.1/ host/x 192.0.2.11/pbx.example/z ");
  EXPECT_EQ(fill("{x-pre-adr} {x-pre-adrs}", "192.0.2.10", 5060, "", "udp"), "203.0.113.7 203.0.113.7");
  EXPECT_EQ(fill("{x-pre-adr}", "192.0.2.11", 5060, "", "udp"), "pbx.example");
  EXPECT_EQ(fill("{x-pre-adr}", "192.0.2.12", 5060, "", "udp"), "192.0.2.12");
  size_t lines = 0;
  for (const std::string& t : log.texts()) lines += t.rfind("SIP IP address representation: ", 0) == 0;
  EXPECT_EQ(lines, 2u);
  set(reg_ip_replacement_list, "");
  EXPECT_EQ(fill("{x-pre-adr}", "192.0.2.10", 5060, "", "udp"), "192.0.2.10") << "both halves follow a change";
}

TEST_F(SipRender, PacketWithCompactLengthAndFilledBody) {
  const std::string body = "c=IN {x-pre-ipv} {x-pre-adrs}\r\nm=audio {x-pre-lport} RTP/AVP 0\r\n" + std::string(80, 'x');
  str fields = soap_tlv(tag_start_line, str("SIP/2.0 200 OK\r\n")) +
               soap_tlv(tag_filled_header, str("Via: SIP/2.0/UDP {x-pre-adr}:{x-pre-port}\r\n")) +
               soap_tlv(tag_plain_header, str("Call-ID: {x-pre-adr}\r\n")) + soap_tlv(tag_length_name, str("l")) +
               soap_tlv(tag_body, from_std(body)) + soap_tlv(tag_cseq_method, str("INVITE"));
  str method;
  std::string text = to_std(render_sip_packet(fields, ip_endpoint(address_of("192.0.2.10"), 5060), str("40000"),
                                              str("udp"), method));
  const std::string filled = "c=IN IP4 192.0.2.10\r\nm=audio 40000 RTP/AVP 0\r\n" + std::string(80, 'x');
  EXPECT_EQ(text, "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 192.0.2.10:5060\r\nCall-ID: {x-pre-adr}\r\nl: " +
                      std::to_string(filled.size()) + "\r\n\r\n" + filled);
  EXPECT_EQ(to_std(method), "INVITE");
  // Without a media port the body is sent as the server wrote it.
  text = to_std(render_sip_packet(fields, ip_endpoint(address_of("192.0.2.10"), 5060), str(), str("udp"), method));
  EXPECT_EQ(text.substr(text.size() - body.size()), body);
  EXPECT_NE(text.find("l: " + std::to_string(body.size()) + "\r\n\r\n"), std::string::npos);
}

TEST_F(SipRender, StartLineStartsTheTextAnewAndTheBlankLineIsAlwaysWritten) {
  str fields = soap_tlv(tag_filled_header, str("X: 1\r\n")) + soap_tlv(tag_start_line, str("BYE sip:a SIP/2.0\r\n")) +
               soap_tlv(tag_plain_header, str("Y: 2\r\n"));
  str method;
  EXPECT_EQ(to_std(render_sip_packet(fields, ip_endpoint(address_of("192.0.2.1"), 1), str(), str("udp"), method)),
            "BYE sip:a SIP/2.0\r\nY: 2\r\nContent-Length: 0\r\n\r\n");
  EXPECT_TRUE(method.empty());
}

}  // namespace
