// History-Info of call legs: the index of a new entry, the reason header,
// the entry for an incoming request URI, the numbering of outgoing legs by
// the call object's counter, and the stored text split back into entries
// (display names with blanks and damaged texts included).
#include "pbx/history_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pbx/routing_world.h"

namespace call_test {
namespace {

std::vector<str> list(std::initializer_list<const char*> entries) {
  std::vector<str> out;
  for (const char* e : entries) out.emplace_back(e);
  return out;
}

std::vector<std::string> texts(const std::vector<str>& history) {
  std::vector<std::string> out;
  for (const str& e : history) out.push_back(t(e));
  return out;
}

TEST(history_info, new_entries_hang_below_the_last_index) {
  struct entry_case {
    const char* name;
    std::vector<str> history;
    int32_t n;
    const char* expected;
  } cases[] = {
      {"empty list", {}, 1, "<sip:a@x.example>;index=1"},
      {"empty list, later leg", {}, 3, "<sip:a@x.example>;index=3"},
      {"below the last entry", list({"<sip:b@x.example>;index=1", "<sip:c@x.example>;index=1.2"}), 1,
       "<sip:a@x.example>;index=1.2.1"},
      {"bare last entry", list({"sip:c@x.example;index=1.1"}), 2, "<sip:a@x.example>;index=1.1.2"},
      {"last entry without index", list({"<sip:b@x.example>;index=1", "<sip:c@x.example>"}), 4,
       "<sip:a@x.example>;index=4"},
      {"last entry with an empty index", list({"<sip:c@x.example>;index"}), 2, "<sip:a@x.example>;index=2"},
      {"damaged last entry", list({"<"}), 1, "<sip:a@x.example>;index=1"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t(history_info_entry(c.history, uri(str("sip:a@x.example")), c.n).compose()), c.expected);
    std::vector<str> grown = c.history;
    append_history_info(grown, uri(str("sip:a@x.example")), c.n, str());
    ASSERT_EQ(grown.size(), c.history.size() + 1);
    EXPECT_EQ(t(grown.back()), c.expected);
  }
}

TEST(history_info, reason_rides_escaped_in_the_uri) {
  std::vector<str> history;
  const str reason("SIP;cause=302;text=\"Moved & gone\"");
  append_history_info(history, uri(str("sip:a@x.example")), 1, reason);
  ASSERT_EQ(history.size(), 1u);
  const std::string text = t(history[0]);
  // Nothing of the reason may end the URI or add a parameter of the entry.
  EXPECT_EQ(text.rfind("<sip:a@x.example?Reason=", 0), 0u) << text;
  EXPECT_EQ(text.find('"'), std::string::npos) << text;
  EXPECT_EQ(text.find(' '), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 9), ">;index=1") << text;
  name_addr back(history[0]);
  str header = back.get_uri().get_header(str("Reason"));
  uri_unescape(header);
  EXPECT_EQ(t(header), t(reason));
  EXPECT_EQ(t(back.get_parameter(str("index"))), "1");
}

TEST(history_info, incoming_request_uri_is_added_once) {
  struct incoming_case {
    const char* name;
    std::vector<str> history;
    const char* request_uri;
    std::vector<std::string> expected;
  } cases[] = {
      {"no History-Info", {}, "sip:101@example.com", {"<sip:101@example.com>;index=1"}},
      {"another URI last", list({"<sip:a@x.example>;index=1", "<sip:b@x.example>;index=1.2"}), "sip:101@example.com",
       {"<sip:a@x.example>;index=1", "<sip:b@x.example>;index=1.2", "<sip:101@example.com>;index=1.2.1"}},
      {"same URI last", list({"<sip:a@x.example>;index=1", "<sip:101@EXAMPLE.com>;index=1.2"}), "sip:101@example.com",
       {"<sip:a@x.example>;index=1", "<sip:101@EXAMPLE.com>;index=1.2"}},
      {"same URI only in an earlier entry", list({"<sip:101@example.com>;index=1", "<sip:b@x.example>;index=1.1"}),
       "sip:101@example.com",
       {"<sip:101@example.com>;index=1", "<sip:b@x.example>;index=1.1", "<sip:101@example.com>;index=1.1.1"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<str> history = c.history;
    add_incoming_history_info(history, uri(str(c.request_uri)));
    EXPECT_EQ(texts(history), c.expected);
  }
}

TEST(history_info, stored_text_splits_into_whole_entries) {
  struct split_case {
    const char* name;
    const char* text;
    std::vector<std::string> expected;
  } cases[] = {
      {"empty", "", {}},
      {"blanks only", "   ", {}},
      {"two entries", "<sip:a@x>;index=1 <sip:b@x>;index=1.1", {"<sip:a@x>;index=1", "<sip:b@x>;index=1.1"}},
      {"double blank", "<sip:a@x>;index=1  <sip:b@x>;index=1.1", {"<sip:a@x>;index=1", "<sip:b@x>;index=1.1"}},
      {"bare URIs", "sip:a@x;index=1 sip:b@x;index=1.1", {"sip:a@x;index=1", "sip:b@x;index=1.1"}},
      {"quoted display name with blanks", "\"Bob M. Smith\" <sip:b@x>;index=1 <sip:c@x>;index=1.1",
       {"\"Bob M. Smith\" <sip:b@x>;index=1", "<sip:c@x>;index=1.1"}},
      {"escaped quote in the name", "\"A \\\" B\" <sip:b@x>;index=1 <sip:c@x>",
       {"\"A \\\" B\" <sip:b@x>;index=1", "<sip:c@x>"}},
      {"unquoted display name", "Bob Smith <sip:b@x>;index=1 <sip:c@x>", {"Bob Smith <sip:b@x>;index=1", "<sip:c@x>"}},
      {"blank inside the brackets", "<sip:b@x ;index=1> <sip:c@x>", {"<sip:b@x ;index=1>", "<sip:c@x>"}},
      {"unterminated quote", "\"Bob <sip:b@x>;index=1 <sip:c@x>", {"\"Bob <sip:b@x>;index=1 <sip:c@x>"}},
      {"unterminated bracket", "<sip:b@x <sip:c@x", {"<sip:b@x <sip:c@x"}},
      {"words without URI", "just some words", {"just some words"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<str> history = list({"<sip:old@x>;index=9"});
    history_info_split(str(c.text), history);
    EXPECT_EQ(texts(history), c.expected);
  }
  const std::vector<str> entries = list({"\"Bob Smith\" <sip:b@x>;index=1", "<sip:c@x>;index=1.1"});
  std::vector<str> back;
  history_info_split(history_info_text(entries), back);
  EXPECT_EQ(texts(back), texts(entries));
  EXPECT_EQ(t(history_info_text(entries)), "\"Bob Smith\" <sip:b@x>;index=1 <sip:c@x>;index=1.1");
}

class outgoing_history : public routing_world {};

TEST_F(outgoing_history, outgoing_legs_count_on_from_the_call_object) {
  struct outgoing_case {
    const char* name;
    const char* primary_history;
    const char* counter;
    std::vector<std::string> expected;
    const char* counter_after;
  } cases[] = {
      {"nothing stored", "", "", {"<sip:9@carrier.example>;index=1"}, "1"},
      {"first leg", "<sip:100@a.example>;index=1", "",
       {"<sip:100@a.example>;index=1", "<sip:9@carrier.example>;index=1.1"}, "1"},
      {"counter goes on", "<sip:100@a.example>;index=1", "3",
       {"<sip:100@a.example>;index=1", "<sip:9@carrier.example>;index=1.4"}, "4"},
      {"received display name stays one entry", "\"Bob Smith\" <sip:b@x>;index=1 <sip:100@a.example>;index=1.1", "",
       {"\"Bob Smith\" <sip:b@x>;index=1", "<sip:100@a.example>;index=1.1", "<sip:9@carrier.example>;index=1.1.1"},
       "1"},
  };
  const int32_t d = domain();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t cobj = call(d, "<sip:100@a.example>", "<sip:9@a.example>");
    const int32_t primary = leg(cobj, 0, true, "p1");
    cobjs.set(cobj, col_cobjs_leg, str::str_int(primary), false, false);
    cobjs.set(cobj, col_cobjs_history, str(c.counter), false, false);
    legs.set(primary, col_legs_history, str(c.primary_history), false, false);
    std::vector<str> history = list({"<sip:left@over>"});
    add_outgoing_history_info(cobj, uri(str("sip:9@carrier.example")), str(), history);
    EXPECT_EQ(texts(history), c.expected);
    EXPECT_EQ(t(cobjs.get(cobj, col_cobjs_history)), c.counter_after);
    // The primary leg's own list is left as it was.
    EXPECT_EQ(t(legs.get(primary, col_legs_history)), c.primary_history);
  }
}

TEST_F(outgoing_history, a_call_without_primary_leg_still_numbers_its_legs) {
  const int32_t cobj = call(domain(), "<sip:100@a.example>", "<sip:9@a.example>");
  std::vector<str> history;
  add_outgoing_history_info(cobj, uri(str("sip:9@carrier.example")), str(), history);
  add_outgoing_history_info(cobj, uri(str("sip:9@carrier.example")), str(), history);
  EXPECT_EQ(texts(history), (std::vector<std::string>{"<sip:9@carrier.example>;index=2"}));
}

}  // namespace
}  // namespace call_test
