// The end of a call object: its cdr row, the call statistics, what goes
// with the call and who is told.
#include "pbx/call_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/time_text.h"
#include "system/domain_time_standin.h"
#include "tests/pbx/call_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using namespace call_test;

class CallEnd : public call_world {
 protected:
  void SetUp() override {
    call_world::SetUp();
    d = domain();
  }
  std::string field(int32_t record, const str& column) { return t(cdr.get(record, column)); }
  int32_t d = 0;
};

TEST_F(CallEnd, TheCallRecordCarriesTheCallsCells) {
  int32_t c = call(d, "\"Bob\" <sip:5551234@h>", "<sip:100@h>", "rec-1@phone");
  cobjs.set(c, col_cobjs_t0, str("1700000000.250"), false, false);
  cobjs.set(c, col_cobjs_t1, str("1700000003.000"), false, false);
  cobjs.set(c, col_cobjs_wuc, str("w"), false, false);
  cobjs.set(c, col_cobjs_rating, str("4"), false, false);
  cobjs.set(c, col_cobjs_state, str("connected"), false, false);
  delete_cobj_at(c, 1700000010500ULL);
  ASSERT_EQ(cdr.size(), 1);
  int32_t r = cdr.find(col_cdr_i, str("rec-1@phone"));
  ASSERT_NE(r, 0);
  EXPECT_EQ(field(r, col_cdr_d), n(d));
  EXPECT_EQ(field(r, col_cdr_f), "\"Bob\" <sip:5551234@h>");
  EXPECT_EQ(field(r, col_cdr_t), "<sip:100@h>");
  EXPECT_EQ(field(r, col_cdr_w), "w");
  EXPECT_EQ(field(r, col_cdr_r), "4");
  EXPECT_EQ(field(r, col_cdr_n), "");
  EXPECT_EQ(field(r, col_cdr_p), "");
  EXPECT_EQ(field(r, col_cdr_t0), "1700000000.250");
  EXPECT_EQ(field(r, col_cdr_t1), "1700000003.000");
  EXPECT_EQ(field(r, col_cdr_t2), "1700000010.500");
  EXPECT_EQ(field(r, col_cdr_y), t(local_date_yyyymmdd(1700000000, domain_timezone(d))));
  EXPECT_EQ(seen().cdrs, (std::vector<std::string>{"deliver " + n(d) + " " + n(r), "trim"}));
  EXPECT_EQ(seen().fax, std::vector<std::string>{n(c) + " finished"});
  EXPECT_EQ(seen().published, std::vector<int32_t>{d});
}

TEST_F(CallEnd, CountersAndTalkTime) {
  struct Case {
    const char* state;
    const char* t1;
    uint64_t end;
    uint32_t attempted, completed, duration;
  } cases[] = {
      {"alerting", "", 1000000, 1, 0, 0},
      {"idle", "", 1000000, 1, 0, 0},
      {"connected", "1000.000", 1002400, 0, 1, 2},
      {"connected", "1000.000", 1002500, 0, 1, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.state) + " " + std::to_string(k.end));
    call_statistics before = call_stats;
    int32_t c = call(d, "<sip:1@h>", "<sip:2@h>");
    cobjs.set(c, col_cobjs_state, str(k.state), false, false);
    cobjs.set(c, col_cobjs_t0, str("999.000"), false, false);
    cobjs.set(c, col_cobjs_t1, str(k.t1), false, false);
    delete_cobj_at(c, k.end);
    EXPECT_EQ(call_stats.attempted - before.attempted, k.attempted);
    EXPECT_EQ(call_stats.completed - before.completed, k.completed);
    EXPECT_EQ(call_stats.duration - before.duration, k.duration);
  }
}

TEST_F(CallEnd, StarCodeCallsLeaveNoRecordUnlessTheDomainAsks) {
  struct Case {
    const char* setting;
    const char* to;
    bool recorded;
  } cases[] = {{"", "<sip:*78@h>", false},   {"true", "<sip:*78@h>", false}, {"false", "<sip:*78@h>", true},
               {"", "<sip:78*@h>", true},    {"", "<tel:*21>", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.setting) + " " + k.to);
    cdr.clear();
    domains.set(d, col_domains_ignore_star_cdr, str(k.setting), false, false);
    int32_t c = call(d, "<sip:100@h>", k.to, "star@phone");
    int32_t kept = cdrt.create_row(false);
    cdrt.set(kept, col_cdrt_cid, str("star@phone"), false);
    int32_t other = cdre.create_row(false);
    cdre.set(other, col_cdre_cid, str("other@phone"), false);
    delete_cobj(c);
    EXPECT_EQ(cdr.size(), k.recorded ? 1 : 0);
    EXPECT_EQ(cdrt.row_exists(kept), k.recorded);
    EXPECT_TRUE(cdre.row_exists(other));
    cdrt.clear();
    cdre.clear();
  }
}

