// Reading and writing system settings: the codec list normalised on read,
// posts down the bus on every write, side effects only for changed values,
// the save of the settings file, and the start-up post of all settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tests/support/down_messages.h"
#include "db/settings/registry.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "foundation/str.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"

namespace {

// Every value is saved and restored, the side effects of the tests undone
// by writing the old values back.
class SettingsRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < registry_size; i++) saved.push_back(read_registry_unchecked(i));
    for (int c = 0; c < 24; c++) saved_levels.push_back(log_level_of(c));
    take_down_messages();
    cobjs_persist = cobjs.persist;
    legs_persist = legs.persist;
  }
  void TearDown() override {
    for (int i = 0; i < registry_size; i++) set_registry_value(i, saved[i]);
    for (int c = 0; c < 24; c++) set_log_level(c, str::str_int(saved_levels[c]));
    cobjs.set_persist(cobjs_persist);
    legs.set_persist(legs_persist);
    take_down_messages();
  }
  // The posts made since the test began, as "kind name value".
  std::vector<std::string> posts() {
    for (const str& message : take_down_messages()) posted.push_back(message);
    std::vector<std::string> out;
    for (const str& message : posted) {
      std::string m = soap_text(message);
      for (char& c : m)
        if (c == '\t') c = ' ';
      out.push_back(m);
    }
    return out;
  }
  std::vector<str> saved;
  std::vector<int> saved_levels;
  std::vector<str> posted;  // taken off the down queue since the test began
  bool cobjs_persist = true;
  bool legs_persist = true;
};

