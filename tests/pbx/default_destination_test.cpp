#include "pbx/default_destination.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pbx/routing_world.h"
#include "tests/support/log_capture.h"

namespace {

using namespace call_test;

// The headers of one trunk call.
struct trunk_call {
  const char* request_uri = "sip:999@pbx.example";
  const char* to = "";
  const char* from = "";
  const char* diversion = "";
};

class default_destination : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    d = named_domain("a.example");
    other = named_domain("b.example");
    e100 = ext(d, "100");
    hunt = ext(d, "200", {}, "hunts");
    attendant = ext(d, "300", {}, "attendants");
    off = ext(d, "400");
    users.set(off, col_users_disabled, str("true"), false, false);
    far = ext(other, "+4930123");
  }

  int32_t trunk(const char* rules, std::initializer_list<std::pair<const str*, std::string>> more = {}) {
    int32_t t = row(trunks, {{&col_trunks_domain, n(d)}, {&col_trunks_dial_extension, rules}});
    for (const auto& [column, value] : more) trunks.set(t, *column, str(value.c_str()), false, false);
    return t;
  }

  // "d<domain> a<user>/<alias> <destination>".
  static std::string find(int32_t t, const trunk_call& c) {
    int32_t dom = -1;
    account_alias_ids acc{-1, -1};
    str dest("unset");
    find_default_destination(t, ::uri(str(c.request_uri)), name_addr(str(c.to)), name_addr(str(c.from)),
                             name_addr(str(c.diversion)), dom, acc, dest);
    return "d" + n(dom) + " a" + n(acc.first) + "/" + n(acc.second) + " " + raw_text(dest);
  }

  std::string found(int32_t account, const char* dest) {
    return "d" + n(users.get(account, col_users_domain).to_int()) + " a" + n(account) + "/" +
           raw_text(users.get(account, col_users_alias)) + " " + dest;
  }

  int32_t d = 0, other = 0, e100 = 0, hunt = 0, attendant = 0, off = 0, far = 0;
};

const std::string nothing = "d0 a0/0 ";

TEST_F(default_destination, DomainDefaultWhenTheTrunkHasNoRules) {
  int32_t t = trunk("!");
  EXPECT_EQ(find(t, {"sip:100@pbx"}), found(e100, "100"));
  // The hunt group with the lowest id comes first, the number stays.
  ext(d, "201", {}, "hunts");
  EXPECT_EQ(find(t, {"sip:999@pbx"}), found(hunt, "999"));
  EXPECT_EQ(find(t, {"sip:400@pbx"}), found(hunt, "400"));  // disabled: not the account itself
  domains.set(d, col_domains_defaa, str("300"), false, false);
  EXPECT_EQ(find(t, {"sip:999@pbx"}), found(attendant, "999"));
}

TEST_F(default_destination, DomainDefaultFallsToInterofficeOrNothing) {
  users.clear();
  user_alias.clear();
  int32_t t = trunk("!");
  EXPECT_EQ(find(t, {"sip:999@pbx"}), nothing);
  trunks.set(t, col_trunks_interoffice, str("true"), false, false);
  EXPECT_EQ(find(t, {"sip:999@pbx"}), "d" + n(d) + " a0/0 999");
  EXPECT_EQ(find(t, {"sip:pbx"}), nothing);
}

TEST_F(default_destination, RulesDecideByTheirSource) {
  struct row_case {
    const char* name;
    const char* rules;
    trunk_call call;
    std::string expected;
  };
  std::vector<row_case> cases = {
      {"empty rules: the request number", "", {"sip:100@pbx"}, found(e100, "100")},
      {"empty rules: no default after them", "", {"sip:999@pbx"}, nothing},
      {"plain digits", "100", {}, found(e100, "100")},
      {"plain name in capitals", "Reception", {}, nothing},
      {"second rule decides", "!^9(.*)!\\1!! !^99(.*)!1\\1!", {"sip:9900@pbx"}, found(e100, "100")},
      {"To by T", "!(.*)!\\1!T!", {"sip:999@pbx", "<sip:100@x>"}, found(e100, "100")},
      {"Diversion wins over To and ignores case", "!^ABC(.*)!\\1!ti!",
       {"sip:999@pbx", "<sip:abc999@x>", "", "<sip:abc100@x>"}, found(e100, "100")},
      {"From", "!(.*)!\\1!f!", {"sip:999@pbx", "<sip:999@x>", "<sip:100@x>"}, found(e100, "100")},
      {"From display name, blank written as plus", "!^Front+Desk$!200!fn!",
       {"sip:999@pbx", "", "\"Front Desk\" <sip:1@x>"}, found(hunt, "200")},
      {"From display name, blank as %20", "!^Front%20Desk$!200!fn!",
       {"sip:999@pbx", "", "\"Front Desk\" <sip:1@x>"}, found(hunt, "200")},
      {"To host", "!^sales\\.(.*)$!300!td!", {"sip:999@pbx", "<sip:1@sales.example>"}, found(attendant, "300")},
      {"leg count", "!^0$!100!c!", {}, found(e100, "100")},
      {"fallback when the result names nobody", "!^(7.*)!\\1!u!100", {"sip:999@pbx"}, found(e100, "100")},
      {"empty flags field: fallback read as flags", "!^(7.*)!\\1!!100", {"sip:999@pbx"}, nothing},
      {"disabled account is not found", "", {"sip:400@pbx"}, nothing},
  };
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find(trunk(c.rules), c.call), c.expected);
  }
}

