// The SIP message model, parser and writer: table-driven parses, torture
// messages, write-then-parse round trips and garbage.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/hooks.h"
#include "bus/setting_numbers.h"
#include "tests/support/server_settings.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/sip/sip_message.h"

namespace {

// The writer and the address table read their settings through the hooks.
class installed_hooks : public ::testing::Environment {
 public:
  void SetUp() override { install_hooks(); }
};
const auto* const hooks_environment = ::testing::AddGlobalTestEnvironment(new installed_hooks);

std::string s(const str& v) { return std::string(v.data(), v.length()); }
str t(const std::string& v) { return str(v.data(), static_cast<int32_t>(v.size())); }

struct field {
  int tag;
  std::string payload;
};

std::vector<field> decode(const str& packet) {
  std::vector<field> out;
  std::string d = s(packet);
  size_t i = 0;
  while (i + 4 <= d.size()) {
    int tag = static_cast<unsigned char>(d[i]);
    size_t n = (static_cast<unsigned char>(d[i + 1]) << 16) |
               (static_cast<unsigned char>(d[i + 2]) << 8) | static_cast<unsigned char>(d[i + 3]);
    out.push_back({tag, d.substr(i + 4, n)});
    i += 4 + n;
  }
  EXPECT_EQ(i, d.size());
  return out;
}

// What the transmitter makes of a template, placeholders aside.
std::string assemble(const str& packet) {
  std::string text, length_name, body;
  for (const field& f : decode(packet)) {
    if (f.tag == 54 || f.tag == 59 || f.tag == 61) text += f.payload;
    if (f.tag == 60) length_name = f.payload;
    if (f.tag == 15) body = f.payload;
  }
  if (!length_name.empty())
    text += length_name + ": " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return text;
}

const std::string invite_head =
    "INVITE sip:bob@example.com SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK-1\r\n"
    "From: \"Alice\" <sip:alice@example.com>;tag=a1\r\n"
    "To: <sip:bob@example.com>\r\n"
    "Call-ID: c1@192.0.2.1\r\n"
    "CSeq: 1 INVITE\r\n";

struct parse_case {
  const char* name;
  std::string text;
  bool is_request;
  const char* method;
  int status;
  const char* reason;
  const char* request_uri;
  const char* call_id;
  uint32_t cseq;
  const char* cseq_method;
  size_t vias;
  size_t contacts;
  size_t headers;
  const char* body;
  size_t bodies;
};

TEST(SipParser, Table) {
  const std::vector<parse_case> cases = {
      {"ringing", "SIP/2.0 180 Ringing\r\nCall-ID: x\r\nCSeq: 2 INVITE\r\n\r\n", false, "SIP/2.0",
       180, "Ringing", "", "x", 2, "INVITE", 0, 0, 0, "", 0},
      {"multi-word reason", "SIP/2.0 404  Not   Found here \r\n\r\n", false, "SIP/2.0", 404,
       "Not   Found here", "", "", 0, "", 0, 0, 0, "", 0},
      {"invite", invite_head + "Contact: <sip:alice@192.0.2.1>\r\nContent-Length: 0\r\n\r\n", true,
       "INVITE", 0, "", "sip:bob@example.com", "c1@192.0.2.1", 1, "INVITE", 1, 1, 0, "", 0},
      {"lower-case version is a method", "sip/2.0 200 OK\r\n\r\n", true, "sip/2.0", 0, "", "200",
       "", 0, "", 0, 0, 0, "", 0},
      {"LF only", "OPTIONS sip:a@b SIP/2.0\ni: id\nCSeq: 7 OPTIONS\nv: SIP/2.0/UDP h\n\n", true,
       "OPTIONS", 0, "", "sip:a@b", "id", 7, "OPTIONS", 1, 0, 0, "", 0},
      {"CR only", "OPTIONS sip:a@b SIP/2.0\ri: id\rCSeq: 7 OPTIONS\r\r", true, "OPTIONS", 0, "",
       "sip:a@b", "id", 7, "OPTIONS", 0, 0, 0, "", 0},
      {"LF CR", "OPTIONS sip:a@b SIP/2.0\n\ri: id\n\rCSeq: 7 OPTIONS\n\r\n\r", true, "OPTIONS", 0,
       "", "sip:a@b", "id", 7, "OPTIONS", 0, 0, 0, "", 0},
      {"names in any case", "BYE sip:x SIP/2.0\r\nCALL-ID: one\r\ncall-id: two\r\nV: a\r\n\r\n",
       true, "BYE", 0, "", "sip:x", "two", 0, "", 1, 0, 0, "", 0},
      {"k stays generic", "BYE sip:x SIP/2.0\r\nk: timer\r\n\r\n", true, "BYE", 0, "", "sip:x", "",
       0, "", 0, 0, 1, "", 0},
      {"two vias in one value", "BYE sip:x SIP/2.0\r\nVia: SIP/2.0/UDP a, SIP/2.0/TCP b\r\n\r\n",
       true, "BYE", 0, "", "sip:x", "", 0, "", 2, 0, 0, "", 0},
      {"empty via item ends the list",
       "BYE sip:x SIP/2.0\r\nVia: SIP/2.0/UDP a, , SIP/2.0/TCP b\r\n\r\n", true, "BYE", 0, "",
       "sip:x", "", 0, "", 1, 0, 0, "", 0},
      {"quoted comma in contact", "BYE sip:x SIP/2.0\r\nm: \"Doe, J\" <sip:j@h>\r\n\r\n", true,
       "BYE", 0, "", "sip:x", "", 0, "", 0, 1, 0, "", 0},
      {"two contacts", "BYE sip:x SIP/2.0\r\nContact: <sip:a@h>, <sip:b@h;x=1,2>,,\r\n\r\n", true,
       "BYE", 0, "", "sip:x", "", 0, "", 0, 2, 0, "", 0},
      {"second CSeq wins", "BYE sip:x SIP/2.0\r\nCSeq: 1 BYE\r\nCSeq: 9 ACK\r\n\r\n", true, "BYE", 0,
       "", "sip:x", "", 9, "ACK", 0, 0, 0, "", 0},
      {"length 0 ignores text", invite_head + "Content-Length: 0\r\n\r\nhello", true, "INVITE", 0, "",
       "sip:bob@example.com", "c1@192.0.2.1", 1, "INVITE", 1, 0, 0, "", 0},
      {"no length ignores text", invite_head + "Content-Type: text/plain\r\n\r\nhello", true,
       "INVITE", 0, "", "sip:bob@example.com", "c1@192.0.2.1", 1, "INVITE", 1, 0, 0, "", 0},
      {"length cuts the body", invite_head + "Content-Type: text/plain\r\nl: 5\r\n\r\n0123456789",
       true, "INVITE", 0, "", "sip:bob@example.com", "c1@192.0.2.1", 1, "INVITE", 1, 0, 0, "01234",
       1},
      {"length beyond the text", invite_head + "Content-Type: text/plain\r\nl: 500\r\n\r\nabc", true,
       "INVITE", 0, "", "sip:bob@example.com", "c1@192.0.2.1", 1, "INVITE", 1, 0, 0, "abc", 1},
      {"not SIP", "hello world\r\nthis is: text\r\n: nameless\r\n", true, "hello", 0, "", "world",
       "", 0, "", 0, 0, 2, "", 0},
      {"empty first line", "\r\nINVITE sip:x SIP/2.0\r\n\r\n", true, "", 0, "", "", "", 0, "", 0, 0,
       1, "", 0},
      {"bad numbers read as 0", "BYE sip:x SIP/2.0\r\nCSeq: abc BYE\r\nMax-Forwards: x\r\n\r\n", true,
       "BYE", 0, "", "sip:x", "", 0, "BYE", 0, 0, 0, "", 0},
      {"continuation right after the start line", "BYE sip:x SIP/2.0\r\n Call-ID: f\r\n\tg\r\n\r\n",
       true, "BYE", 0, "", "sip:x", "f g", 0, "", 0, 0, 0, "", 0},
      {"colons before the name", "BYE sip:x SIP/2.0\r\n::Call-ID:: v\r\n\r\n", true, "BYE", 0, "",
       "sip:x", "v", 0, "", 0, 0, 0, "", 0},
  };
  for (const parse_case& c : cases) {
    SCOPED_TRACE(c.name);
    sip_message m(t(c.text));
    EXPECT_EQ(m.is_request, c.is_request);
    EXPECT_EQ(s(m.method), c.method);
    EXPECT_EQ(m.status, c.status);
    EXPECT_EQ(s(m.reason), c.reason);
    EXPECT_EQ(s(m.request_uri.to_string()), c.request_uri);
    EXPECT_EQ(s(m.call_id), c.call_id);
    EXPECT_EQ(m.cseq, c.cseq);
    EXPECT_EQ(s(m.cseq_method), c.cseq_method);
    EXPECT_EQ(m.via.size(), c.vias);
    EXPECT_EQ(m.contact.size(), c.contacts);
    EXPECT_EQ(m.headers.size(), c.headers);
    EXPECT_EQ(s(m.body), c.body);
    EXPECT_EQ(m.bodies.size(), c.bodies);
  }
}

TEST(SipParser, FoldingAndNames) {
  sip_message m(t("MESSAGE sip:x SIP/2.0\r\nSubject: first\r\n\tsecond\r\n  \r\nk: a\r\n"
                  "Supported: b\r\n\r\n"));
  ASSERT_EQ(m.headers.size(), 3u);
  EXPECT_EQ(s(m.headers[0].name), "Subject");
  EXPECT_EQ(s(m.headers[0].value), "first second");
  EXPECT_EQ(s(m.get_header(str("supported"), str("k"))), "a");
  sip_message two(t("MESSAGE sip:x SIP/2.0\r\nContact: \"a,b\" <sip:a@h>, <sip:b@h>\r\n\r\n"));
  ASSERT_EQ(two.contact.size(), 2u);
  EXPECT_EQ(s(two.contact[0].get_display_name()), "a,b");
  EXPECT_EQ(s(two.contact[1].get_uri().to_string()), "sip:b@h");
}

TEST(SipParser, UdpBodyWithoutLength) {
  std::string text = invite_head + "Content-Type: text/plain\r\n\r\nrest of datagram";
  sip_message udp;
  udp.transport.value = 1;
  udp.parse(t(text));
  EXPECT_EQ(s(udp.body), "rest of datagram");
  ASSERT_EQ(udp.bodies.size(), 1u);
  sip_message tcp;
  tcp.transport.value = 2;
  tcp.parse(t(text));
  EXPECT_TRUE(tcp.bodies.empty());
  sip_message udp_zero;
  udp_zero.transport.value = 1;
  udp_zero.parse(t(invite_head + "Content-Length: 0\r\n\r\nextra"));
  EXPECT_TRUE(udp_zero.bodies.empty());
}

TEST(SipParser, Multipart) {
  std::string body =
      "--xyz\r\nContent-Type: application/sdp\r\n\r\nv=0\r\n"
      "--xyz\r\ncontent-type: Application/PIDF+XML\r\nContent-ID: <p@h>\r\n\r\n<presence/>\r\n"
      "--xyz\r\nno header block\r\n"
      "--xyz--\r\nepilogue";
  std::string text = invite_head + "Content-Type: multipart/mixed;boundary=\"xyz\"\r\n" +
                     "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  sip_message m(t(text));
  ASSERT_EQ(m.bodies.size(), 3u);
  EXPECT_EQ(m.bodies[0].sdps.size(), 1u);
  EXPECT_EQ(s(m.bodies[0].content_type), "application/sdp");
  ASSERT_EQ(m.bodies[1].texts.size(), 1u);
  EXPECT_EQ(s(m.bodies[1].texts[0]), "<presence/>\r\n");
  EXPECT_EQ(s(m.bodies[1].content_type), "Application/PIDF+XML");
  EXPECT_EQ(s(m.bodies[2].texts[0]), "no header block\r\n");
  EXPECT_TRUE(m.bodies[2].content_type.empty());

  sip_message sdp_body(t(invite_head + "c: Application/SDP; charset=utf-8\r\nl: 5\r\n\r\nv=0\r\n"));
  ASSERT_EQ(sdp_body.bodies.size(), 1u);
  EXPECT_EQ(sdp_body.bodies[0].sdps.size(), 1u);
}

TEST(SipMessage, ConstructorsAndClear) {
  sip_message fresh;
  EXPECT_EQ(fresh.max_forwards, 70);
  EXPECT_EQ(fresh.port, -1);
  EXPECT_FALSE(fresh.is_request);
  sip_message req(str("INVITE"), name_addr(str("<sip:a@h>;tag=1")), name_addr(str("<sip:b@h>")),
                  str("cid"), str());
  EXPECT_TRUE(req.is_request);
  EXPECT_EQ(s(req.cseq_method), "INVITE");
  req.connection = str("udp:1");
  req.port = 5;
  req.domain = 3;
  req.via.push_back(str("SIP/2.0/UDP h;branch=z9hG4bK-9"));
  req.contact.emplace_back(str("<sip:a@h>"));
  req.request_uri.set(str("sip:b@h"));
  sip_message resp(200, str("OK"), req);
  EXPECT_FALSE(resp.is_request);
  EXPECT_EQ(resp.max_forwards, 0);
  EXPECT_EQ(s(resp.method), "SIP/2.0");
  EXPECT_TRUE(resp.to.tag().empty());
  EXPECT_EQ(resp.via.size(), 1u);
  EXPECT_TRUE(resp.contact.empty());
  EXPECT_EQ(s(resp.connection), "udp:1");
  EXPECT_EQ(resp.port, 5);
  EXPECT_EQ(resp.domain, 3);
  req.clear();
  EXPECT_TRUE(req.is_request);
  EXPECT_EQ(req.port, 5);
  EXPECT_EQ(s(req.connection), "udp:1");
  EXPECT_TRUE(req.via.empty());
}

TEST(SipMessage, HeaderAccess) {
  sip_message m(t(invite_head + "Supported: one\r\nsupported: two\r\nAllow: INVITE, ACK\r\n"
                  "k: old\r\n\r\n"));
  EXPECT_EQ(s(m.get_header(str("SUPPORTED"), str())), "one");
  EXPECT_TRUE(m.get_header(str("From"), str("f")).empty());
  EXPECT_EQ(s(m.header_value(str("f"))), s(m.from.to_string()));
  m.cseq = 17;
  EXPECT_EQ(s(m.header_value(str("CSeq"))), "17 INVITE");
  EXPECT_TRUE(m.header_value(str("Content-Length")).empty());
  std::vector<str> allow = m.get_header_list(str("Allow"), str(), true, ',');
  ASSERT_EQ(allow.size(), 2u);
  EXPECT_EQ(s(allow[1]), " ACK");
  m.set_header(str("Supported"), str("k"), str("timer"));
  std::vector<sip_header> left = m.get_header_entries(str("Supported"), str("k"));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(s(m.headers.back().value), "timer");
  m.add_header_line(str("  Via :: SIP/2.0/TCP z "));
  EXPECT_EQ(m.via.size(), 2u);
  EXPECT_EQ(s(m.via[1]), "SIP/2.0/TCP z");
}

TEST(SipMessage, SameMessage) {
  sip_message a(t("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP h;branch=z9hG4bK-1\r\nCSeq: 1 INVITE\r\n"
                  "Call-ID: c\r\nFrom: <sip:a@h>;tag=1\r\nTo: <sip:b@h>;tag=2\r\n\r\n"));
  sip_message b = a;
  EXPECT_TRUE(a.same_message(b));
  b.via[0] = str("SIP/2.0/UDP h;branch=z9hG4bK-2");
  EXPECT_FALSE(a.same_message(b));
  sip_message x(t("SIP/2.0 200 OK\r\n\r\n")), y(t("SIP/2.0 200 OK\r\n\r\n"));
  EXPECT_FALSE(x.same_message(y));
  sip_message r1(t(invite_head + "\r\n")), r2(t(invite_head + "\r\n"));
  EXPECT_TRUE(r1.same_message(r2));
  EXPECT_FALSE(r1.same_message(a));
}

TEST(SipMessage, IpRepresentation) {
  set_server_setting(reg_ip_replacement_list, str(" 10.0.0.1/pbx.example.com x/y 10.0.0.2/ "));
  sip_ip_representation_reload();
  EXPECT_EQ(s(sip_ip_representation(str("10.0.0.1"))), "pbx.example.com");
  EXPECT_EQ(s(sip_ip_representation(str("10.0.0.2"))), "10.0.0.2");
  EXPECT_EQ(s(sip_ip_representation(str("x"))), "x");
  set_server_setting(reg_ip_replacement_list, str());
  sip_ip_representation_reload();
  EXPECT_EQ(s(sip_ip_representation(str("10.0.0.1"))), "10.0.0.1");
}

sip_message sample_request() {
  sip_message m(t(invite_head + "Via: SIP/2.0/TCP second\r\nRoute: <sip:proxy;lr>\r\n"
                  "Contact: <sip:alice@192.0.2.1>\r\nX-Extra: one\r\nsubject: Two\r\n\r\n"));
  return m;
}

TEST(SipWriter, FieldOrder) {
  set_server_setting(reg_short_header, str("false"));
  sip_message m = sample_request();
  std::vector<field> f = decode(m.write(str("udp")));
  std::vector<std::pair<int, std::string>> want = {
      {54, "INVITE sip:bob@example.com SIP/2.0\r\n"},
      {61, "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK-1\r\n"},
      {61, "Via: SIP/2.0/TCP second\r\n"},
      {61, "Route: <sip:proxy;lr>\r\n"},
      {59, "From: \"Alice\" <sip:alice@example.com>;tag=a1\r\n"},
      {59, "To: <sip:bob@example.com>\r\n"},
      {59, "Call-ID: c1@192.0.2.1\r\n"},
      {59, "CSeq: 1 INVITE\r\n"},
      {59, "Max-Forwards: 70\r\n"},
      {61, "Contact: <sip:alice@192.0.2.1>\r\n"},
      {61, "X-Extra: one\r\n"},
      {61, "subject: Two\r\n"},
      {60, "Content-Length"},
      {15, ""},
      {88, "INVITE"},
  };
  ASSERT_EQ(f.size(), want.size());
  for (size_t i = 0; i < f.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f[i].tag, want[i].first);
    EXPECT_EQ(f[i].payload, want[i].second);
  }
  sip_message resp(486, str("Busy Here"), m);
  std::string text = assemble(resp.write(str("udp")));
  EXPECT_EQ(text.find("Max-Forwards"), std::string::npos);
  EXPECT_EQ(text.find("Route"), std::string::npos);
  EXPECT_EQ(text.rfind("Content-Length: 0\r\n\r\n"), text.size() - 21);
}

