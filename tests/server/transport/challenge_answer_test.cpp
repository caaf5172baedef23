// Challenge answers: 401 and 407 to the server side's own requests are
// answered once with credentials.
#include <gtest/gtest.h>

#include "server/transport/branch_id.h"
#include "server/transport/send_path.h"
#include "tests/server/transport/transport_fixture.h"

namespace {

using namespace transport_test;

class ChallengeAnswerTest : public transport_fixture {
 protected:
  void SetUp() override {
    transport_fixture::SetUp();
    add_known_callid(str("call-1@example"), str("a1"));
  }
  static sip_message with_credentials(const char* method) {
    sip_message m = request(method);
    m.credentials.push_back({str("alice"), str("secret")});
    m.credentials.push_back({str("other"), str("pw")});
    m.add_header(str("Authorization"), str("Digest old"));
    m.add_header(str("Proxy-Authorization"), str("Digest old"));
    return m;
  }
};

TEST_F(ChallengeAnswerTest, ProxyChallengeToInviteIsAckedThenAnswered) {
  send_packet(with_credentials("INVITE"));
  pending_packet* invite = newest();
  sip_message first = invite->message;
  up_messages.clear();
  sip_message challenge = answer(*invite, 407, "Proxy Authentication Required");
  challenge.add_header(str("Proxy-Authenticate"), str("Digest realm=\"r\", nonce=\"n1\", qop=\"auth\""));
  EXPECT_TRUE(message_repetition(challenge));
  ASSERT_EQ(up_messages.size(), 2u);
  EXPECT_EQ(start_line(up_messages[0]).substr(0, 4), "ACK ");
  EXPECT_EQ(header(up_messages[0], "CSeq"), std::to_string(first.cseq) + " ACK");
  EXPECT_EQ(s(via_parameter(t(header(up_messages[0], "Via")), str("branch"))),
            s(via_parameter(first.via[0], str("branch"))));
  EXPECT_EQ(start_line(up_messages[1]).substr(0, 7), "INVITE ");
  EXPECT_EQ(header(up_messages[1], "CSeq"), std::to_string(first.cseq + 1) + " INVITE");
  EXPECT_NE(s(via_parameter(t(header(up_messages[1], "Via")), str("branch"))),
            s(via_parameter(first.via[0], str("branch"))));
  std::string text = packet_text(up_messages[1]);
  EXPECT_EQ(text.find("Digest old"), std::string::npos);
  EXPECT_NE(text.find("Proxy-Authorization: Digest realm=\"r\",nonce=\"n1\",response="), std::string::npos);
  EXPECT_NE(text.find(",username=\"alice\","), std::string::npos);  // only the first credentials
  EXPECT_EQ(text.find("username=\"other\""), std::string::npos);
  EXPECT_EQ(invite->message.auth_attempts, 1u);
  // A second challenge to the answer goes on to routing.
  pending_packet* again = newest();
  ASSERT_NE(again, invite);
  sip_message second = answer(*again, 407);
  second.add_header(str("Proxy-Authenticate"), str("Digest realm=\"r\", nonce=\"n2\""));
  EXPECT_FALSE(message_repetition(second));
}

TEST_F(ChallengeAnswerTest, RegisterAndCancelAreResentWithoutAck) {
  struct row {
    const char* method;
    int cseq_step;
  } rows[] = {{"REGISTER", 1}, {"CANCEL", 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.method);
    clear_transport_state();
    add_known_callid(str("call-1@example"), str("a1"));
    send_packet(with_credentials(r.method));
    pending_packet* p = newest();
    uint32_t number = p->message.cseq;
    up_messages.clear();
    sip_message challenge = answer(*p, 401, "Unauthorized");
    challenge.add_header(str("WWW-Authenticate"), str("Digest realm=\"r\", nonce=\"n\""));
    EXPECT_TRUE(message_repetition(challenge));
    ASSERT_EQ(up_messages.size(), 1u);
    EXPECT_EQ(start_line(up_messages[0]).substr(0, strlen(r.method)), r.method);
    if (std::string(r.method) == "REGISTER") {  // the dialog table numbers it
      EXPECT_GT(std::stoul(header(up_messages[0], "CSeq")), number);
    } else {
      EXPECT_EQ(header(up_messages[0], "CSeq"), std::to_string(number + r.cseq_step) + " CANCEL");
    }
    const std::string text = packet_text(up_messages[0]);
    EXPECT_NE(text.find("Authorization: Digest realm=\"r\",nonce=\"n\",response="), std::string::npos);
    EXPECT_NE(text.find(",username=\"alice\","), std::string::npos);
    // It goes where the first one went.
    EXPECT_EQ(s(newest()->address.to_string()), "192.0.2.10:5060");
  }
}

TEST_F(ChallengeAnswerTest, UnansweredChallengesGoOnToRouting) {
  struct row {
    const char* what;
    int status;
    bool challenge_header;
    bool credentials;
  } rows[] = {{"403 without challenge", 403, false, true},
              {"401 without credentials", 401, true, false},
              {"500 with challenge header", 500, true, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    clear_transport_state();
    sip_message m = r.credentials ? with_credentials("REGISTER") : request("REGISTER");
    send_packet(m);
    pending_packet* p = newest();
    up_messages.clear();
    sip_message reply = answer(*p, r.status);
    if (r.challenge_header) reply.add_header(str("WWW-Authenticate"), str("Digest realm=\"r\""));
    EXPECT_FALSE(message_repetition(reply));
    EXPECT_TRUE(up_messages.empty());
  }
}

TEST_F(ChallengeAnswerTest, DigestThatCannotBeMadeSendsNothing) {
  send_packet(with_credentials("INVITE"));
  up_messages.clear();
  sip_message challenge = answer(*newest(), 401);
  challenge.add_header(str("WWW-Authenticate"), str("Basic realm=\"r\""));
  EXPECT_FALSE(message_repetition(challenge));
  EXPECT_TRUE(up_messages.empty());
}

}  // namespace
