// Caller identity of incoming calls: the identity a phone presents, the
// header a trunk names, the domain and extension of a trunk call, and the
// association of a trunk call with an extension by cell-phone number or
// Teams account.
#include "pbx/trunk_caller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pbx/user_accessors.h"
#include "pbx/trunk_call_association.h"
#include "tests/pbx/routing_world.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace call_test {
namespace {

std::string text_of(name_addr n) { return t(n.compose()); }

class trunk_caller : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    cells.set_persist(false), cells.clear();
    a = named_domain("a.example");
    b = named_domain("b.example");
    e40 = ext(a, "40");
    teams_ext = ext(a, "41", {{"euse", "teams"}});
    other = ext(b, "+4971112345");
  }
  void TearDown() override {
    cells.clear();
    routing_world::TearDown();
  }

  int32_t trunk(std::initializer_list<std::pair<const str*, std::string>> cells_) { return row(trunks, cells_); }
  void cell(const char* number, int32_t account) {
    row(cells, {{&col_cells_number, number}, {&col_cells_user, n(account)}});
  }

  int32_t a = 0, b = 0, e40 = 0, teams_ext = 0, other = 0;
};

TEST_F(trunk_caller, a_phone_is_identified_by_its_preferred_identity_unless_told_from) {
  incoming_call_info call;
  call.from = name_addr(str("<sip:40@a.example>"));
  EXPECT_EQ(text_of(user_call_identity(call)), "<sip:40@a.example>");
  call.ppi = "\"Boss\" <sip:41@a.example>";
  EXPECT_EQ(text_of(user_call_identity(call)), "\"Boss\" <sip:41@a.example>");
  setting(reg_ext_field, "from");
  EXPECT_EQ(text_of(user_call_identity(call)), "<sip:40@a.example>");
}

TEST_F(trunk_caller, the_trunk_names_the_header_and_a_missing_one_gives_the_from) {
  struct source_case {
    const char* from_source;
    const char* pai;
    const char* ppi;
    const char* rpi;
    const char* override_name;
    const char* source;
    const char* caller;
  };
  const source_case cases[] = {
      {"pai", "<sip:+4930111@c>", "<sip:+4930222@c>", "", "", "pai", "<sip:+4930111@c>"},
      {"pai", "", "<sip:+4930222@c>", "", "", "from", "<sip:1@from.example>"},
      {"PAI", "<sip:+4930111@c>", "", "", "", "from", "<sip:1@from.example>"},
      {"ppi", "<sip:+4930111@c>", "<sip:+4930222@c>", "", "", "ppi", "<sip:+4930222@c>"},
      {"rpi", "", "", "\"Ann\" <sip:+4930333@c>;party=calling;screen=yes;privacy=off", "", "rpi",
       "\"Ann\" <sip:+4930333@c>"},
      {"rpi", "", "", "", "", "from", "<sip:1@from.example>"},
      {"", "<sip:+4930111@c>", "", "", "", "from", "<sip:1@from.example>"},
      {"pai", "\"Net\" <sip:+4930111@c>", "", "", "Desk", "pai", "\"Desk\" <sip:+4930111@c>"},
      {"other", "", "", "", "Desk", "from", "Desk <sip:1@from.example>"},
  };
  for (const source_case& c : cases) {
    SCOPED_TRACE(std::string(c.from_source) + " " + c.source);
    const int32_t tr = trunk({{&col_trunks_from_source, c.from_source}});
    incoming_call_info call;
    call.from = name_addr(str("<sip:1@from.example>"));
    call.pai = c.pai, call.ppi = c.ppi, call.rpi = c.rpi, call.display_override = c.override_name;
    str source("unset");
    EXPECT_EQ(text_of(trunk_caller_identity(tr, call, source)), c.caller);
    EXPECT_EQ(t(source), c.source);
  }
}

TEST_F(trunk_caller, damaged_identity_headers_give_a_caller_without_crashing) {
  const char* const damaged[] = {"<", ">", "\"", "<sip:", ";;;", "\"a\" <sip:x@y;party=", "<<sip:a@b>>", "\xff\x00"};
  for (const char* word : {"pai", "ppi", "rpi"}) {
    const int32_t tr = trunk({{&col_trunks_from_source, word}});
    for (const char* text : damaged) {
      incoming_call_info call;
      call.from = name_addr(str("<sip:1@from.example>"));
      call.pai = text, call.ppi = text, call.rpi = text;
      str source;
      name_addr caller = trunk_caller_identity(tr, call, source);
      caller.compose();
      EXPECT_EQ(t(source), word);
    }
  }
}

