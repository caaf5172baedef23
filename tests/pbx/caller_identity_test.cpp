#include "pbx/caller_identity.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/pbx/routing_world.h"
#include "tests/support/log_capture.h"

namespace {

using namespace call_test;

class caller_identity : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    a = named_domain("a.example");
    b = named_domain("b.example");
    e40 = ext(a, "40");
    e41 = ext(a, "41");
    global = ext(b, "+4971112345");
    hunt = ext(a, "45", {}, "hunts");
    off = ext(a, "46");
    users.set(off, col_users_disabled, str("true"), false, false);
    plain = row(trunks, {{&col_trunks_domain, n(a)}});
    associated = row(trunks, {{&col_trunks_domain, n(b)}, {&col_trunks_aadr, "x"}, {&col_trunks_from_source, "pai"}});
  }

  // "d<domain> a<account> t<trunk> l<0|1> <source> <caller URI>" of one
  // record.
  std::string identify(const char* trunk, const char* from, const char* to, const char* ruri, const char* ppi = "",
                       const char* pai = "") {
    incoming_call_info call;
    call.trunk = trunk;
    call.from = name_addr(str(from));
    call.to = name_addr(str(to));
    call.request_uri = ::uri(str(ruri));
    call.ppi = ppi;
    call.pai = pai;
    int32_t d = -1, acc = -1, t = -1;
    bool loop = true;
    name_addr caller(str("<sip:unset@x>"));
    str source("unset");
    identify_caller(call, d, acc, t, loop, caller, source);
    return "d" + n(d) + " a" + n(acc) + " t" + n(t) + " l" + (loop ? "1 " : "0 ") + raw_text(source) + " " +
           raw_text(caller.get_uri().to_string());
  }

  int32_t a = 0, b = 0, e40 = 0, e41 = 0, global = 0, hunt = 0, off = 0, plain = 0, associated = 0;
};

TEST_F(caller_identity, DomainAccountTrunkAndCallerByTheRules) {
  std::string tp = n(plain), ta = n(associated);
  struct row_case {
    const char* name;
    std::string got;
    std::string expected;
  };
  const row_case cases[] = {
      {"extension by From", identify("", "<sip:40@a.example>", "<sip:41@a.example>", "sip:41@a.example"),
       "d" + n(a) + " a" + n(e40) + " t0 l0 extension sip:40@a.example"},
      {"extension name in upper case", identify("", "<sip:40@A.EXAMPLE>", "<sip:41@a.example>", "sip:41@a.example"),
       "d" + n(a) + " a" + n(e40) + " t0 l0 extension sip:40@A.EXAMPLE"},
      {"identity header wins over From",
       identify("", "<sip:99@a.example>", "<sip:40@a.example>", "sip:40@a.example", "<sip:41@a.example>"),
       "d" + n(a) + " a" + n(e41) + " t0 l0 extension sip:41@a.example"},
      {"hunt group is no caller", identify("", "<sip:45@a.example>", "<sip:40@a.example>", "sip:40@a.example"),
       "d0 a0 t0 l0 unset sip:unset@x"},
      {"disabled extension is no caller", identify("", "<sip:46@a.example>", "<sip:40@a.example>", "sip:40@a.example"),
       "d0 a0 t0 l0 unset sip:unset@x"},
      {"loopback, owned global To", identify("lo", "<sip:1@c.example>", "<sip:+4971112345@x>", "sip:9@a.example"),
       "d" + n(b) + " a0 t0 l1 from sip:1@c.example"},
      {"loopback, unowned global To", identify("lo", "<sip:1@c.example>", "<sip:+4971100000@x>", "sip:9@a.example"),
       "d0 a0 t0 l1 from sip:1@c.example"},
      {"loopback, request URI names a domain", identify("lo", "<sip:1@c.example>", "<sip:50@x>", "sip:9@b.example"),
       "d" + n(b) + " a0 t0 l1 from sip:1@c.example"},
      {"loopback, nothing known", identify("lo", "<sip:40@a.example>", "<sip:50@x>", "sip:9@nowhere.example"),
       "d0 a0 t0 l0 unset sip:unset@x"},
      {"trunk with addresses wins over the extension",
       identify(ta.c_str(), "<sip:40@a.example>", "<sip:50@b.example>", "sip:50@b.example", "<sip:40@a.example>",
                "<sip:+155512@carrier>"),
       "d" + n(b) + " a0 t" + ta + " l0 pai sip:+155512@carrier"},
      {"trunk without addresses: the extension wins", identify(tp.c_str(), "<sip:40@a.example>", "<sip:5@a.example>", "sip:5@a.example"),
       "d" + n(a) + " a" + n(e40) + " t0 l0 extension sip:40@a.example"},
      {"trunk without addresses, outside caller", identify(tp.c_str(), "<sip:+1555@carrier>", "<sip:5@a.example>", "sip:5@a.example"),
       "d" + n(a) + " a0 t" + tp + " l0 from sip:+1555@carrier"},
      {"empty record", identify("", "", "", ""), "d0 a0 t0 l0 unset sip:unset@x"},
  };
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
}