TEST_F(default_destination, InterofficeKeepsANumberWithoutAccount) {
  int32_t t = trunk("", {{&col_trunks_interoffice, "true"}});
  EXPECT_EQ(find(t, {"sip:555@pbx"}), "d" + n(d) + " a0/0 555");
  EXPECT_EQ(find(trunk("Reception", {{&col_trunks_interoffice, "true"}}), {}), "d" + n(d) + " a0/0 Reception");
}

TEST_F(default_destination, LegCountOfTheTrunk) {
  int32_t t = trunk("!^0$!100!c!");
  int32_t c = call(d, "<sip:1@x>", "<sip:2@x>");
  int32_t l = leg(c, 0, true, "5");
  legs.set(l, col_legs_trunk, str::str_int(t), false, false);
  EXPECT_EQ(find(t, {}), nothing);
}

TEST_F(default_destination, GlobalTrunkFindsAccountsOfOtherDomains) {
  EXPECT_EQ(find(trunk(""), {"sip:+4930123@pbx"}), nothing);
  int32_t t = trunk("", {{&col_trunks_global, "true"}});
  EXPECT_EQ(find(t, {"sip:+4930123@pbx"}), found(far, "+4930123"));
  int32_t b = trunk("!", {{&col_trunks_global, "true"}});
  EXPECT_EQ(find(b, {"sip:+4930123@pbx"}), found(far, "+4930123"));
  EXPECT_EQ(find(trunk("!^x!y!u!+4930123", {{&col_trunks_global, "true"}}), {}), found(far, "+4930123"));
}

TEST_F(default_destination, EpidByTheNumberAsReceivedNeverByAnEmptyOne) {
  users.set(attendant, col_users_epid, str("5551"), false, false);
  int32_t t = trunk("", {{&col_trunks_use_epid, "true"}});
  EXPECT_EQ(find(t, {"sip:5551@pbx"}), found(attendant, "5551"));
  // A display-name rule has no number: the EPID lookup must not take the
  // first account without an EPID.
  int32_t byname = trunk("!^Bob$!200!fn!", {{&col_trunks_use_epid, "true"}});
  EXPECT_EQ(find(byname, {"sip:5551@pbx", "", "\"Bob\" <sip:1@x>"}), found(hunt, "200"));
}

TEST_F(default_destination, MissingTrunkFindsNothingAndSaysSo) {
  log_capture log(9);
  system_log.level[log_cat_trunk] = 9;
  EXPECT_EQ(find(999, {"sip:100@pbx"}), nothing);
  EXPECT_EQ(find(trunk("!^7!1!u! !^8!1!u!"), {"sip:100@pbx"}), nothing);
  system_log.level[log_cat_trunk] = 0;
  int misses = 0;
  for (const std::string& line : log.texts()) misses += line.rfind("User ", 0) == 0;
  EXPECT_EQ(misses, 3);
}

TEST_F(default_destination, GarbageRulesAndHeadersDoNotCrash) {
  const char* rules[] = {"!", "!!", "!!!", "!!!!", "!(!x!u!", "![!x!u!", "\r\n", "!(.*)!\\9!u!",
                         "!((((((((((.*))))))))))!\\1!tfidnc!", "\xff\xfe\xfd\xfc", "! ! ! !", "!%zz!1!fn!"};
  for (const char* r : rules) {
    SCOPED_TRACE(r);
    int32_t t = trunk(r);
    find(t, {"sip:%00%ff@pbx", "<sip:\xff@x>", "\"\\\" <sip:1@x>", "garbage"});
  }
}

}  // namespace
