#include "pbx/soap/dialog_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/soap_queues.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "pbx/leg_state_standin.h"
#include "tests/support/payload_fields.h"
#include "web/http_connection_standin.h"
#include "web/websocket_send_standin.h"

namespace {

class DialogStateSender : public ::testing::Test {
 protected:
  void SetUp() override {
    for (table* t : {&legs, &cobjs, &trunks, &registrations, &domains}) {
      t->clear();
      t->set_persist(false);
    }
    saved_ = ctrl_read_registry(reg_max_call_duration);
    ctrl_write_registry(reg_max_call_duration, str("5400"), false);
    records() = {};
    kadmel_post_observer = [](const str& m) { records().posted.push_back(m); };
    websocket_send_observer = [](uint32_t connection, const str& text) {
      records().frames.push_back(std::to_string(connection) + " " + raw_text(text));
    };
  }
  void TearDown() override {
    kadmel_post_observer = nullptr;
    websocket_send_observer = nullptr;
    connection_table.clear();
    ctrl_write_registry(reg_max_call_duration, saved_, false);
    for (table* t : {&legs, &cobjs, &trunks, &registrations, &domains}) t->clear();
  }
  struct sent {
    std::vector<str> posted;
    std::vector<std::string> frames;
  };
  static sent& records() {
    static sent r;
    return r;
  }
  static int32_t add_row(table& t, std::initializer_list<std::pair<const str*, const char*>> cells) {
    int32_t id = t.create_row(false);
    for (const auto& [column, value] : cells) t.set(id, *column, str(value), false, false);
    return id;
  }
  static std::string field(const str& message, int32_t tag) {
    for (const auto& [t, value] : soap_parse(message).fields)
      if (t == tag) return value;
    return "(none)";
  }
  static void state(int32_t leg, const char* call_id, int32_t code, const char* reason) {
    post_dialog_state_set(leg, str(call_id), str(), false, false, false, str(), code, str(reason), false, str());
  }
  str saved_;
};

TEST_F(DialogStateSender, AFinalCodeStaysAndTheFirstAnswerSetsTheConnectTime) {
  int32_t domain = add_row(domains, {{&col_domains_max_call_duration, "900"}});
  std::string domain_text = std::to_string(domain);
  int32_t cobj = add_row(cobjs, {{&col_cobjs_domain, domain_text.c_str()}});
  std::string cobj_text = std::to_string(cobj);
  int32_t leg = add_row(legs, {{&col_legs_id, "5"}, {&col_legs_ref, cobj_text.c_str()}, {&col_legs_inbound, "true"}});
  state(leg, "5", 180, "Ringing");
  EXPECT_EQ(raw_text(legs.get(leg, col_legs_state)), "ringback");
  EXPECT_TRUE(legs.get(leg, col_legs_connect).empty());
  state(leg, "5", 486, "Busy Here");
  state(leg, "5", 200, "Ok");
  EXPECT_EQ(raw_text(legs.get(leg, col_legs_code)), "486");
  std::string connect = raw_text(legs.get(leg, col_legs_connect));
  ASSERT_FALSE(connect.empty());
  EXPECT_EQ(connect.size() - connect.find('.'), 4u) << connect;
  EXPECT_EQ(raw_text(legs.get(leg, col_legs_state)), "connected");
  legs.set(leg, col_legs_connect, str("1.000"), false, false);
  state(leg, "5", 200, "Ok");
  EXPECT_EQ(raw_text(legs.get(leg, col_legs_connect)), "1.000");
  EXPECT_EQ(raw_text(legs.get(leg, col_legs_state)), "connected");
  EXPECT_EQ(raw_text(legs.get(leg, col_legs_prevstate)), "ringback");
  ASSERT_EQ(records().posted.size(), 4u);
  EXPECT_EQ(field(records().posted[0], 121), "true");
  EXPECT_EQ(field(records().posted[0], 48), "900");
}

TEST_F(DialogStateSender, OutgoingLegAlertsAndARejectWithoutLegUsesTheSystemDuration) {
  int32_t leg = add_row(legs, {{&col_legs_id, "6"}, {&col_legs_inbound, "false"}});
  state(leg, "6", 183, "Session Progress");
  EXPECT_EQ(raw_text(legs.get(leg, col_legs_state)), "alerting");
  state(0, "call-9@x", 404, "Not Found");
  ASSERT_EQ(records().posted.size(), 2u);
  EXPECT_EQ(field(records().posted[0], 121), "false");
  EXPECT_EQ(field(records().posted[1], 19), "call-9@x");
  EXPECT_EQ(field(records().posted[1], 48), "5400");
  EXPECT_EQ(field(records().posted[1], 136), "404");
}

TEST_F(DialogStateSender, CaptureStartsOnceAndBringsTheOtherLegsIn) {
  int32_t trunk = add_row(trunks, {{&col_trunks_pcap, "true"}});
  std::string trunk_text = std::to_string(trunk);
  int32_t cobj = add_row(cobjs, {});
  std::string cobj_text = std::to_string(cobj);
  int32_t a = add_row(legs, {{&col_legs_id, "3"}, {&col_legs_cid, "a@x"}, {&col_legs_ref, cobj_text.c_str()},
                             {&col_legs_trunk, trunk_text.c_str()}});
  add_row(legs, {{&col_legs_id, "4"}, {&col_legs_cid, "b@x"}, {&col_legs_ref, cobj_text.c_str()}});
  state(a, "a@x", 486, "Busy Here");  // an ending code starts no capture
  EXPECT_EQ(field(records().posted[0], 96), "(none)");
  EXPECT_TRUE(cobjs.get(cobj, col_cobjs_pcap).empty());
  records().posted.clear();
  legs.set(a, col_legs_code, str(), false, false);
  state(a, "a@x", 200, "Ok");
  state(a, "a@x", 200, "Ok");
  ASSERT_EQ(records().posted.size(), 3u);
  soap_parsed join = soap_parse(records().posted[0]);
  std::string dir = raw_text(cobjs.get(cobj, col_cobjs_pcap));
  EXPECT_EQ(dir.rfind("pcap/", 0), 0u);
  EXPECT_EQ(join.kind, 72);
  EXPECT_EQ(join.fields, (soap_field_list{{19, "b@x"}, {96, cobj_text}, {111, dir}}));
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(soap_parse(records().posted[i]).kind, 65);
    EXPECT_EQ(field(records().posted[i], 96), cobj_text);
    EXPECT_EQ(field(records().posted[i], 111), dir);
  }
}

