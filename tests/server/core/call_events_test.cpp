#include "server/core/call_events.h"

#include <gtest/gtest.h>

#include "tests/support/payload_fields.h"

namespace {

struct Case {
  const char* name;
  str message;
  int32_t kind;
  soap_field_list fields;
};

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  auto [kind, payload] = soap_outer(c.message);
  EXPECT_EQ(kind, c.kind);
  EXPECT_EQ(payload_fields(payload), c.fields);
}

incoming_leg_request bare_request() {
  incoming_leg_request r;
  r.port = 12;
  r.call_id = "abc@phone";
  r.from = "\"Alice\" <sip:40@example.com>";
  r.to = "<sip:41@example.com>";
  r.contact = "<sip:40@192.0.2.5:5060>";
  r.request_target = "sip:41@example.com";
  r.transport = "udp:192.0.2.5:5060";
  r.connection = "udp:0";
  r.body = "v=0";
  r.source = ip_endpoint(parse_ip_adr(str("192.0.2.5")), 5060);
  return r;
}

TEST(CallEvents, BuildersWriteFieldsInOrder) {
  Case cases[] = {
      {"83 port allocated", build_port_allocated("x@pbx", "17"), 83, {{87, "x@pbx"}, {86, "17"}}},
      {"18 hangup", build_hangup(3, "bye", "VQSessionReport: CallTerm"), 18,
       {{19, "3"}, {107, "bye"}, {117, "VQSessionReport: CallTerm"}}},
      {"18 hangup without report", build_hangup(3, "timeout", ""), 18, {{19, "3"}, {107, "timeout"}, {117, ""}}},
      {"16 terminate", build_terminate_call(1023), 16, {{19, "1023"}}},
      {"17 end of play list", build_end_of_play_list(0, "$a/welcome.wav"), 17, {{19, "0"}, {53, "$a/welcome.wav"}}},
      {"15 dtmf", build_dtmf(5, '#'), 15, {{19, "5"}, {46, "#"}}},
      {"15 fax start", build_dtmf(5, 'G'), 15, {{19, "5"}, {46, "G"}}},
      {"19 media direction", build_media_direction(6, "sendonly"), 19, {{19, "6"}, {135, "sendonly"}}},
      {"14 client code", build_client_code(7, "4711"), 14, {{19, "7"}, {25, "4711"}}},
      {"21 refer", build_refer(8, "<sip:42@example.com>", "<sip:40@example.com>", "Phone/1.0", 4294967295u), 21,
       {{36, "4294967295"}, {19, "8"}, {113, "<sip:42@example.com>"}, {112, "<sip:40@example.com>"},
        {154, "Phone/1.0"}}},
      {"50 codec", build_codec_change(9, "PCMU/8000"), 50, {{19, "9"}, {27, "PCMU/8000"}}},
      {"22 response", build_call_response(4, 183, "Session Progress", 2, "INVITE", "sendrecv", "<sip:b@h>", true,
                                          "supported", "v=0", "UA/2"),
       22,
       {{19, "4"}, {36, "2"}, {26, "183"}, {75, "INVITE"}, {135, "sendrecv"}, {110, "<sip:b@h>"},
        {51, "Session Progress"}, {58, "true"}, {170, "supported"}, {15, "v=0"}, {154, "UA/2"}}},
      {"22 early media only on 180-199",
       build_call_response(4, 200, "OK", 2, "INVITE", "sendrecv", "", false, "supported", "", ""), 22,
       {{19, "4"}, {36, "2"}, {26, "200"}, {75, "INVITE"}, {135, "sendrecv"}, {110, ""}, {51, "OK"},
        {58, "false"}, {170, ""}, {15, ""}, {154, ""}}},
      {"31 bare policy request", build_call_leg_policy_request(bare_request()), 31,
       {{19, "12"}, {57, "\"Alice\" <sip:40@example.com>"}, {144, "<sip:41@example.com>"},
        {150, "sip:41@example.com"}, {145, "udp:192.0.2.5:5060"}, {132, "udp:0"}, {15, "v=0"},
        {4, std::string("\xc0\x00\x02\x05", 4)}, {101, "5060"}}},
      {"32 bare incoming call", build_incoming_call(bare_request()), 32,
       {{19, "12"}, {131, "abc@phone"}, {57, "\"Alice\" <sip:40@example.com>"}, {144, "<sip:41@example.com>"},
        {34, "<sip:40@192.0.2.5:5060>"}, {150, "sip:41@example.com"}, {145, "udp:192.0.2.5:5060"},
        {132, "udp:0"}, {27, "-1"}}},
  };
  for (const Case& c : cases) check(c);
}

TEST(CallEvents, IncomingCallOptionalFields) {
  incoming_leg_request r = bare_request();
  r.codec = 8;
  r.trunk = "3";
  r.replaces = "x;to-tag=1;from-tag=2";
  r.p_preferred_identity = "<sip:ppi@h>";
  r.registration = "reg-1";
  r.privacy = true;
  r.auto_answer = "true";
  r.p_asserted_identity = "<sip:pai@h>";
  r.remote_party_id = "<sip:rpi@h>";
  r.diversion = "<sip:div@h>";
  r.user_agent = "Phone/2";
  r.history_info = {"<sip:a@h>;index=1", "<sip:b@h>;index=1.1"};
  check({"32 every field", build_incoming_call(r), 32,
         {{19, "12"}, {131, "abc@phone"}, {57, "\"Alice\" <sip:40@example.com>"}, {144, "<sip:41@example.com>"},
          {34, "<sip:40@192.0.2.5:5060>"}, {150, "sip:41@example.com"}, {145, "udp:192.0.2.5:5060"},
          {132, "udp:0"}, {27, "8"}, {146, "3"}, {116, "x;to-tag=1;from-tag=2"}, {65, "<sip:ppi@h>"},
          {64, "reg-1"}, {103, "true"}, {5, "true"}, {93, "<sip:pai@h>"}, {122, "<sip:rpi@h>"},
          {42, "<sip:div@h>"}, {154, "Phone/2"}, {62, "<sip:a@h>;index=1"}, {62, "<sip:b@h>;index=1.1"}}});
  r.source = ip_endpoint(parse_ip_adr(str("[2001:db8::1]")), 5062);
  check({"31 every field, IPv6 source as 16 bytes", build_call_leg_policy_request(r), 31,
         {{19, "12"}, {57, "\"Alice\" <sip:40@example.com>"}, {144, "<sip:41@example.com>"},
          {150, "sip:41@example.com"}, {145, "udp:192.0.2.5:5060"}, {132, "udp:0"}, {146, "3"},
          {65, "<sip:ppi@h>"}, {64, "reg-1"}, {93, "<sip:pai@h>"}, {122, "<sip:rpi@h>"}, {15, "v=0"},
          {4, std::string("\x20\x01\x0d\xb8\0\0\0\0\0\0\0\0\0\0\0\x01", 16)}, {101, "5062"}}});
}

}  // namespace
