#include "pbx/trunks/trunk_headers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "scripting/trunk_headers_standin.h"
#include "tests/pbx/routing_world.h"
#include "tests/pbx/trunks/category_levels.h"
#include "tests/support/log_capture.h"

namespace {

using namespace call_test;

std::map<std::string, std::string> script_answer;

// Every output of one build, as "name=value" in the order of the call.
struct built {
  str from, to, pai, ppi, rpi, privacy, pcv, ruri, proxy, other, diversion, location;
};

class trunk_headers : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    tables_extra();
    d = named_domain("a.example");
    domains.set(d, col_domains_ani, str("+4930100"), false, false);
    a = ext(d, "41", {{"first_name", "Al"}});
    users.set(a, col_users_ani, str("+4930141"), false, false);
    trunk = row(trunks, {{&col_trunks_name, "Carrier"},
                         {&col_trunks_domain, n(d)},
                         {&col_trunks_reg_registrar, "sip.carrier.example:5080"},
                         {&col_trunks_reg_user, "4930100"},
                         {&col_trunks_reg_pass, "s3cret"},
                         {&col_trunks_glob, "noplus"}});
    c = call(d, "\"Al\" <sip:41@a.example>", "<sip:+4930222@a.example>");
    primary = leg(c, a, true, "p1");
    cobjs.set(c, col_cobjs_leg, str::str_int(primary), false, false);
    script_answer.clear();
    trunk_headers_script_hook = [](int32_t, std::map<str, str>& headers) {
      for (const auto& [k, v] : script_answer) headers[str(k.c_str())] = str(v.c_str());
    };
  }
  void TearDown() override {
    trunk_headers_script_hook = nullptr;
    locations.clear();
    routing_world::TearDown();
  }
  void tables_extra() {
    locations.set_persist(false);
    locations.clear();
  }

  void set(const str& column, const char* value) { trunks.set(trunk, column, str(value), false, false); }

  built build(const char* destination, bool clip = false) {
    built b;
    b.proxy = str("caller-proxy");
    b.other = str("caller-other");
    b.location = str("caller-location");
    build_trunk_headers(trunk, d, a, c, str(destination), b.from, b.to, b.pai, b.ppi, b.rpi, b.privacy, b.pcv, b.ruri,
                        b.proxy, clip, b.other, b.diversion, b.location);
    return b;
  }

  int32_t d = 0, a = 0, trunk = 0, c = 0, primary = 0;
};

TEST_F(trunk_headers, TemplatesOfATypicalCarrier) {
  set(col_trunks_hru, "{request-uri}");
  set(col_trunks_hf, "{from}");
  set(col_trunks_ht, "{to}");
  set(col_trunks_hpai, "<sip:{ext-ani}@{trunk-host}>");
  set(col_trunks_hpr, "{if clip true}id{fi clip true}");
  set(col_trunks_hcv, "icid-value={icid-value};orig-ioi={orig-ioi}");
  set(col_trunks_icid, "abc");
  built b = build("sip:+4930222@sip.carrier.example");
  EXPECT_EQ(t(b.ruri), "sip:4930222@sip.carrier.example");
  EXPECT_EQ(t(b.from), "\"Al\" <sip:4930141@sip.carrier.example:5080>");
  EXPECT_EQ(t(b.to), "<sip:4930222@a.example;user=phone>");
  EXPECT_EQ(t(b.pai), "<sip:4930141@sip.carrier.example>");
  EXPECT_EQ(t(b.privacy), "");
  EXPECT_EQ(t(b.pcv), "icid-value=abc;orig-ioi=a.example");
  EXPECT_EQ(t(b.ppi), "");
  EXPECT_EQ(t(b.proxy), "caller-proxy");  // no outbound proxy: the caller's value
  EXPECT_EQ(t(b.other), "caller-other");  // no user-defined header: the caller's value
  EXPECT_EQ(t(build("sip:+4930222@x", true).privacy), "id");
}

TEST_F(trunk_headers, DefaultsAndFallbacks) {
  // Empty hf and ht: the built-in identities of the call object.
  built b = build("sip:+4930999@elsewhere");
  EXPECT_EQ(t(b.from), "\"Al\" <sip:41@a.example;user=phone>");
  EXPECT_EQ(t(b.to), "<sip:4930999@a.example;user=phone>");
  // Empty hru: the call object's To, not the destination.
  EXPECT_EQ(t(b.ruri), "sip:+4930222@a.example");
  EXPECT_EQ(t(b.diversion), "");
  // An outbound proxy without scheme gets sip.
  set(col_trunks_outbound_proxy, "proxy.carrier.example;lr");
  EXPECT_EQ(t(build("sip:1@x").proxy), "sip:proxy.carrier.example;lr");
}

