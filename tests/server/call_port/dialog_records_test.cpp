// Dialog records built from received responses (the leg as caller) and
// requests (the leg as callee), and their log text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/call_port/dialog_records.h"
#include "server/sip/sip_message.h"

namespace {

std::string s(const str& v) { return std::string(v.data(), static_cast<size_t>(v.length())); }

// A received message with the given start line and extra header lines.
sip_message received(const std::string& start, const std::string& cseq_method,
                     const std::string& headers) {
  std::string text = start +
                     "\r\nVia: SIP/2.0/UDP 192.0.2.9;branch=z9hG4bK1\r\n"
                     "From: <sip:a@example.com>;tag=from1\r\n"
                     "To: <sip:b@example.com>;tag=to1\r\n"
                     "Call-ID: c1\r\nCSeq: 1 " +
                     cseq_method + "\r\n" + headers + "Content-Length: 0\r\n\r\n";
  return sip_message(str(text.c_str()));
}

sip_message response(int code, const std::string& headers, const std::string& method = "INVITE") {
  return received("SIP/2.0 " + std::to_string(code) + " X", method, headers);
}

sip_message request(const std::string& method, const std::string& headers) {
  return received(method + " sip:b@192.0.2.1 SIP/2.0", method, headers);
}

// The targets of a record as URI texts.
std::vector<std::string> targets(dialog_record_map& records, const char* tag) {
  std::vector<std::string> out;
  auto it = records.find(str(tag));
  if (it == records.end()) return {"<none>"};
  for (name_addr& n : it->second.targets) out.push_back(s(n.get_uri().to_string()));
  return out;
}

TEST(dialog_records, caller_side_route_set_is_reversed_and_fixed_by_the_2xx) {
  dialog_record_map records;
  str tag;
  sip_message ringing = response(180, "Record-Route: <sip:a;lr>, <sip:b;lr>\r\nContact: <sip:c@192.0.2.3>\r\n");
  ASSERT_TRUE(update_dialog_records(records, ringing, tag));
  EXPECT_EQ(s(tag), "to1");
  EXPECT_EQ(targets(records, "to1"), (std::vector<std::string>{"sip:b;lr", "sip:a;lr", "sip:c@192.0.2.3"}));
  EXPECT_FALSE(records[str("to1")].fixed);

  sip_message ok = response(200, "Record-Route: <sip:a;lr>\r\nRecord-Route: <sip:b;lr>\r\nContact: <sip:d@192.0.2.4>\r\n");
  ASSERT_TRUE(update_dialog_records(records, ok, tag));
  EXPECT_EQ(targets(records, "to1"), (std::vector<std::string>{"sip:b;lr", "sip:a;lr", "sip:d@192.0.2.4"}));
  EXPECT_TRUE(records[str("to1")].fixed);

  // A provisional response after the 2xx changes nothing.
  sip_message late = response(183, "Contact: <sip:x@192.0.2.8>\r\n");
  update_dialog_records(records, late, tag);
  EXPECT_EQ(targets(records, "to1"), (std::vector<std::string>{"sip:b;lr", "sip:a;lr", "sip:d@192.0.2.4"}));
}

TEST(dialog_records, a_2xx_to_a_target_refresh_moves_only_the_remote_target) {
  struct row {
    const char* method;
    int code;
    const char* contact;
    const char* expected_target;
  } rows[] = {
      {"INVITE", 200, "Contact: <sip:e@192.0.2.5>\r\n", "sip:e@192.0.2.5"},
      {"UPDATE", 200, "Contact: <sip:e@192.0.2.5>\r\n", "sip:e@192.0.2.5"},
      {"INVITE", 200, "", "sip:d@192.0.2.4"},          // no Contact: target kept
      {"INFO", 200, "Contact: <sip:e@192.0.2.5>\r\n", "sip:d@192.0.2.4"},
      {"INVITE", 180, "Contact: <sip:e@192.0.2.5>\r\n", "sip:d@192.0.2.4"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.method) + " " + std::to_string(r.code));
    dialog_record_map records;
    str tag;
    sip_message ok = response(200, "Record-Route: <sip:a;lr>, <sip:b;lr>\r\nContact: <sip:d@192.0.2.4>\r\n");
    update_dialog_records(records, ok, tag);
    sip_message refresh = response(r.code, std::string("Record-Route: <sip:z;lr>\r\n") + r.contact, r.method);
    update_dialog_records(records, refresh, tag);
    EXPECT_EQ(targets(records, "to1"), (std::vector<std::string>{"sip:b;lr", "sip:a;lr", r.expected_target}));
  }
}

