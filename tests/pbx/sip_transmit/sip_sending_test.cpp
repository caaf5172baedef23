// Senders beside the transmission's paths: the log copy of packets sent
// over TLS, the frames to every WebSocket connection of a user (and the
// apps among them that need no push), and a NOTIFY of a transfer on a TLS
// connection that is logged with its body replaced while the wire keeps it.
#include "pbx/sip_transmit/sip_sending.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/resultset.h"
#include "db/schema/tables.h"
#include "foundation/log_copy_standin.h"
#include "foundation/run_mutexes.h"
#include "tests/support/test_util.h"
#include "web/http_connection_standin.h"
#include "web/websocket_send_standin.h"

namespace {

TEST(SipSending, LogCopyOverTls) {
  const std::string notify =
      "NOTIFY sip:a SIP/2.0\r\nEvent: refer\r\nContent-Type: message/sipfrag\r\ncontent-length: 22\r\n\r\n"
      "SIP/2.0 180 Ringing\r\n\r\n";
  struct row {
    bool tls;
    std::string text;
    std::string logged;
  } rows[] = {
      {true, notify,
       "NOTIFY sip:a SIP/2.0\r\nEvent: refer\r\nContent-Type: message/sipfrag\r\ncontent-length: 16\r\n\r\n"
       "SIP/2.0 200 Ok\r\n"},
      {false, notify, notify},
      {true, "NOTIFY sip:a SIP/2.0\r\nEvent: dialog\r\n\r\nx", "NOTIFY sip:a SIP/2.0\r\nEvent: dialog\r\n\r\nx"},
      {true, "INVITE sip:a SIP/2.0\r\nEvent: refer\r\n\r\n", "INVITE sip:a SIP/2.0\r\nEvent: refer\r\n\r\n"},
      {true, "NOTIFY sip:a SIP/2.0\nl: 3\nEvent: refer", "NOTIFY sip:a SIP/2.0\r\nl: 16\r\nEvent: refer\r\n\r\nSIP/2.0 200 Ok\r\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(to_std(log_copy_for_tls(r.tls, from_std(r.text))), r.logged);
  }
}

std::vector<std::string> frames;

TEST(SipSending, FramesToEveryWebSocketOfAUser) {
  ctrl_run_mutex.lock("SipSending", 1);
  const bool persist = fcmregs.persist;
  fcmregs.set_persist(false);
  fcmregs.clear();
  const int32_t app_row = fcmregs.create_row(false);
  fcmregs.set(app_row, str("token"), str("app-token"), false, false);
  const int32_t other_row = fcmregs.create_row(false);
  fcmregs.set(other_row, str("token"), str("other"), false, false);
  websocket_send_observer = [](uint32_t id, const str& text) { frames.push_back(std::to_string(id) + " " + to_std(text)); };
  struct conn {
    uint32_t id;
    int32_t protocol;
    int32_t user;
    const char* token;
  } conns[] = {{3, 6, 40, ""}, {1, 6, 40, ""}, {2, 6, 40, "app-token"}, {4, 7, 40, ""}, {5, 6, 41, ""}};
  for (const conn& c : conns) {
    http_request& r = connection_table[c.id];
    r.id = c.id;
    r.protocol = c.protocol;
    r.user_id = c.user;
    r.push_token = str(c.token);
  }
  resultset push;
  push.push_back(app_row);
  push.push_back(other_row);
  EXPECT_TRUE(send_to_user_websockets(40, str("{}"), push));
  EXPECT_EQ(frames, (std::vector<std::string>{"1 {}", "2 {}", "3 {}"}));
  EXPECT_FALSE(push.contains(app_row));
  EXPECT_TRUE(push.contains(other_row));
  frames.clear();
  EXPECT_FALSE(send_to_user_websockets(42, str("{}"), push));
  EXPECT_TRUE(frames.empty());
  EXPECT_TRUE(push.contains(other_row));
  websocket_send_observer = nullptr;
  connection_table.clear();
  fcmregs.clear();
  fcmregs.set_persist(persist);
  ctrl_run_mutex.unlock("SipSending", 2);
}

}  // namespace