TEST_F(trunk_headers, DiversionByTheHdColumn) {
  struct row_case {
    const char* hd;
    const char* stored;
    const char* expected;
  };
  const row_case cases[] = {
      {"", "<sip:50@a.example>;reason=unconditional", ""},
      {"{rfc}", "<sip:50@a.example>;reason=unconditional", "<sip:50@a.example>;reason=unconditional"},
      {"{rfc}", "", ""},
      {"<sip:{ext-user}@{domain}>;reason=unconditional", "", "<sip:41@a.example>;reason=unconditional"},
  };
  for (const row_case& r : cases) {
    SCOPED_TRACE(r.hd);
    set(col_trunks_hd, r.hd);
    cobjs.set(c, col_cobjs_diversion, str(r.stored), false, false);
    EXPECT_EQ(t(build("sip:1@x").diversion), r.expected);
  }
}

TEST_F(trunk_headers, EmergencyCallsClipAndLocation) {
  set(col_trunks_hpr, "{clip} {emergency} {fax} {disa}");
  cobjs.set(c, col_cobjs_priority, str("911"), false, false);
  cobjs.set(c, col_cobjs_flag, str("fax"), false, false);
  EXPECT_EQ(t(build("sip:911@x", true).privacy), "false true false false");
  // No PIDF-LO asked: nothing looked up, the location as passed in.
  EXPECT_EQ(t(build("sip:911@x").location), "caller-location");
  set(col_trunks_pidflo, "true");
  {
    log_capture log(9);
    category_levels levels({log_cat_trunk}, 9);
    EXPECT_EQ(t(build("sip:911@x").location), "caller-location");
    EXPECT_TRUE(log.has("Could not find geolocation for emergency call from user 41", 1));
  }
  const int32_t place = row(locations, {{&col_locations_url, "https://loc.example/41"}, {&col_locations_domain, n(d)}});
  users.set(a, col_users_location, str::str_int(place), false, false);
  EXPECT_EQ(t(build("sip:911@x").location), "<https://loc.example/41>");
  // Not an emergency call: fax and clip read as set.
  cobjs.set(c, col_cobjs_priority, str(), false, false);
  EXPECT_EQ(t(build("sip:1@x", true).privacy), "true false true false");
}

TEST_F(trunk_headers, PasswordIsNoVariableAndNeverDumped) {
  set(col_trunks_hpr, "{trunk-password}");
  set(col_trunks_user_defined_hdr, "X-Account: {trunk-account}{trunk-password}");
  set(col_trunks_reg_account, "acc");
  {
    log_capture log(8);
    category_levels levels({log_cat_trunk}, 8);
    built b = build("sip:1@x");
    EXPECT_EQ(t(b.privacy), "{trunk-password}");
    EXPECT_EQ(t(b.other), "X-Account: acc{trunk-password}");
    for (const std::string& line : log.texts()) EXPECT_EQ(line.find("Variables for"), std::string::npos);
  }
  log_capture log(9);
  category_levels levels({log_cat_trunk}, 9);
  build("sip:1@x");
  bool dumped = false;
  for (const log_entry& e : log.entries()) {
    if (raw_text(e.text) != "Variables for Carrier") continue;
    dumped = true;
    const std::string detail = raw_text(e.extra);
    EXPECT_EQ(detail.find("s3cret"), std::string::npos);
    EXPECT_EQ(detail.find("trunk-password"), std::string::npos);
    EXPECT_NE(detail.find("  \"trunk-account\":\"acc\""), std::string::npos);
    EXPECT_LT(detail.find("\"close\""), detail.find("\"open\""));  // name order
  }
  EXPECT_TRUE(dumped);
}

TEST_F(trunk_headers, ScriptAnswersInsteadOfTemplates) {
  set(col_trunks_code, "carrier");
  set(col_trunks_hf, "{from}");
  set(col_trunks_outbound_proxy, "proxy.example");
  built b = build("sip:+4930222@x");
  EXPECT_EQ(t(b.from), "");  // the script set nothing; templates are not used
  EXPECT_EQ(t(b.proxy), "caller-proxy");
  EXPECT_EQ(t(b.other), "caller-other");
  script_answer = {{"From", "<sip:script@x>"}, {"uri", "sip:1@y"}, {"bogus", "z"}, {"outbound", "sip:p"}};
  b = build("sip:+4930222@x");
  EXPECT_EQ(t(b.from), "<sip:script@x>");
  EXPECT_EQ(t(b.ruri), "sip:1@y");
  EXPECT_EQ(t(b.proxy), "sip:p");
  EXPECT_EQ(t(b.location), "caller-location");
}

}  // namespace