TEST_F(SettingsRegistry, CodecPreferenceIsNormalisedOnRead) {
  const std::pair<const char*, const char*> cases[] = {
      {"0 8 9 18", "0 8 9 18"},
      {"ULaw  G722 opus 101 pcmu", "0 9 opus 101"},
      {"", ""},
      {"g729 GSM l16 g726 alaw iLBC", "18 3 10 2 8 ilbc"},
      {"-5 - 8- 0x12 8 8", "-5 8 8"},
      {"  ", ""},
      {" opus ", "opus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    ctrl_write_registry(reg_codec_preference, str(c.first), false);
    EXPECT_EQ(to_std(ctrl_read_registry(reg_codec_preference)), c.second);
    // The store keeps what was written; the post carries the normalised list.
    EXPECT_EQ(to_std(read_registry_unchecked(reg_codec_preference)), c.first);
    EXPECT_EQ(posts().back(), std::string("60 codec_preference ") + c.second);
  }
}

TEST_F(SettingsRegistry, IndexesOutsideTheCatalogueDoNothing) {
  EXPECT_EQ(to_std(ctrl_read_registry(registry_size)), "");
  EXPECT_EQ(to_std(ctrl_read_registry(-1)), "");
  EXPECT_EQ(to_std(read_registry_unchecked(registry_size)), "");
  EXPECT_EQ(to_std(registry_value(-1)), "");
  ctrl_write_registry(registry_size, str("x"), true);
  ctrl_write_registry(-1, str("x"), false);
  ctrl_write_setting(registry_size, str("x"));
  set_registry_value(registry_size, str("x"));
  EXPECT_TRUE(posts().empty());
  EXPECT_EQ(to_std(ctrl_read_registry(registry_size)), "");
}

TEST_F(SettingsRegistry, SideEffectRunsOnlyForAChangedValue) {
  const int sip = registry_log_category(reg_log_event_sip);
  ASSERT_EQ(sip, 1);
  ctrl_write_registry(reg_log_event_sip, str("7"), false);
  EXPECT_EQ(log_level_of(sip), 7);
  // The same value again: posted, but the level set meanwhile stays.
  set_log_level(sip, str("3"));
  ctrl_write_registry(reg_log_event_sip, str("7"), false);
  EXPECT_EQ(log_level_of(sip), 3);
  EXPECT_EQ(posts(), (std::vector<std::string>{"60 log_event_sip 7", "60 log_event_sip 7"}));
  // ctrl_write_setting stores and posts without the side effect.
  ctrl_write_setting(reg_log_event_sip, str("9"));
  EXPECT_EQ(log_level_of(sip), 3);
  EXPECT_EQ(to_std(ctrl_read_registry(reg_log_event_sip)), "9");
  EXPECT_EQ(posts().back(), "60 log_event_sip 9");
}

TEST_F(SettingsRegistry, LogCategoriesFollowTheirSettings) {
  const std::pair<int, int> pairs[] = {{reg_log_event_general, 0}, {reg_log_event_snmp, 7},  {reg_log_event_ldap, 14},
                                       {reg_log_event_config, 16},  {reg_log_event_trunk, 8}, {reg_log_event_tls, 13},
                                       {reg_log_event_acme, 17},    {reg_log_event_rps, 23},  {reg_log_event_dns, 18},
                                       {reg_log_event_crm, 22}};
  for (const auto& p : pairs) EXPECT_EQ(registry_log_category(p.first), p.second) << p.first;
  EXPECT_EQ(registry_log_category(reg_log_sip_routing), -1);
  EXPECT_EQ(registry_log_category(reg_key_log_file), -1);
  ctrl_write_registry(reg_log_event_dns, str("8"), false);
  EXPECT_EQ(log_level_of(18), 8);
}

TEST_F(SettingsRegistry, PersistenceOfCallTablesNeedsExactTrue) {
  ctrl_write_registry(reg_write_cobjs_to_fs, str("true"), false);
  EXPECT_TRUE(cobjs.persist);
  ctrl_write_registry(reg_write_cobjs_to_fs, str("TRUE"), false);
  EXPECT_FALSE(cobjs.persist);
  ctrl_write_registry(reg_write_legs_to_fs, str("true"), false);
  EXPECT_TRUE(legs.persist);
  ctrl_write_registry(reg_write_legs_to_fs, str("yes"), false);
  EXPECT_FALSE(legs.persist);
}

// The hooks of the side effects that belong to the layers above, as a test
// sees them: one line per call, "<hook> <argument>", in order.
class SettingHooks : public SettingsRegistry {
 protected:
  void SetUp() override {
    SettingsRegistry::SetUp();
    calls().clear();
    saved_drop = drop_certificates;
    saved_request = request_certificates;
    saved_levels = apply_thread_level_setting;
    saved_tunnel = restart_tunnel_client;
    drop_certificates = [](const std::vector<str>& names) {
      for (const str& name : names) calls().push_back("drop " + to_std(name));
    };
    request_certificates = [](const std::vector<str>& names) {
      for (const str& name : names) calls().push_back("request " + to_std(name));
    };
    apply_thread_level_setting = [](const str& text) {
      calls().push_back("levels " + to_std(text));
    };
    restart_tunnel_client = [] { calls().push_back("tunnel"); };
  }
  void TearDown() override {
    drop_certificates = saved_drop;
    request_certificates = saved_request;
    apply_thread_level_setting = saved_levels;
    restart_tunnel_client = saved_tunnel;
    for (int32_t id : added_aliases) domain_alias.delete_row(id);
    for (int32_t id : added_domains) domains.delete_row(id);
    SettingsRegistry::TearDown();
  }
  static std::vector<std::string>& calls() {
    static std::vector<std::string> v;
    return v;
  }
  int32_t add_domain(std::initializer_list<const char*> names) {
    const int32_t id = domains.create_row(false);
    added_domains.push_back(id);
    for (const char* name : names) {
      const int32_t alias = domain_alias.create_row(false);
      domain_alias.set(alias, str("domain"), str::str_int(id), false, false);
      domain_alias.set(alias, str("name"), str(name), false, false);
      added_aliases.push_back(alias);
    }
    return id;
  }
  void (*saved_drop)(const std::vector<str>&) = nullptr;
  void (*saved_request)(const std::vector<str>&) = nullptr;
  void (*saved_levels)(const str&) = nullptr;
  void (*saved_tunnel)() = nullptr;
  std::vector<int32_t> added_domains;
  std::vector<int32_t> added_aliases;
};

using calls_list = std::vector<std::string>;

TEST_F(SettingHooks, HostChangeDropsTheOldCertificateOnlyWithAnAuthority) {
  set_registry_value(reg_acme_url, str());
  ctrl_write_registry(reg_sys_adr, str("old.example.test"), false);
  ctrl_write_registry(reg_sys_adr, str("new.example.test"), false);
  EXPECT_TRUE(calls().empty());
  set_registry_value(reg_acme_url, str("https://ca.example.test/directory"));
  ctrl_write_registry(reg_sys_adr, str("newer.example.test"), false);
  EXPECT_EQ(calls(), (calls_list{"drop new.example.test", "request newer.example.test"}));
  // Unchanged: no request at all.
  ctrl_write_registry(reg_sys_adr, str("newer.example.test"), false);
  EXPECT_EQ(calls().size(), 2u);
}

// A new authority is asked for the system's own name, then for every name
// of every domain, domain by domain.
TEST_F(SettingHooks, NewAuthorityRequestsEveryName) {
  set_registry_value(reg_sys_adr, str("pbx.example.test"));
  set_registry_value(reg_acme_url, str());
  add_domain({"a.example.test", "alias.a.example.test"});
  add_domain({"b.example.test"});
  ctrl_write_registry(reg_acme_url, str("https://ca.example.test/directory"), false);
  // Domains other tests left come between; the new ones have the last ids.
  ASSERT_GE(calls().size(), 4u);
  EXPECT_EQ(calls().front(), "request pbx.example.test");
  EXPECT_EQ(calls_list(calls().end() - 3, calls().end()),
            (calls_list{"request a.example.test", "request alias.a.example.test",
                        "request b.example.test"}));
  calls().clear();
  set_registry_value(reg_sys_adr, str());
  ctrl_write_registry(reg_acme_url, str("https://other.example.test/directory"), false);
  EXPECT_EQ(std::count(calls().begin(), calls().end(), "request pbx.example.test"), 0);
}

TEST_F(SettingHooks, ThreadLevelAndTunnelServerReachTheirHooks) {
  const struct {
    int index;
    const char* value;
    calls_list expected;
  } rows[] = {
      {reg_thread_level, "ctrl=1 srv=2", {"levels ctrl=1 srv=2"}},
      {reg_thread_level, "ctrl=1 srv=2", {}},  // unchanged: no side effect
      {reg_thread_level, "", {"levels "}},
      {reg_tunnel_server, "tunnel.example.test:443", {"tunnel"}},
      {reg_tunnel_server, "tunnel.example.test:443", {}},
      {reg_tunnel_server, "", {"tunnel"}},
  };
  set_registry_value(reg_thread_level, str());
  set_registry_value(reg_tunnel_server, str());
  for (const auto& r : rows) {
    SCOPED_TRACE(to_std(get_registry_name(r.index)) + "=" + r.value);
    calls().clear();
    ctrl_write_registry(r.index, str(r.value), false);
    EXPECT_EQ(calls(), r.expected);
  }
}

TEST_F(SettingsRegistry, SaveFlagWritesTheSettingsFileEvenForAnUnchangedValue) {
  temp_dir dir("registry_save");
  ASSERT_TRUE(dir.enter());
  set_registry_value(reg_random, str("AAAAAAAAAAAAAAAAAAAAAA=="));
  ctrl_write_registry(reg_sys_name, str("first"), false);
  EXPECT_EQ(dir.read("pbx.xml"), "");
  ctrl_write_registry(reg_sys_name, str("first"), true);
  EXPECT_NE(dir.read("pbx.xml").find("<sys_name>first</sys_name>"), std::string::npos);
  EXPECT_EQ(posts(), (std::vector<std::string>{"60 sys_name first", "60 sys_name first"}));
}

TEST_F(SettingsRegistry, PostAllSettingsInIndexOrderThenFinishedThenDomains) {
  int32_t a = domains.create_row(false);
  int32_t b = domains.create_row(false);
  domains.set(a, str("log_level"), str("4"), false, false);
  ctrl_write_registry(reg_codec_preference, str("ulaw alaw"), false);
  size_t before = posts().size();
  post_all_settings();
  std::vector<std::string> p = posts();
  p.erase(p.begin(), p.begin() + static_cast<long>(before));
  domains.delete_row(a);
  domains.delete_row(b);
  ASSERT_GE(p.size(), 426u);
  for (int i = 0; i < registry_size; i++)
    EXPECT_EQ(p[i].substr(0, p[i].find(' ', 3)), "60 " + to_std(get_registry_name(i)));
  EXPECT_EQ(p[179], "60 codec_preference 0 8");
  EXPECT_EQ(p[423], "60 finished true");
  std::vector<std::string> tail(p.begin() + 424, p.end());
  EXPECT_NE(std::find(tail.begin(), tail.end(), "77 " + std::to_string(a) + " 4"), tail.end());
  EXPECT_NE(std::find(tail.begin(), tail.end(), "77 " + std::to_string(b) + " "), tail.end());
}

TEST_F(SettingsRegistry, ExportHoldsEverySettingByName) {
  std::map<str, str> out;
  ctrl_write_registry(reg_codec_preference, str("G722"), false);
  export_settings(out);
  EXPECT_EQ(out.size(), static_cast<size_t>(registry_size));
  EXPECT_EQ(to_std(out[str("codec_preference")]), "9");
  EXPECT_EQ(to_std(out[str("log_keep")]), to_std(read_registry_unchecked(reg_log_keep)));
}

}  // namespace
