// The VQSessionReport text of a finished call leg.
#include <gtest/gtest.h>

#include <string>

#include "server/call_port/quality_report.h"

namespace {

std::string s(const str& v) { return std::string(v.data(), static_cast<size_t>(v.length())); }

quality_report_fields g711_leg() {
  quality_report_fields f;
  f.stop_seconds = 1700000000;  // 2023-11-14T22:13:20Z
  f.talk_seconds = 65;
  f.connected = true;
  f.call_id = str("abc@host");
  f.from_id = str("\"Bob\" <sip:42@example.com>;tag=r1");
  f.to_id = str("<sip:41@example.com>;tag=l1");
  f.payload_type = 0;
  f.codec_name = str("PCMU/8000");
  f.packet_ms = 20;
  f.frame_octets = 160;
  f.remote_media = ip_endpoint(parse_ip_adr(str("192.0.2.5")), 40002);
  f.local_address = parse_ip_adr(str("192.0.2.1"));
  f.local_port = 50010;
  f.local_ssrc = str("\x01\x02\x0a\xff", 4);
  f.remote_ssrc = str("\xde\xad\xbe\xef", 4);
  f.user_agent = str("Brixa-PBX/1.2.3");
  f.sip_metrics = str("SVA=RG SRD=120");
  f.sip_term = str("SDC=OK SDD=0 SDR=OR");
  f.local_metrics = str("JitterBuffer:JBA=0\r\n");
  return f;
}

TEST(quality_report, full_report_of_an_outgoing_g711_leg) {
  EXPECT_EQ(s(quality_report_text(g711_leg())),
            "VQSessionReport: CallTerm\r\n"
            "LocalMetrics:\r\n"
            "Timestamps:START=2023-11-14T22:12:15Z STOP=2023-11-14T22:13:20Z\r\n"
            "CallID:abc@host\r\n"
            "FromID:\"Bob\" <sip:42@example.com>;tag=r1\r\n"
            "ToID:<sip:41@example.com>;tag=l1\r\n"
            "SessionDesc:PT=0 PD=PCMU SR=8000 FD=20 FO=160 FPP=1 PPS=50 PLC=3\r\n"
            "LocalAddr:IP=192.0.2.1 PORT=50010 SSRC=0x01020aff\r\n"
            "RemoteAddr:IP=192.0.2.5 PORT=40002 SSRC=0xdeadbeef\r\n"
            "x-UserAgent:Brixa-PBX/1.2.3\r\n"
            "x-SIPmetrics:SVA=RG SRD=120\r\n"
            "x-SIPterm:SDC=OK SDD=0 SDR=OR\r\n"
            "JitterBuffer:JBA=0\r\n");
}

TEST(quality_report, lines_that_depend_on_what_the_leg_had) {
  struct row {
    const char* name;
    void (*change)(quality_report_fields&);
    const char* present;  // a line that must be there, or empty
    const char* absent;   // a line that must not be there, or empty
  } rows[] = {
      {"no connect time", [](quality_report_fields& f) { f.connected = false; }, "", "Timestamps:"},
      {"no payload type", [](quality_report_fields& f) { f.payload_type = -1; }, "", "SessionDesc:"},
      {"packet duration 0", [](quality_report_fields& f) { f.packet_ms = 0; },
       "SessionDesc:PT=0 PD=PCMU SR=8000 FD=0 FO=160 FPP=1 PPS=0 PLC=3\r\n", ""},
      {"no remote media", [](quality_report_fields& f) { f.remote_media = ip_endpoint(); }, "", "Addr:IP="},
      {"incoming leg", [](quality_report_fields& f) { f.incoming = true; }, "x-SIPterm:", "x-SIPmetrics:"},
      {"remote metrics", [](quality_report_fields& f) {
         f.remote_metrics = str("Delay:RTD=40\r\n");
         f.remote_user_agent = str("Phone/9");
       }, "JitterBuffer:JBA=0\r\nRemoteMetrics:\r\nDelay:RTD=40\r\nx-UserAgent:Phone/9\r\n", ""},
      {"remote agent without remote metrics", [](quality_report_fields& f) { f.remote_user_agent = str("Phone/9"); },
       "", "Phone/9"},
      {"IPv6 media", [](quality_report_fields& f) {
         f.remote_media = ip_endpoint(parse_ip_adr(str("2001:db8::5")), 40002);
         f.local_address = parse_ip_adr(str("2001:db8::1"));
       }, "LocalAddr:IP=2001:db8::1 PORT=50010", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    quality_report_fields f = g711_leg();
    r.change(f);
    std::string text = s(quality_report_text(f));
    if (*r.present) EXPECT_NE(text.find(r.present), std::string::npos) << text;
    if (*r.absent) EXPECT_EQ(text.find(r.absent), std::string::npos) << text;
  }
}

}  // namespace

namespace {

TEST(media_loss_mail, silence_in_tenths_and_both_legs) {
  leg_media_summary a, b;
  a.packets_sent = 10;
  a.packets_received = 20;
  a.send_codec = str("PCMU");
  a.receive_codec = str("PCMA");
  a.address = str("[2001:db8::9]");
  a.local_mode = str("sendrecv");
  a.remote_mode = str("sendonly");
  a.sequence_sent = 300;
  a.sequence_received = 400;
  a.user_agent = str("Phone/1");
  a.quality_report = str("VQ\r\n");
  b.address = str("192.0.2.9");
  struct row {
    int64_t ms;
    const char* shown;
  } rows[] = {{5001, "5.0 s"}, {12345, "12.3 s"}, {299999, "299.9 s"}};
  for (const row& r : rows) {
    std::string body = s(media_loss_mail_body(str("sip:41@x"), str("sip:42@y"), r.ms, a, b));
    EXPECT_EQ(body.rfind(std::string("One side of the call between sip:41@x and sip:42@y did not receive media for ") +
                             r.shown + ". It seems",
                         0),
              0u)
        << body;
    EXPECT_NE(body.find("The call leg that disconectecd the call:\r\n\r\nPackets (Tx/Rx): 10 20\r\n"
                        "Codec (Tx/Rx): PCMU PCMA\r\nAddress: [2001:db8::9]\r\n"
                        "SDP-State (Local/Remote): sendrecv sendonly\r\nSequence-Number (Tx/Rx): 300 400\r\n"
                        "User-Agent: Phone/1\r\nCall-Quality:\r\nVQ\r\n\r\nThe other call leg:\r\n\r\n"
                        "Packets (Tx/Rx): 0 0\r\nCodec (Tx/Rx):  \r\nAddress: 192.0.2.9\r\n"),
              std::string::npos)
        << body;
  }
}

}  // namespace