TEST_F(trunk_caller, a_trunk_call_gets_its_domain_and_extension) {
  log_capture log;
  log_levels levels({log_cat_trunk}, 9);
  incoming_call_info call;
  call.from = name_addr(str("<sip:+4930999@carrier>"));
  call.request_uri = ::uri(str("sip:+4971112345@pbx"));
  call.to = name_addr(str("<sip:+4971112345@pbx>"));
  int32_t domain = -1, extension = -1;
  name_addr caller;
  str source;
  resolve_trunk_call(trunk({{&col_trunks_domain, n(a)}}), call, domain, extension, caller, source);
  EXPECT_EQ(domain, a);
  EXPECT_EQ(extension, 0);
  EXPECT_EQ(t(source), "from");
  EXPECT_EQ(text_of(caller), "<sip:+4930999@carrier>");
  // A trunk of every domain takes the destination's.
  resolve_trunk_call(trunk({{&col_trunks_global, "true"}, {&col_trunks_domain, n(a)}}), call, domain, extension,
                     caller, source);
  EXPECT_EQ(domain, b);
  EXPECT_TRUE(has_line(log, log_cat_trunk, 8, "Global trunk sends call into domain b.example"));
  // Written in any letter case, the trunk is still one of every domain:
  // its own domain column plays no part.
  log.reset();
  resolve_trunk_call(trunk({{&col_trunks_global, "TRUE"}, {&col_trunks_domain, n(a)}}), call, domain, extension,
                     caller, source);
  EXPECT_NE(domain, a);
  EXPECT_TRUE(has_line(log, log_cat_trunk, 8, "Global trunk sends call into domain " + t(domain_name(domain))));
  call.request_uri = ::uri(str("sip:+4900000@pbx"));
  call.to = name_addr(str("<sip:+4900000@pbx>"));
  resolve_trunk_call(trunk({{&col_trunks_global, "true"}}), call, domain, extension, caller, source);
  EXPECT_EQ(domain, 0);
  EXPECT_TRUE(has_line(log, log_cat_trunk, 8, "Global trunk sends call into domain "));
  // The cell phone of an extension makes it the extension's call.
  domains.set(a, col_domains_trust_callerid, str("true"), false, false);
  cell("+4930999", e40);
  resolve_trunk_call(trunk({{&col_trunks_domain, n(a)}}), call, domain, extension, caller, source);
  EXPECT_EQ(extension, e40);
}

TEST_F(trunk_caller, cell_phone_numbers_associate_only_trusted_numbers_of_the_domain) {
  const int32_t plain = trunk({}), stir = trunk({{&col_trunks_stir, "A"}});
  cell("+4930111", other);  // an extension of another domain
  cell("+4930111", e40);
  const std::vector<str> none;
  log_capture log;
  log_levels levels({log_cat_trunk}, 9);
  EXPECT_EQ(associate_call_with_extension(a, str("+4930111"), 0, none), 0);
  EXPECT_EQ(log.count(), 0u);
  EXPECT_EQ(associate_call_with_extension(a, str("+4930111"), plain, none), 0);
  EXPECT_TRUE(has_line(log, log_cat_trunk, 9, "Could not associate number +4930111 with an extension cell phone number"));
  domains.set(a, col_domains_trust_callerid, str("true"), false, false);
  EXPECT_EQ(associate_call_with_extension(a, str("+4930111"), plain, none), e40);
  EXPECT_TRUE(has_line(log, log_cat_trunk, 8, "Associate call with extension 40 because cell phone number +4930111 matches"));
  EXPECT_EQ(associate_call_with_extension(a, str("+4930111;verstat=TN-Validation-Passed"), stir, none), e40);
  EXPECT_EQ(associate_call_with_extension(a, str("+4930111;verstat=TN-Validation-Passed"), plain, none), 0);
  EXPECT_EQ(associate_call_with_extension(a, str("4930111"), plain, none), 0);
  EXPECT_EQ(associate_call_with_extension(b, str("+4930111"), plain, none), 0);  // b does not trust
}

TEST_F(trunk_caller, teams_trunks_associate_teams_extensions_by_number_or_first_history_entry) {
  const int32_t teams = trunk({{&col_trunks_teams, "True"}}), plain = trunk({});
  struct teams_case {
    const char* name;
    int32_t trunk;
    const char* number;
    std::vector<str> history;
    int32_t expected;
  };
  const std::vector<teams_case> cases = {
      {"teams extension by number", teams, "+41", {}, teams_ext},
      {"not a teams trunk", plain, "+41", {}, 0},
      {"plain extension ends the search", teams, "40", {str("<sip:41@a.example>;index=1")}, 0},
      {"history of the first level", teams, "+999", {str("<sip:40@a.example>;index=1"), str("<sip:41@x>;index=1")},
       teams_ext},
      {"history of other levels", teams, "+999", {str("<sip:41@a.example>;index=1.1"), str("<sip:41@x>;index=2")}, 0},
      {"damaged history", teams, "", {str("<"), str(";index=1"), str("<tel:>;index=1")}, 0},
  };
  for (const teams_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(associate_call_with_extension(a, str(c.number), c.trunk, c.history), c.expected);
  }
}

}  // namespace
}  // namespace call_test
