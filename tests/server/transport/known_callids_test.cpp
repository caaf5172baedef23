// The dialog table: CSeq numbers of the requests the server side sends.
#include <gtest/gtest.h>

#include "server/transport/known_callids.h"
#include "tests/support/log_capture.h"
#include "tests/server/transport/transport_fixture.h"

namespace {

class KnownCallidsTest : public transport_test::transport_fixture {};

TEST_F(KnownCallidsTest, NumbersFollowTheDialog) {
  add_known_callid(str("c"), str("t"));
  uint32_t first = peek_cseq(str("INVITE"), str("c"), str("t"));
  EXPECT_LE(first, 32767u);
  struct step {
    const char* method;
    uint32_t offset;
  } steps[] = {{"INVITE", 0}, {"ACK", 0}, {"CANCEL", 0}, {"BYE", 1},
               {"INFO", 2},   {"INVITE", 3}, {"ACK", 3}, {"UPDATE", 4}};
  for (const step& st : steps) {
    SCOPED_TRACE(st.method);
    EXPECT_EQ(peek_cseq(str(st.method), str("c"), str("t")), first + st.offset);
    EXPECT_EQ(next_cseq(str(st.method), str("c"), str("t")), first + st.offset);
  }
}

TEST_F(KnownCallidsTest, KeysSeparateTagsAndAddingTwiceKeepsCounters) {
  add_known_callid(str("c"), str(""));
  add_known_callid(str("c"), str("t"));
  EXPECT_EQ(known_callids.size(), 2u);
  EXPECT_TRUE(known_callids.count(str("c")));
  EXPECT_TRUE(known_callids.count(str("c t")));
  uint32_t n = next_cseq(str("OPTIONS"), str("c"), str("t"));
  add_known_callid(str("c"), str("t"));
  EXPECT_EQ(next_cseq(str("OPTIONS"), str("c"), str("t")), n + 1);
  remove_known_callid(str("c"), str("t"));
  EXPECT_EQ(known_callids.size(), 1u);
  remove_known_callid(str("c"), str("missing"));
  EXPECT_EQ(known_callids.size(), 1u);
}

TEST_F(KnownCallidsTest, RenameMovesCountersAndMissingKeyCreatesNothing) {
  add_known_callid(str("c"), str("old"));
  uint32_t n = next_cseq(str("INVITE"), str("c"), str("old"));
  rename_known_callid(str("c"), str("old"), str("new"));
  EXPECT_FALSE(known_callids.count(str("c old")));
  EXPECT_EQ(next_cseq(str("ACK"), str("c"), str("new")), n);
  EXPECT_EQ(next_cseq(str("BYE"), str("c"), str("new")), n + 1);
  rename_known_callid(str("c"), str("nothing"), str("x"));
  EXPECT_EQ(known_callids.size(), 1u);
}

TEST_F(KnownCallidsTest, UnknownDialogGetsRandomNumberBelow2To31AndStaysUnknown) {
  EXPECT_EQ(peek_cseq(str("BYE"), str("u"), str("")), 0u);
  for (int i = 0; i < 100; ++i) {
    uint32_t n = next_cseq(str("BYE"), str("u"), str(""));
    EXPECT_GE(n, 1u);
    EXPECT_LT(n, 1u << 31);
  }
  EXPECT_TRUE(known_callids.empty());
}

TEST_F(KnownCallidsTest, NotifyInUnknownDialogIsLogged) {
  log_capture log;
  uint32_t saved = 0;
  {
    mutex_guard g(log_mutex, "test");
    saved = system_log.level[log_cat_sip];
    system_log.level[log_cat_sip] = 9;
  }
  next_cseq(str("NOTIFY"), str("sub-1"), str("tg"));
  next_cseq(str("BYE"), str("sub-2"), str("tg"));
  EXPECT_TRUE(log.has("Unregistered subscription sub-1 (tag=tg)"));
  EXPECT_EQ(log.count(), 1u);
  mutex_guard g(log_mutex, "test");
  system_log.level[log_cat_sip] = saved;
}

}  // namespace