TEST_F(DialogStateSender, CallerIdReachesABrowserPhoneOnlyOnItsWebSocket) {
  connection_table[17].id = 17;
  connection_table[17].protocol = websocket_protocol;
  connection_table[18].id = 18;
  struct Case {
    const char* socket;
    const char* frame_to;  // nullptr: no frame
  } cases[] = {{"tls:17", "17"}, {"ttc:x:17", "17"}, {"tcp:18", nullptr}, {"udp:17", nullptr},
               {"tcp:99", nullptr}, {"tcp", nullptr}, {"ttl:17", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.socket);
    registrations.clear();
    legs.clear();
    records() = {};
    add_row(registrations, {{&col_registrations_callid, "reg-1"}, {&col_registrations_socket, c.socket}});
    int32_t leg = add_row(legs, {{&col_legs_id, "8"}, {&col_legs_cid, "leg-8@x"}, {&col_legs_reg, "reg-1"}});
    EXPECT_EQ(is_websocket_leg(leg), c.frame_to != nullptr);
    post_dialog_cid_set(str("8"), str("\"Bob \\\"B\\\"\" <sip:20@x.com>"));
    ASSERT_EQ(records().posted.size(), 1u);
    EXPECT_EQ(soap_parse(records().posted[0]).kind, 62);
    if (!c.frame_to) {
      EXPECT_TRUE(records().frames.empty());
      continue;
    }
    ASSERT_EQ(records().frames.size(), 1u);
    EXPECT_EQ(records().frames[0],
              std::string(c.frame_to) +
                  " {\"action\":\"callerid\",\"callid\":\"leg-8@x\",\"assertedid\":\"\\\"Bob \\\\\\\"B\\\\\\\"\\\" "
                  "<sip:20@x.com>\",\"name\":\"Bob \\\"B\\\"\",\"number\":\"20\"}");
  }
  post_dialog_cid_set(str("no-leg"), str("<sip:1@x>"));
  EXPECT_EQ(records().posted.size(), 2u);
}

}  // namespace