TEST(dialog_records, a_response_without_contact_takes_the_known_target) {
  dialog_record_map records;
  records[str()].targets.push_back(name_addr(str("<sip:proxy;lr>")));
  records[str()].targets.push_back(name_addr(str("<sip:b@192.0.2.2>")));
  str tag;
  sip_message ringing = response(180, "");
  ASSERT_TRUE(update_dialog_records(records, ringing, tag));
  EXPECT_EQ(targets(records, "to1"), (std::vector<std::string>{"sip:b@192.0.2.2"}));
  sip_message routed = response(180, "Record-Route: <sip:r;lr>\r\n");
  ASSERT_TRUE(update_dialog_records(records, routed, tag));
  EXPECT_EQ(targets(records, "to1"), (std::vector<std::string>{"sip:r;lr", "sip:b@192.0.2.2"}));

  dialog_record_map none;
  sip_message bare = response(183, "");
  EXPECT_FALSE(update_dialog_records(none, bare, tag));
  EXPECT_TRUE(none.empty());
}

TEST(dialog_records, a_failure_response_changes_nothing) {
  dialog_record_map records;
  str tag = str("old");
  sip_message busy = response(486, "Contact: <sip:x@192.0.2.8>\r\n");
  EXPECT_TRUE(update_dialog_records(records, busy, tag));
  EXPECT_TRUE(tag.empty());
  EXPECT_TRUE(records.empty());
}

TEST(dialog_records, callee_side_keeps_header_order_and_reinvite_refreshes_the_target) {
  dialog_record_map records;
  str tag;
  sip_message invite = request("INVITE", "Record-Route: <sip:a;lr>, <sip:b;lr>\r\nContact: <sip:c@192.0.2.3>\r\n");
  ASSERT_TRUE(update_dialog_records(records, invite, tag));
  EXPECT_EQ(s(tag), "from1");
  EXPECT_EQ(targets(records, "from1"), (std::vector<std::string>{"sip:a;lr", "sip:b;lr", "sip:c@192.0.2.3"}));
  EXPECT_TRUE(records[str("from1")].fixed);

  sip_message info = request("INFO", "Contact: <sip:x@192.0.2.9>\r\n");
  update_dialog_records(records, info, tag);
  EXPECT_EQ(targets(records, "from1"), (std::vector<std::string>{"sip:a;lr", "sip:b;lr", "sip:c@192.0.2.3"}));

  sip_message reinvite = request("INVITE", "Record-Route: <sip:z;lr>\r\nContact: <sip:e@192.0.2.5>\r\n");
  update_dialog_records(records, reinvite, tag);
  EXPECT_EQ(targets(records, "from1"), (std::vector<std::string>{"sip:a;lr", "sip:b;lr", "sip:e@192.0.2.5"}));

  sip_message bye = request("BYE", "");
  EXPECT_FALSE(update_dialog_records(records, bye, tag));
}

TEST(dialog_records, route_set_text_lists_every_record) {
  dialog_record_map records;
  records[str()].targets.push_back(name_addr(str("sip:b@192.0.2.2")));
  records[str("t9")].targets.push_back(name_addr(str("<sip:p;lr>")));
  records[str("t9")].targets.push_back(name_addr(str("\"Bob\" <sip:b@192.0.2.7>")));
  records[str("t9")].fixed = true;
  EXPECT_EQ(s(route_set_text(records, str())),
            "Route: <sip:b@192.0.2.2>\r\n"
            "Route t9: <sip:p;lr>, \"Bob\" <sip:b@192.0.2.7> (fixed)\r\n");
  EXPECT_EQ(s(route_set_text(records, str("sip:proxy.example.com"))),
            "Route: <sip:b@192.0.2.2>\r\n"
            "Route t9: <sip:p;lr>, \"Bob\" <sip:b@192.0.2.7> (fixed)\r\n"
            "Outbound Proxy: sip:proxy.example.com\r\n");
}

}  // namespace