TEST(SipWriter, CompactNames) {
  set_server_setting(reg_short_header, str("TRUE"));
  sip_message m = sample_request();
  m.expires = str("60");
  std::string text = assemble(m.write(str("udp")));
  set_server_setting(reg_short_header, str("false"));
  for (const char* line : {"\r\nv: ", "\r\nf: ", "\r\nt: ", "\r\ni: ", "\r\nm: ", "\r\nl: 0",
                           "\r\nRoute: ", "\r\nCSeq: ", "\r\nMax-Forwards: ", "\r\nExpires: 60"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(SipWriter, SessionDescriptions) {
  call_port* leg = call_port_at(7);
  ASSERT_NE(leg, nullptr);
  EXPECT_EQ(call_port_at(1024), nullptr);
  leg->proxy_mode = false;
  leg->media_sdp_text = str("v=0\r\nm=video 4000 RTP/AVP 96 97\r\nm=audio 5000 RTP/AVP 0\r\n");
  sip_message m = sample_request();
  m.port = 7;
  m.bodies.emplace_back(sdp(str("v=0\r\no=own\r\n")));
  std::string first = assemble(m.write(str("udp")));
  EXPECT_EQ(leg->video_payload_types, (std::set<int32_t>{96, 97}));
  EXPECT_NE(first.find("Content-Type: application/sdp\r\n"), std::string::npos);
  EXPECT_NE(first.find("o=own"), std::string::npos);
  EXPECT_EQ(assemble(m.write(str("udp"))), first);

  leg->media_sdp_text = str("v=0\r\na=group:BUNDLE 0 1\r\n");
  sip_message bundled = sample_request();
  bundled.port = 7;
  bundled.bodies.emplace_back(sdp(str("v=0\r\no=own\r\n")));
  EXPECT_NE(assemble(bundled.write(str("udp"))).find("BUNDLE"), std::string::npos);
  sip_message orphan = sample_request();
  orphan.bodies.emplace_back(sdp(str("v=0\r\n")));
  EXPECT_NE(assemble(orphan.write(str("tls"))).find("v=0"), std::string::npos);
}

TEST(SipWriter, MultipartRoundTrip) {
  sip_message m = sample_request();
  m.bodies.emplace_back(sdp(str("v=0\r\n")));
  sip_body text(str("line one\n.dot line\n"), str("text/plain"));
  text.content_id = str("<c@h>");
  text.disposition = str("render");
  m.bodies.push_back(text);
  std::string packet = assemble(m.write(str("udp")));
  ASSERT_EQ(m.boundary.length(), 28);
  EXPECT_EQ(s(m.boundary.left(2)), "b-");
  EXPECT_NE(packet.find("MIME-Version: 1.0\r\n"), std::string::npos);
  EXPECT_NE(packet.find("line one\r\n.dot line\r\n"), std::string::npos);
  std::string end = "--" + s(m.boundary) + "--\r\n";
  EXPECT_EQ(packet.substr(packet.size() - end.size()), end);
  str chosen = m.boundary;
  EXPECT_EQ(assemble(m.write(str("udp"))), packet);
  EXPECT_EQ(m.boundary, chosen);

  sip_message back(t(packet));
  ASSERT_EQ(back.bodies.size(), 2u);
  EXPECT_EQ(back.bodies[0].sdps.size(), 1u);
  EXPECT_EQ(s(back.bodies[1].content_type), "text/plain");
  EXPECT_EQ(s(back.bodies[1].texts[0]), "line one\r\n.dot line\r\n\r\n");
}

TEST(SipWriter, WriteThenParse) {
  for (const char* compact : {"false", "true"}) {
    SCOPED_TRACE(compact);
    set_server_setting(reg_short_header, str(compact));
    sip_message m = sample_request();
    m.bodies.emplace_back(str("hello"), str("text/plain"));
    m.history_info.emplace_back(str("<sip:h@x>;index=1"));
    sip_message back(t(assemble(m.write(str("tcp")))));
    EXPECT_EQ(s(back.method), "INVITE");
    EXPECT_EQ(s(back.request_uri.to_string()), "sip:bob@example.com");
    EXPECT_EQ(back.via, m.via);
    EXPECT_EQ(back.route.size(), 1u);
    EXPECT_EQ(s(back.from.tag()), "a1");
    EXPECT_EQ(s(back.call_id), s(m.call_id));
    EXPECT_EQ(back.cseq, 1u);
    EXPECT_EQ(back.contact.size(), 1u);
    EXPECT_EQ(back.history_info.size(), 1u);
    ASSERT_EQ(back.headers.size(), 2u);
    EXPECT_EQ(s(back.body), "hello");
    EXPECT_EQ(s(back.content_type), "text/plain");
    sip_message resp(200, str("OK"), back);
    sip_message again(t(assemble(resp.write(str("tcp")))));
    EXPECT_FALSE(again.is_request);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(s(again.reason), "OK");
  }
  set_server_setting(reg_short_header, str("false"));
  EXPECT_EQ(decode(sip_verbatim_field(str("\r\n"))).at(0).tag, 59);
}

TEST(SipWriter, VideoFormats) {
  EXPECT_EQ(sdp_video_formats(str("m=video 1 RTP/AVP 96 x 34\r\nm=video 1 RTP/AVP\nm=audio 1 R 8\n")),
            (std::set<int32_t>{96, 0, 34}));
}

// Representative torture messages: valid ones odd in form, invalid ones
// that must be taken apart without a crash. The parser never refuses;
// reception judges what it filled.
TEST(SipParser, TortureMessages) {
  struct torture {
    const char* name;
    std::string text;
    std::string call_id;
    size_t vias;
  };
  const std::vector<torture> cases = {
      {"wsinv: folding and odd spacing",
       "INVITE sip:vivekg@chair-dnrc.example.com;unknownparam SIP/2.0\r\n"
       "TO :\r\n sip:vivekg@chair-dnrc.example.com ;   tag    = 1918181833n\r\n"
       "from   : \"J Rosenberg \\\\\\\"\"       <sip:jdrosen@example.com>\r\n  ;\r\n  tag = 98asjd8\r\n"
       "MaX-fOrWaRdS: 0068\r\nCall-ID: wsinv.ndaksdj@192.0.2.1\r\nContent-Length   : 150\r\n"
       "cseq: 0009\r\n  INVITE\r\nVia  : SIP  /   2.0\r\n /UDP\r\n    192.0.2.2;branch=390skdjuw\r\n"
       "s :\r\nNewFangledHeader:   newfangled value\r\n continued newfangled value\r\n"
       "UnknownHeaderWithUnusualValue: ;;,,;;,;\r\nContent-Type: application/sdp\r\n"
       "Route:\r\n <sip:services.example.com;lr;unknownwith=value;unknown-no-value>\r\n"
       "v:  SIP  / 2.0  / TCP     spindle.example.com   ;\r\n  branch  =   z9hG4bK9ikj8  ,\r\n"
       " SIP  /    2.0   / UDP  192.168.255.111   ; branch=\r\n z9hG4bK30239\r\n"
       "m:\"Quoted string \\\"\\\"\" <sip:jdrosen@example.com> ; newparam =\r\n      newvalue ;\r\n"
       "  secondparam ; q = 0.33\r\n\r\nv=0\r\no=mhandley 29739 7272939 IN IP4 192.0.2.3\r\n",
       "wsinv.ndaksdj@192.0.2.1", 3},
      {"intmeth: unknown method",
       "!interesting-Method0123456789_*+`.%indeed'~ sip:1_unusual.URI~(to-be!sure)&isn't+it$/"
       "crazy?,/;;*:&it+has=1,weird!*pas$wo~d_too.(doesn't-it)@example.com SIP/2.0\r\n"
       "Via: SIP/2.0/TCP host1.example.com;branch=z9hG4bK-.!%66*_+`'~\r\n"
       "Call-ID: intmeth.word%ZK-!.*_+'@word`~)(><:\\/\"][?}{\r\nCSeq: 139122385 "
       "!interesting-Method0123456789_*+`.%indeed'~\r\nMax-Forwards: 255\r\n\r\n",
       "intmeth.word%ZK-!.*_+'@word`~)(><:\\/\"][?}{", 1},
      {"esc nulls", std::string("REGISTER sip:example.com SIP/2.0\r\nCall-ID: a\0b\r\n\r\n", 48),
       std::string("a\0b", 3), 0},
      {"negative content length",
       "INVITE sip:x SIP/2.0\r\nCall-ID: neg\r\nContent-Length: -999\r\n\r\nbody", "neg", 0},
      {"huge content length",
       "INVITE sip:x SIP/2.0\r\nCall-ID: big\r\nContent-Length: 99999999999999999999\r\n\r\nbody",
       "big", 0},
      {"unterminated quote in contact",
       "INVITE sip:x SIP/2.0\r\nCall-ID: q\r\nContact: \"never closed <sip:a@h>, <sip:b@h>\r\n\r\n",
       "q", 0},
      {"unterminated via quote", "INVITE sip:x SIP/2.0\r\nCall-ID: v\r\nVia: a;x=\"b, c\r\n\r\n", "v",
       1},
      {"bad multipart", "INVITE sip:x SIP/2.0\r\nCall-ID: mp\r\nContent-Type: multipart/mixed;"
       "boundary=\r\nl: 20\r\n\r\n----------------------", "mp", 0},
      {"multipart without end", "INVITE sip:x SIP/2.0\r\nCall-ID: mp2\r\nContent-Type: multipart/"
       "mixed;boundary=b\r\nl: 30\r\n\r\n--b\r\n\r\n--b\r\nx\r\n\r\n--b", "mp2", 0},
      {"only a start line", "SIP/2.0", "", 0},
      {"status without reason", "SIP/2.0 100\r\nCall-ID: s\r\n", "s", 0},
  };
  for (const torture& c : cases) {
    SCOPED_TRACE(c.name);
    sip_message m(t(c.text));
    EXPECT_EQ(s(m.call_id), c.call_id);
    EXPECT_EQ(m.via.size(), c.vias);
    for (name_addr& n : m.contact) (void)n.get_uri().get_host();
    (void)m.write(str("udp"));
  }
  sip_message ws(t(cases[0].text));
  EXPECT_EQ(ws.max_forwards, 68);
  EXPECT_EQ(ws.cseq, 9u);
  EXPECT_EQ(s(ws.cseq_method), "INVITE");
  EXPECT_EQ(s(ws.from.tag()), "98asjd8");
  EXPECT_EQ(ws.bodies.size(), 1u);
}

TEST(SipParser, Garbage) {
  std::mt19937 rng(4475);
  const std::string pieces[] = {"\r\n", "\n", "\r", ":", ",", "\"", "<", ">", "\\", ";", " ",
                                "\t", "Via", "Contact", "l: 9", "Content-Type: multipart/mixed;"
                                "boundary=b", "--b", "SIP/2.0", "INVITE"};
  for (int round = 0; round < 3000; round++) {
    std::string text;
    int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; i++) {
      if (rng() % 3 == 0)
        text += static_cast<char>(rng() & 0xff);
      else
        text += pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))];
    }
    sip_message m(t(text));
    EXPECT_LE(m.body.length(), static_cast<int32_t>(text.size()));
    // The template must stay well-formed, and whatever it holds parses again.
    sip_message back(t(assemble(m.write(str("udp")))));
    EXPECT_EQ(back.call_id, m.call_id);
  }
}

}  // namespace