TEST_F(CallEnd, RecordIdsCaptureNamesAndPrivateCalls) {
  log_capture log;
  // After an attended transfer the moved party's Call-ID names the record.
  int32_t moved = call(d, "<sip:1@h>", "<sip:2@h>", "own@phone");
  cobjs.set(moved, col_cobjs_cdrid, str("moved@phone"), false, false);
  delete_cobj(moved);
  EXPECT_NE(cdr.find(col_cdr_i, str("moved@phone")), 0);
  EXPECT_EQ(cdr.find(col_cdr_i, str("own@phone")), 0);
  // Capture file names: the id in at least four hex digits.
  for (int32_t id : {31, 70000}) {
    cobjs.next_id = id;
    int32_t c = call(d, "<sip:1@h>", "<sip:2@h>", id == 31 ? "p31@phone" : "p70000@phone");
    ASSERT_EQ(c, id);
    cobjs.set(c, col_cobjs_pcap, str("pcap/20260101/0930"), false, false);
    delete_cobj(c);
  }
  EXPECT_EQ(field(cdr.find(col_cdr_i, str("p31@phone")), col_cdr_p), "pcap/20260101/0930-001f.pcap");
  EXPECT_EQ(field(cdr.find(col_cdr_i, str("p70000@phone")), col_cdr_p), "pcap/20260101/0930-11170.pcap");
  // A private call keeps its record but is delivered nowhere.
  seen().cdrs.clear();
  int32_t hidden = call(d, "<sip:1@h>", "<sip:2@h>", "private@phone");
  cobjs.set(hidden, col_cobjs_nolog, str("true"), false, false);
  delete_cobj(hidden);
  int32_t r = cdr.find(col_cdr_i, str("private@phone"));
  EXPECT_EQ(field(r, col_cdr_n), "true");
  EXPECT_EQ(seen().cdrs, std::vector<std::string>{"trim"});
  // A missing start time is filled in; a repeated Call-ID is logged.
  int32_t again = call(d, "<sip:1@h>", "<sip:2@h>", "private@phone");
  delete_cobj(again);
  EXPECT_EQ(cdr.count(col_cdr_i, str("private@phone")), 2);
  EXPECT_TRUE(log.has("Call " + n(again) + ": Fixing timestamp for private@phone"));
  EXPECT_TRUE(log.has_prefix("Call-ID private@phone already used ", 1));
}

TEST_F(CallEnd, ACallWithoutCallIdEndsWithoutRecord) {
  int32_t c = call(d, "<sip:1@h>", "<sip:2@h>", "");
  leg(c, 0, true, "1");
  delete_cobj(c);
  EXPECT_EQ(cdr.size(), 0);
  EXPECT_FALSE(cobjs.row_exists(c));
  EXPECT_EQ(legs.row_count(), 0);
}

TEST_F(CallEnd, EverythingOfTheCallGoesAndTheOwnersAreTold) {
  int32_t hoot = account(d, "700", "hoots");
  int32_t acd = account(d, "701", "acds");
  int32_t ext = account(d, "100");
  int32_t sub = users.get(ext, col_users_id).to_int();
  extensions.set(sub, col_extensions_email_all, str("true"), false, false);
  struct Case {
    int32_t owner;
    std::vector<std::string> owners;
  } cases[] = {{hoot, {"page " + n(hoot)}}, {acd, {"acd " + n(acd)}}, {ext, {}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.owner);
    seen() = {};
    int32_t c = call(d, "<sip:5551234@h>", "<sip:100@h>", "own@phone");
    cobjs.set(c, col_cobjs_iu, str::str_int(k.owner), false, false);
    int32_t a = leg(c, ext, false, "1");
    int32_t b = leg(c, 0, true, "2");
    int32_t other_call = call(d, "<sip:1@h>", "<sip:2@h>", "other@phone");
    int32_t other_leg = leg(other_call, 0, true, "3");
    cobj_set_timeout(static_cast<uint32_t>(other_call), 60000, str("next"), str(), false);
    hangup_call(c, 486, str("Busy Here"), false);
    cobj_set_timeout(static_cast<uint32_t>(c), 60000, str("tocrg"), str(), true);
    crm_notified[str("own@phone")].insert(ext);
    int32_t mail = cdre.create_row(false);
    cdre.set(mail, col_cdre_cid, str("own@phone"), false);
    cdre.set(mail, col_cdre_u, str::str_int(ext), false);
    seen().dirty.clear();
    delete_cobj(c);
    EXPECT_FALSE(cobjs.row_exists(c));
    EXPECT_FALSE(legs.row_exists(a));
    EXPECT_FALSE(legs.row_exists(b));
    EXPECT_TRUE(legs.row_exists(other_leg));
    EXPECT_TRUE(cobj_delete_timers.empty());
    ASSERT_EQ(cobj_timeouts.size(), 1u);
    EXPECT_EQ(cobj_timeouts.front().cobj, static_cast<uint32_t>(other_call));
    EXPECT_TRUE(crm_notified.empty());
    EXPECT_EQ(seen().owners, k.owners);
    EXPECT_EQ(seen().dirty, std::vector<int32_t>{k.owner});
    EXPECT_EQ(seen().cdrs.back(), "email " + n(mail));
    // Nothing happens the second time.
    seen() = {};
    delete_cobj(c);
    EXPECT_TRUE(seen().cdrs.empty());
    hangup_call(other_call, 486, str("Busy Here"), true);
    cdre.clear();
  }
}

}  // namespace