TEST_F(caller_identity, GlobalTrunkSendsTheCallIntoTheDestinationsDomain) {
  int32_t shared = row(trunks, {{&col_trunks_domain, n(a)},
                                {&col_trunks_global, "true"},
                                {&col_trunks_aadr, "x"},
                                {&col_trunks_dial_extension, ""}});
  std::string ts = n(shared);
  EXPECT_EQ(identify(ts.c_str(), "<sip:+1555@carrier>", "<sip:+4971112345@x>", "sip:+4971112345@carrier"),
            "d" + n(b) + " a0 t" + ts + " l0 from sip:+1555@carrier");
  // No destination found: no domain.
  EXPECT_EQ(identify(ts.c_str(), "<sip:+1555@carrier>", "<sip:7@x>", "sip:7@carrier"),
            "d0 a0 t" + ts + " l0 from sip:+1555@carrier");
}

TEST_F(caller_identity, ExtFieldFromUsesTheFrom) {
  const char* value = "from";
  saved_settings.emplace_back(reg_ext_field, ctrl_read_registry(reg_ext_field));
  ctrl_write_registry(reg_ext_field, str(value), false);
  EXPECT_EQ(identify("", "<sip:40@a.example>", "<sip:5@a.example>", "sip:5@a.example", "<sip:41@a.example>"),
            "d" + n(a) + " a" + n(e40) + " t0 l0 extension sip:40@a.example");
}

TEST_F(caller_identity, MarkCallPrivateNeedsThePermissionAndWritesOnce) {
  int32_t g = row(groups, {{&col_groups_domain, n(a)}});
  row(group_permissions, {{&col_group_permissions_ref, n(g)}, {&col_group_permissions_name, "privacy"}});
  row(group_members, {{&col_group_members_ref, n(g)}, {&col_group_members_user, n(e40)}});
  int32_t c1 = call(a, "<sip:40@a.example>", "<sip:41@a.example>", "c1@pbx");
  int32_t c2 = call(a, "<sip:41@a.example>", "<sip:40@a.example>", "c2@pbx");
  log_capture log(9);
  const uint32_t saved_app = system_log.level[log_cat_app];
  system_log.level[log_cat_app] = 9;
  mark_call_private(c1, e40);
  mark_call_private(c1, e40);  // already private: no second line
  mark_call_private(c2, e41);  // no permission
  mark_call_private(999, e40);  // no call object
  system_log.level[log_cat_app] = saved_app;
  EXPECT_EQ(cobjs.get(c1, col_cobjs_nolog), str("true"));
  EXPECT_EQ(cobjs.get(c2, col_cobjs_nolog), str());
  EXPECT_FALSE(cobjs.row_exists(999));
  int marks = 0;
  for (const std::string& line : log.texts()) marks += line == "Mark call c1@pbx as private";
  EXPECT_EQ(marks, 1);
}

TEST_F(caller_identity, AddressBookNameOnlyForExtensions) {
  row(adrbook, {{&col_adrbook_domain, n(a)}, {&col_adrbook_number, "+15551234"}, {&col_adrbook_first, "Ann"},
                {&col_adrbook_name, "Lee"}});
  row(adrbook, {{&col_adrbook_domain, n(a)}, {&col_adrbook_user, n(e40)}, {&col_adrbook_mobile, "+15559999"},
                {&col_adrbook_company, "Own Co"}});
  struct row_case {
    const char* name;
    int32_t account;
    const char* caller;
    const char* expected;
  };
  const row_case cases[] = {
      {"domain book", e40, "\"x\" <sip:+15551234@carrier>;tag=9", "\"Ann Lee\" <sip:+15551234@carrier>;tag=9"},
      {"own book by mobile", e40, "<sip:+15559999@carrier>", "Own Co <sip:+15559999@carrier>"},
      {"other extension does not see the own book", e41, "\"x\" <sip:+15559999@carrier>",
       "\"x\" <sip:+15559999@carrier>"},
      {"no entry keeps the name", e40, "\"Bob\" <sip:+15550000@carrier>", "\"Bob\" <sip:+15550000@carrier>"},
      {"tel URI", e40, "<tel:+15551234>", "Ann Lee <tel:+15551234>"},
      {"hunt group: unchanged", hunt, "\"x\" <sip:+15551234@carrier>", "\"x\" <sip:+15551234@carrier>"},
      {"no user part: unchanged", e40, "\"x\" <sip:carrier>", "\"x\" <sip:carrier>"},
  };
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.name);
    name_addr in(str(c.caller));
    name_addr out = apply_adrbook_caller_name(a, c.account, in);
    EXPECT_EQ(raw_text(out.to_string()), c.expected);
    EXPECT_EQ(raw_text(in.to_string()), c.caller);
  }
}

}  // namespace
