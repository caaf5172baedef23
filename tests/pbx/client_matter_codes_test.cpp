// Client matter codes: renaming the recordings that wait for the code, a
// caller-given code that cannot move a file out of the recordings folder,
// and the two rules that make codes up.
#include "pbx/client_matter_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/soap_tags.h"
#include "pbx/cdr_records_standin.h"
#include "tests/pbx/call_fixture.h"

namespace {

using namespace call_test;

class ClientMatterCodes : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    d = domain();
    c = call(d, "<sip:4711@example.com>", "<sip:123@example.com>", "k");
    l = leg(c, 0, false, "7");
    posted_down.clear();
  }
  void recordings(std::initializer_list<const char*> names) {
    std::vector<call_recording> list;
    for (const char* name : names) {
      call_recording r;
      r.id = str("tape");
      r.filename = str(name);
      list.push_back(r);
    }
    legs.set(l, col_legs_reci, call_recordings_json(list), true, true);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const call_recording& r : parse_call_recordings(legs.get(l, col_legs_reci))) out.push_back(t(r.filename));
    return out;
  }
  std::vector<std::string> renames() {
    return posted_kind(soap_kind_change_record_filename, {soap_tag_call_id, soap_tag_record_target});
  }
  int32_t d = 0, c = 0, l = 0;
};

TEST_F(ClientMatterCodes, SettingTheCodeRenamesWaitingRecordings) {
  struct rename_case {
    const char* name;
    const char* code;
    std::vector<const char*> before;
    std::vector<std::string> after;
    std::vector<std::string> posted;  // "<leg id>|<new name>"
  } cases[] = {
      {"one waiting, one not", "4711", {"recordings/a-%cmc%.wav", "recordings/b.wav"},
       {"recordings/a-4711.wav", "recordings/b.wav"}, {"7|recordings/a-4711.wav"}},
      {"only the first placeholder", "42", {"recordings/%cmc%-%cmc%.wav"}, {"recordings/42-%cmc%.wav"},
       {"7|recordings/42-%cmc%.wav"}},
      {"no recordings", "1", {}, {}, {}},
      {"separators and dots dropped from the code", "../x/..\\y\x01z", {"recordings/%cmc%.wav"},
       {"recordings/xyz.wav"}, {"7|recordings/xyz.wav"}},
      {"a name that would leave the folder stays", "..", {"recordings/..%cmc%/a.wav"},
       {"recordings/..%cmc%/a.wav"}, {}},
  };
  for (const rename_case& k : cases) {
    SCOPED_TRACE(k.name);
    recordings(std::initializer_list<const char*>());
    std::vector<call_recording> list;
    for (const char* name : k.before) {
      call_recording r;
      r.filename = str(name);
      list.push_back(r);
    }
    legs.set(l, col_legs_reci, call_recordings_json(list), true, true);
    posted_down.clear();
    set_client_matter_code(c, str(k.code));
    EXPECT_EQ(t(cobjs.get(c, col_cobjs_cmc)), k.code);  // the record keeps the code as given
    EXPECT_EQ(names(), k.after);
    EXPECT_EQ(renames(), k.posted);
  }
}

TEST_F(ClientMatterCodes, RecordingsOfOtherCallsAreLeftAlone) {
  const int32_t other = call(d, "<sip:1@example.com>", "<sip:2@example.com>", "o");
  const int32_t other_leg = leg(other, 0, false, "8");
  legs.set(other_leg, col_legs_reci, str("[{\"id\":\"tape\",\"filename\":\"recordings/%cmc%.wav\"}]"), true, true);
  set_client_matter_code(c, str("5"));
  EXPECT_TRUE(renames().empty());
  set_client_matter_code(999999, str("5"));  // no such call: nothing
  EXPECT_TRUE(renames().empty());
}

TEST_F(ClientMatterCodes, CountingRule) {
  EXPECT_EQ(t(generate_client_matter_code(c, d, str("A4"))), "0001");
  EXPECT_EQ(t(domains.get(d, col_domains_last_cmc)), "0001");
  EXPECT_EQ(t(generate_client_matter_code(c, d, str("A4"))), "0002");
  EXPECT_EQ(t(cobjs.get(c, col_cobjs_cmc)), "0002");
  domains.set(d, col_domains_last_cmc, str("99"), true, true);
  EXPECT_EQ(t(generate_client_matter_code(c, d, str("A2"))), "100");  // wider than w when it must be
}

TEST_F(ClientMatterCodes, RandomRuleAvoidsCodesInTheAddressBook) {
  std::srand(7);
  // Occupy half the one-digit codes: a fresh one is found (20 tries each).
  for (const char* taken : {"0", "1", "2", "3", "4"})
    row(adrbook, {{&col_adrbook_domain, n(d)}, {&col_adrbook_cmc, taken}});
  for (int i = 0; i < 20; ++i) {
    const std::string code = t(generate_client_matter_code(c, d, str("R1")));
    EXPECT_GE(code, "5") << code;
    EXPECT_EQ(code.size(), 1u);
  }
  const std::string six = t(generate_client_matter_code(c, d, str("R6")));
  EXPECT_EQ(six.size(), 6u);
  EXPECT_EQ(six.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(t(generate_client_matter_code(c, d, str("R100000"))).size(), 32u);  // bounded
}

TEST_F(ClientMatterCodes, EmptyAndUnknownRules) {
  set_client_matter_code(c, str("earlier"));
  EXPECT_EQ(t(generate_client_matter_code(c, d, str())), "");
  EXPECT_EQ(t(cobjs.get(c, col_cobjs_cmc)), "earlier");  // an empty rule sets nothing
  EXPECT_EQ(t(generate_client_matter_code(c, d, str("X3"))), "");
  EXPECT_EQ(t(cobjs.get(c, col_cobjs_cmc)), "");  // another rule clears it
}

}  // namespace
