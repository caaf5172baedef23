#include "bus/post_dialog.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/posted_messages.h"
#include "tests/support/payload_fields.h"

namespace {

start_dialog_request bare_leg() {
  start_dialog_request r;
  r.domain_id = 7;
  r.call_id = "a84b4c76e66710@pbx";
  r.request_target = "<sip:41@192.0.2.10:5060>";
  r.from = "\"Alice\" <sip:40@example.com>";
  r.to = "<sip:41@example.com>";
  return r;
}

soap_field_list payload_of(const str& message) {
  auto [kind, payload] = soap_outer(message);
  EXPECT_EQ(kind, 78);
  return payload_fields(payload);
}

TEST(StartDialog, FieldOrderAndPresence) {
  struct Case {
    const char* name;
    start_dialog_request request;
    soap_field_list expected;
  };
  start_dialog_request full = bare_leg();
  full.trunk = "3";
  full.registration_call_id = "reg-1";
  full.proxy_peer = "12";
  full.secure_media = true;
  full.credentials = {{"u1", "p1"}, {"u2", "p2"}, {"u3", "p3"}};
  full.connection = "tls:17";
  full.outbound_proxy = "sip:proxy.example.com;lr";
  full.p_preferred_identity = "<sip:ppi@example.com>";
  full.p_asserted_identity = "<sip:pai@example.com>";
  full.remote_party_id = "<sip:rpi@example.com>";
  full.privacy = "id";
  full.charging_vector = "icid-value=1";
  full.referred_by = "<sip:ref@example.com>";
  full.geolocation = "<cid:loc@example.com>";
  full.spam_score = "3";
  full.ring_melody = "internal";
  full.web_addresses = "192.0.2.1:80 192.0.2.1:443";
  full.diversion = "<sip:div@example.com>";
  full.history_info = {"<sip:a@example.com>;index=1", "<sip:b@example.com>;index=1.1"};
  full.follow_redirect = true;
  full.codecs = "PCMU/8000 PCMA/8000";
  full.codec_lock = true;
  full.codec_count = 2;
  full.dtmf_mode = "rfc2833";
  full.extra_headers = "X-A: 1\nX-B: 2";

  start_dialog_request melody_only = bare_leg();
  melody_only.ring_melody = "external";

  Case cases[] = {
      {"bare leg: no trunk, registration, connection, proxy peer",
       bare_leg(),
       {{19, "a84b4c76e66710@pbx"}, {43, "7"}, {150, "<sip:41@192.0.2.10:5060>"},
        {57, "\"Alice\" <sip:40@example.com>"}, {144, "<sip:41@example.com>"}, {92, ""},
        {28, "false"}, {29, "256"}}},
      {"melody sends empty web addresses",
       melody_only,
       {{19, "a84b4c76e66710@pbx"}, {43, "7"}, {150, "<sip:41@192.0.2.10:5060>"},
        {57, "\"Alice\" <sip:40@example.com>"}, {144, "<sip:41@example.com>"}, {92, ""},
        {5, "external"}, {63, ""}, {28, "false"}, {29, "256"}}},
      {"every field",
       full,
       {{19, "a84b4c76e66710@pbx"}, {43, "7"}, {146, "3"}, {115, "reg-1"}, {90, "12"}, {127, "true"},
        {153, "u1"}, {95, "p1"}, {153, "u2"}, {95, "p2"}, {153, "u3"}, {95, "p3"},
        {150, "<sip:41@192.0.2.10:5060>"}, {132, "tls:17"}, {57, "\"Alice\" <sip:40@example.com>"},
        {144, "<sip:41@example.com>"}, {92, "sip:proxy.example.com;lr"},
        {102, "<sip:ppi@example.com>"}, {93, "<sip:pai@example.com>"}, {122, "<sip:rpi@example.com>"},
        {103, "id"}, {97, "icid-value=1"}, {112, "<sip:ref@example.com>"}, {164, "<cid:loc@example.com>"},
        {169, "3"}, {5, "internal"}, {63, "192.0.2.1:80 192.0.2.1:443"}, {42, "<sip:div@example.com>"},
        {62, "<sip:a@example.com>;index=1"}, {62, "<sip:b@example.com>;index=1.1"}, {0, "true"},
        {27, "PCMU/8000 PCMA/8000"}, {28, "true"}, {29, "2"}, {47, "rfc2833"}, {155, "X-A: 1\nX-B: 2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(payload_of(build_start_dialog(c.request)), c.expected);
  }
}

TEST(StartDialog, WebAddressesNeverTravelWithoutMelody) {
  start_dialog_request r = bare_leg();
  r.web_addresses = "192.0.2.1:80 192.0.2.1:443";
  for (const auto& field : payload_of(build_start_dialog(r))) EXPECT_NE(field.first, 63);
}

TEST(StartDialog, PostTakesItsArgumentsInOrder) {
  posted_down.clear();
  post_start_dialog(9, "cid-9", "4", "reg-9", "udp:1", "5", true, {{"user", "secret"}}, "<sip:x@h>",
                    "<sip:f@h>", "<sip:t@h>", "sip:op", "ppi", "pai", "rpi", "id", "pcv", "rb", "geo",
                    "7", "melody", "web", "div", {"h1"}, true, "PCMA/8000", true, 1, "info", "X: y");
  ASSERT_EQ(posted_down.size(), 1u);
  start_dialog_request r;
  r.domain_id = 9;
  r.call_id = "cid-9";
  r.trunk = "4";
  r.registration_call_id = "reg-9";
  r.connection = "udp:1";
  r.proxy_peer = "5";
  r.secure_media = true;
  r.credentials = {{"user", "secret"}};
  r.request_target = "<sip:x@h>";
  r.from = "<sip:f@h>";
  r.to = "<sip:t@h>";
  r.outbound_proxy = "sip:op";
  r.p_preferred_identity = "ppi";
  r.p_asserted_identity = "pai";
  r.remote_party_id = "rpi";
  r.privacy = "id";
  r.charging_vector = "pcv";
  r.referred_by = "rb";
  r.geolocation = "geo";
  r.spam_score = "7";
  r.ring_melody = "melody";
  r.web_addresses = "web";
  r.diversion = "div";
  r.history_info = {"h1"};
  r.follow_redirect = true;
  r.codecs = "PCMA/8000";
  r.codec_lock = true;
  r.codec_count = 1;
  r.dtmf_mode = "info";
  r.extra_headers = "X: y";
  EXPECT_EQ(raw_text(posted_down[0]), raw_text(build_start_dialog(r)));
  posted_down.clear();
}

TEST(StartDialog, MulticastLeg) {
  struct Case {
    const char* name;
    str display, codec;
    soap_field_list expected;
  } cases[] = {
      {"display and codec", "Lobby", "PCMU/8000",
       {{19, "page-1"}, {72, "ip:239.0.0.1:5004"}, {144, "Lobby"}, {27, "PCMU/8000"}, {43, "3"}, {48, "600"}}},
      {"no display gives PA, no codec field", "", "",
       {{19, "page-1"}, {72, "ip:239.0.0.1:5004"}, {144, "PA"}, {43, "3"}, {48, "600"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(payload_of(build_start_multicast_dialog(3, "page-1", "ip:239.0.0.1:5004", c.display, c.codec, 600)),
              c.expected);
  }
}

}  // namespace
