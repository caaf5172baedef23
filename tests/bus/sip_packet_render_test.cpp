// Rendering of packet templates into SIP text, and the kind-38 sender's
// field encoding.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "bus/sip_packet_fields.h"
#include "bus/sip_packet_render.h"
#include "bus/soap_message.h"

namespace {

std::string s(const str& v) { return std::string(v.data(), static_cast<size_t>(v.length())); }

str fields_of(std::initializer_list<std::pair<int32_t, const char*>> list) {
  str out;
  for (const auto& f : list) out += soap_tlv(f.first, str(f.second));
  return out;
}

TEST(SipPacketRenderTest, Table) {
  sip_render_values v4;
  v4.address = str("192.0.2.2");
  v4.transport = str("udp");
  v4.port = str("5060");
  v4.sdp_address = str("192.0.2.2");
  v4.ip_version = str("IP4");
  sip_render_values v6 = v4;
  v6.address = str("[2001:db8::2]");
  v6.sdp_address = str("2001:db8::2");
  v6.ip_version = str("IP6");
  v6.transport = str("tls");
  v6.alias = str(";alias");
  const str sdp_template("c=IN {x-pre-ipv} {x-pre-adrs}\r\nm=audio {x-pre-lport} RTP/AVP 0\r\na=rtcp:{x-pre-cport}\r\n");
  struct row {
    const char* what;
    str fields;
    const sip_render_values* values;
    int32_t media_port;
    std::string text;
  } rows[] = {
      {"request with placeholders",
       fields_of({{tag_start_line, "OPTIONS sip:x SIP/2.0\r\n"},
                  {tag_filled_header, "Via: SIP/2.0/UDP {x-pre-adr}:{x-pre-port}{x-pre-alias};branch=z9hG4bK-1\r\n"},
                  {tag_plain_header, "Call-ID: {x-pre-adr}\r\n"},
                  {tag_filled_header, "Contact: <sip:100@{x-pre-adr}:{x-pre-port};transport={x-pre-trans}>\r\n"},
                  {tag_length_name, "Content-Length"},
                  {tag_body, ""},
                  {tag_cseq_method, "OPTIONS"}}),
       &v4, 0,
       "OPTIONS sip:x SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.2:5060;branch=z9hG4bK-1\r\nCall-ID: {x-pre-adr}\r\n"
       "Contact: <sip:100@192.0.2.2:5060;transport=udp>\r\nContent-Length: 0\r\n\r\n"},
      {"IPv6, compact length, body filled with media port",
       fields_of({{tag_start_line, "SIP/2.0 200 OK\r\nVia: SIP/2.0/TLS {x-pre-adr}{x-pre-alias}\r\n"},
                  {tag_length_name, "l"},
                  {tag_body, s(sdp_template).c_str()}}),
       &v6, 40000,
       "SIP/2.0 200 OK\r\nVia: SIP/2.0/TLS [2001:db8::2];alias\r\nl: 61\r\n\r\n"
       "c=IN IP6 2001:db8::2\r\nm=audio 40000 RTP/AVP 0\r\na=rtcp:40001\r\n"},
      {"body without media port keeps its placeholders",
       fields_of({{tag_start_line, "SIP/2.0 200 OK\r\n"}, {tag_body, "{x-pre-adrs}"}}), &v4, 0,
       "SIP/2.0 200 OK\r\nContent-Length: 12\r\n\r\n{x-pre-adrs}"},
      {"unknown fields are skipped",
       fields_of({{tag_start_line, "BYE sip:x SIP/2.0\r\n"}, {99, "junk"}, {tag_cseq_method, "BYE"}}), &v4, 0,
       "BYE sip:x SIP/2.0\r\nContent-Length: 0\r\n\r\n"},
      {"nothing", str(), &v4, 0, "Content-Length: 0\r\n\r\n"},
      {"empty length name", fields_of({{tag_length_name, ""}, {tag_body, "x"}}), &v4, 0,
       "Content-Length: 1\r\n\r\nx"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(s(render_sip_packet(r.fields, *r.values, r.media_port)), r.text);
  }
  EXPECT_EQ(s(sip_packet_cseq_method(rows[0].fields)), "OPTIONS");
  EXPECT_EQ(s(sip_packet_cseq_method(rows[2].fields)), "");
}

TEST(SipPacketRenderTest, GarbageNeverFails) {
  std::mt19937 rng(58);
  sip_render_values v;
  v.address = str("10.0.0.1");
  for (int i = 0; i < 3000; ++i) {
    std::string bytes(rng() % 80, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() % 3 == 0 ? "{x-pre-adr}"[rng() % 11] : rng());
    str out = render_sip_packet(str(bytes.data(), static_cast<int32_t>(bytes.size())), v, static_cast<int32_t>(rng() % 3));
    std::string text = s(out);
    EXPECT_NE(text.find(": "), std::string::npos);
    EXPECT_NE(text.find("\r\n\r\n"), std::string::npos);
  }
}

}  // namespace
