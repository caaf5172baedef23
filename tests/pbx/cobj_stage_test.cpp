// Progress stages of a call object and the durations they add up.
#include "pbx/cobj_stage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pbx/call_fixture.h"

namespace {

using namespace call_test;

class CobjStage : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    c = call(domain(), "<sip:5551234@h>", "<sip:100@h>");
  }
  std::string cell(const str& column) { return t(cobjs.get(c, column)); }
  int32_t c = 0;
};

TEST_F(CobjStage, StagesAddUpTheirDurations) {
  struct Step {
    const char* stage;
    uint64_t at;  // ms
    const char* st;
    const char* ss;
    const char* dw;
    const char* dr;
    const char* dt;
  } steps[] = {
      {"dw", 10000, "dw", "10.000", "", "", ""},
      {"dr", 25500, "dr", "10.000", "15500", "", ""},
      {"dr", 26000, "dr", "10.000", "15500", "", ""},  // the same stage again changes nothing
      {"dt", 31000, "dt", "10.000", "15500", "5500", ""},
      {"", 91000, "", "", "15500", "5500", "60000"},
      {"", 95000, "", "", "15500", "5500", "60000"},  // no phase open
      {"dr", 100000, "dr", "100.000", "15500", "5500", "60000"},
      {"xx", 101000, "xx", "100.000", "15500", "6500", "60000"},  // another word adds nowhere
      {"", 200000, "", "", "15500", "6500", "60000"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.stage) + " at " + std::to_string(s.at));
    cobj_set_state_at(c, str(s.stage), s.at);
    EXPECT_EQ(cell(col_cobjs_st), s.st);
    EXPECT_EQ(cell(col_cobjs_ss), s.ss);
    EXPECT_EQ(cell(col_cobjs_dw), s.dw);
    EXPECT_EQ(cell(col_cobjs_dr), s.dr);
    EXPECT_EQ(cell(col_cobjs_dt), s.dt);
  }
  EXPECT_EQ(cell(col_cobjs_ds), "101.000");
  EXPECT_EQ(seen().phases, (std::vector<int32_t>{c, c}));  // one per closed phase
}

TEST_F(CobjStage, ClosingWhileHeldAddsTheHoldTime) {
  cobj_set_state_at(c, str("dt"), 1000);
  cobjs.set(c, col_cobjs_hs, str("5.250"), true, true);
  cobjs.set(c, col_cobjs_dh, str("1000"), true, true);
  cobj_set_state_at(c, str(), 9000);
  EXPECT_EQ(cell(col_cobjs_dh), "4750");
  EXPECT_EQ(cell(col_cobjs_hs), "");
  EXPECT_EQ(cell(col_cobjs_dt), "8000");
}

TEST_F(CobjStage, AnAcdCallTellsTheAcdWhenItsPhaseCloses) {
  int32_t primary = leg(c, 0, true, "3");
  cobjs.set(c, col_cobjs_leg, str::str_int(primary), false, false);
  cobjs.set(c, col_cobjs_type, str("acd"), false, false);
  cobj_set_state_at(c, str("dw"), 1000);
  EXPECT_TRUE(seen().owners.empty());
  cobj_set_state_at(c, str(), 2000);
  EXPECT_EQ(seen().owners, std::vector<std::string>{"stage " + n(c) + " " + n(primary)});
}

TEST_F(CobjStage, AnUnknownCallObjectIsLeftAlone) {
  cobj_set_state(c + 1, str("dr"));
  EXPECT_FALSE(cobjs.row_exists(c + 1));
  EXPECT_TRUE(seen().phases.empty());
}

TEST_F(CobjStage, ADisaCallOfALocalAccountReportsItsRinging) {
  int32_t d = cobj_domain(c);
  int32_t ext = account(d, "100");
  int32_t sub = users.get(ext, col_users_id).to_int();
  extensions.set(sub, col_extensions_crm_address, str("https://crm.test"), false, false);
  extensions.set(sub, col_extensions_crm_username, str("u"), false, false);
  extensions.set(sub, col_extensions_crm_password, str("p"), false, false);
  cobjs.set(c, col_cobjs_from, str("<sip:100@h>"), false, false);
  cobjs.set(c, col_cobjs_to, str("<sip:5559876@h>"), false, false);
  cobjs.set(c, col_cobjs_type, str("extcall"), false, false);
  cobj_set_state(c, str("dw"));
  EXPECT_TRUE(seen().crm.empty());
  cobj_set_state(c, str("dr"));
  EXPECT_EQ(seen().crm, std::vector<std::string>{n(ext) + " Outbound 5559876 0"});
  EXPECT_TRUE(seen().events.empty());
}

}  // namespace
