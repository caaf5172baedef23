// The control side's handlers of kinds 67, 34 and 35, fed with what the
// server side's builders post.
#include <gtest/gtest.h>

#include "bus/sip_packet_fields.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "mail/instant_message_standin.h"
#include "pbx/soap/sip_packet_handlers.h"
#include "server/core/sip_packet_messages.h"
#include "tests/db/accounts/accounts_tables_fixture.h"
#include "tests/server/transport/transport_fixture.h"
#include "web/http_connection_standin.h"

namespace {

std::vector<sent_instant_message> sent;
std::vector<std::string> removed;

std::string s(const str& v) { return std::string(v.data(), static_cast<size_t>(v.length())); }

// Hands what the server side posts to the handler of its kind.
void dispatch_up(const str& message) {
  str rest = message, payload;
  int32_t kind = 0;
  if (!soap_next_tlv(rest, kind, payload)) return;
  if (kind == kind_extend_connection) process_extend_connection(payload);
  if (kind == kind_incoming_im) process_incoming_im(payload);
  if (kind == kind_im_response) process_im_response(payload);
}

class SipPacketHandlersTest : public accounts_test::accounts_tables {
 protected:
  void SetUp() override {
    accounts_tables::SetUp();
    sent.clear();
    removed.clear();
    up_dispatcher = dispatch_up;
    send_im_observer = [](const sent_instant_message& m) { sent.push_back(m); };
    im_queue_remove_observer = [](const str& call_id) { removed.push_back(s(call_id)); };
  }
  void TearDown() override {
    up_dispatcher = nullptr;
    send_im_observer = nullptr;
    im_queue_remove_observer = nullptr;
    connection_table.clear();
    accounts_tables::TearDown();
  }
};

TEST_F(SipPacketHandlersTest, ExtendConnection) {
  struct row {
    const char* name;
    int32_t seconds;
    int32_t protocol;
    int32_t timeout_ms;  // afterwards
    bool armed;
  } rows[] = {
      {"tls:5", 7200, 1, 7200000, true}, {"tcp:5", 7200, 1, 7200000, true},
      {"tcp:5", 10, 1, 60000, true},     // never shortened, only re-armed
      {"udp:5", 7200, 1, 60000, false},  {"ctls:5", 7200, 1, 60000, false},
      {"tcp:6", 7200, 1, 60000, false},  // no such connection
      {"tcp:x", 7200, 1, 60000, false},  {"tcp:5", 7200, 6, 60000, false},  // no idle timer
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.seconds));
    connection_table.clear();
    http_request& c = connection_table[5];
    c.id = 5;
    c.protocol = r.protocol;
    out_extend_connection(str(r.name), r.seconds);
    transport_test::drain_up();
    EXPECT_EQ(c.idle_timeout_ms, r.timeout_ms);
    EXPECT_EQ(c.idle_timer.is_armed(), r.armed);
    c.idle_timer.clear();
  }
}

TEST_F(SipPacketHandlersTest, IncomingMessageBetweenLocalAccounts) {
  const int32_t d = add_domain({"example.com"});
  const int32_t alice = add_account(d, "extensions", {"alice", "100"});
  const int32_t bob = add_account(d, "extensions", {"bob", "200"});
  out_incoming_im(str("\"Alice\" <sip:100@example.com>;tag=1"), str("<sip:bob@EXAMPLE.com>"), str("text/plain"),
                  str("hello"), str("greeting"), str());
  transport_test::drain_up();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].from_account, alice);
  EXPECT_EQ(sent[0].to_account, bob);
  EXPECT_EQ(s(sent[0].content_type), "text/plain");
  EXPECT_EQ(s(sent[0].text), "hello");
  EXPECT_EQ(s(sent[0].subject), "greeting");
  // Anyone not a local account: dropped.
  out_incoming_im(str("<sip:eve@elsewhere.net>"), str("<sip:bob@example.com>"), str("text/plain"), str("x"),
                  str(), str());
  out_incoming_im(str("<sip:alice@example.com>"), str("<sip:nobody@example.com>"), str("text/plain"), str("x"),
                  str(), str());
  out_incoming_im(str("garbage <<<"), str(""), str(), str(), str(), str());
  transport_test::drain_up();
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(SipPacketHandlersTest, AnyAnswerRemovesTheQueuedMessage) {
  out_im_response(str("im-1"));
  out_im_response(str("im-2"));
  transport_test::drain_up();
  EXPECT_EQ(removed, (std::vector<std::string>{"im-1", "im-2"}));
}

}  // namespace
