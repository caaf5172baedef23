#include "pbx/registration_credentials.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/encoding.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "pbx/user_macs.h"
#include "provisioning/mac_leases_standin.h"
#include "tests/pbx/accounts_world.h"

namespace call_test {
namespace {

// MAC (12 hex digits, upper case) -> the address its lease was handed to.
std::map<std::string, std::string>& leases() {
  static std::map<std::string, std::string> table;
  return table;
}

struct answer {
  int32_t kind = -1;
  soap_field_list fields;
  std::vector<int32_t> tags() const { return soap_tags(fields); }
  std::string field(int32_t tag) const {
    for (const auto& [t, v] : fields)
      if (t == tag) return v;
    return "<none>";
  }
  std::vector<std::string> pairs() const {  // "name/password" per 153/95
    std::vector<std::string> out;
    for (size_t i = 0; i + 1 < fields.size(); ++i)
      if (fields[i].first == 153 && fields[i + 1].first == 95) out.push_back(fields[i].second + "/" + fields[i + 1].second);
    return out;
  }
};

class registration_credentials : public accounts_world {
 protected:
  void SetUp() override {
    accounts_world::SetUp();
    leases().clear();
    mac_lease_lookup = [](const str& mac, str& address) {
      auto it = leases().find(raw_text(hex_encode(mac, true)));
      if (it == leases().end()) return false;
      address = parse_ip_adr(str(it->second.c_str()));
      return true;
    };
    d = named_domain("a.example");
  }
  void TearDown() override {
    mac_lease_lookup = nullptr;
    for (int32_t r : mac_rows) set_user_macs(static_cast<uint32_t>(r), macs.get(r, col_macs_user), str());
    accounts_world::TearDown();
  }

  int32_t mac_row(int32_t id, int32_t account, const char* adr, const char* pass) {
    macs.make_row(id);
    macs.set(id, col_macs_adr, str(adr), false, false);
    macs.set(id, col_macs_pass, str(pass), false, false);
    macs.set(id, col_macs_user, str::str_int(account), false, false);
    set_user_macs(static_cast<uint32_t>(id), str(), str::str_int(account));
    mac_rows.push_back(id);
    return id;
  }

  // Asks the policy for a request from the From text over the transport
  // and connection; the one kind-76 answer posted.
  answer ask(const char* from, const char* transport = "udp:10.0.0.9:5060", const char* connection = "udp:0") {
    posted_down.clear();
    struct register_policy_request r;
    r.call_id = str("cid@phone");
    r.from = str(from);
    r.to = str("<sip:42@a.example>");
    r.transport = str(transport);
    r.connection = str(connection);
    register_policy_request(r);
    answer a;
    EXPECT_EQ(posted_down.size(), 1u);
    if (posted_down.empty()) return a;
    auto [kind, payload] = soap_outer(posted_down[0]);
    a.kind = kind;
    a.fields = payload_fields(payload);
    return a;
  }

  int32_t d = 0;
  std::vector<int32_t> mac_rows;
};

const std::vector<int32_t> refused_tags = {19, 55};
const std::vector<int32_t> no_auth_tags = {19, 55, 148, 106, 43, 13};

TEST_F(registration_credentials, AnExtensionAuthenticatesWithItsPairs) {
  const int32_t a = ext(d, "41", {{"password", "sip-secret"}, {"auth_adr", "10.0.0.0/8"}});
  const answer r = ask("\"Me\" <sip:41@A.Example>;tag=x");
  EXPECT_EQ(r.kind, 76);
  EXPECT_EQ(r.tags(), (std::vector<int32_t>{19, 55, 148, 106, 153, 95, 43}));
  EXPECT_EQ(r.field(19), "cid@phone");
  EXPECT_EQ(r.field(55), "true");
  EXPECT_EQ(r.field(148), "10.0.0.0/8");
  EXPECT_EQ(r.field(106), "a.example");
  EXPECT_EQ(r.pairs(), std::vector<std::string>{"41/sip-secret"});
  EXPECT_EQ(r.field(43), n(d));
  (void)a;
}

TEST_F(registration_credentials, RefusalsCarryOnlyTheCallIdAndFalse) {
  const int32_t off = ext(d, "43", {{"password", "p"}});
  users.set(off, col_users_disabled, str("true"), false, false);
  const char* froms[] = {"<sip:99@a.example>", "<sip:43@a.example>", "<sip:41@nowhere.example>", "garbage", ""};
  for (const char* from : froms) {
    SCOPED_TRACE(from);
    const answer r = ask(from);
    EXPECT_EQ(r.tags(), refused_tags);
    EXPECT_EQ(r.field(55), "false");
  }
}

TEST_F(registration_credentials, OtherAccountTypesAreAcceptedWithoutPairs) {
  ext(d, "500", {}, "hunts");
  const answer r = ask("<sip:500@a.example>");
  EXPECT_EQ(r.tags(), (std::vector<int32_t>{19, 55, 148, 106, 43}));
  EXPECT_EQ(r.field(55), "true");
  EXPECT_EQ(r.field(148), "");
  EXPECT_EQ(r.field(106), "");
  EXPECT_EQ(r.field(43), n(d));
}

TEST_F(registration_credentials, TheRestChannelOfTheSameAccountNeedsNoPassword) {
  const int32_t a = ext(d, "41", {{"password", "p"}});
  const int32_t b = ext(d, "42", {{"password", "q"}});
  connection_table[7].user_id = a;
  const answer own = ask("<sip:41@a.example>", "tcp:10.0.0.9:4000", "rest:7");
  EXPECT_EQ(own.tags(), no_auth_tags);
  EXPECT_EQ(own.field(13), "true");
  EXPECT_EQ(own.field(43), n(d));
  EXPECT_EQ(own.field(148), "");
  EXPECT_EQ(own.field(106), "");

  struct Case {
    const char* name;
    int32_t user_on_7;
    const char* connection;
  } ordinary[] = {
      {"another account on the connection", b, "rest:7"},
      {"the connection is gone", 0, "rest:8"},
      {"not a number", a, "rest:x"},
      {"another prefix", a, "tcp:7"},
      {"nobody logged in", 0, "rest:7"},
  };
  for (const Case& c : ordinary) {
    SCOPED_TRACE(c.name);
    connection_table[7].user_id = c.user_on_7;
    const answer r = ask("<sip:41@a.example>", "tcp:10.0.0.9:4000", c.connection);
    EXPECT_EQ(r.field(13), "<none>");
    EXPECT_EQ(r.pairs(), std::vector<std::string>{"41/p"});
  }
}

TEST_F(registration_credentials, ALeasedMacRegistersOnlyFromTheLeasesAddress) {
  leases()["0004F2A1B2C3"] = "10.0.0.9";
  leases()["000000000012"] = "10.0.0.9";
  leases()["ABCDEF012345"] = "2001:db8::9";
  struct Case {
    const char* from;
    const char* transport;
    bool admitted;
  } cases[] = {
      {"<sip:0004F2A1B2C3@a.example>", "udp:10.0.0.9:5060", true},
      {"<sip:0004f2a1b2c3@a.example>", "udp:10.0.0.9:5060", true},
      {"<sip:000000000012@a.example>", "tls:10.0.0.9:5061", true},  // digits are hex digits too
      {"<sip:abcdef012345@a.example>", "tcp:[2001:db8::9]:5060", true},
      {"<sip:0004F2A1B2C3@a.example>", "udp:10.0.0.10:5060", false},  // someone else's address
      {"<sip:abcdef012345@a.example>", "tcp:[2001:db8::a]:5060", false},
      {"<sip:0004F2A1B2C3@a.example>", "", false},
      {"<sip:0004F2A1B2C3@a.example>", "udp", false},
      {"<sip:0004F2A1B2C3@a.example>", "udp:10.0.0.9", false},
      {"<sip:0004F2A1B2C3@a.example>", "udp::5060", false},
      {"<sip:0004F2A1B2C3@a.example>", ":::::", false},
      {"<sip:abcdef012345@a.example>", "tcp:[2001:db8::9:5060", false},
      {"<sip:0004F2A1B2C3@a.example>", "udp:10.0.0.9.1:5060", false},
      {"<sip:0004F2A1B2C4@a.example>", "udp:10.0.0.9:5060", false},  // no lease
      {"<sip:0004F2A1B2C@a.example>", "udp:10.0.0.9:5060", false},    // 11 characters
      {"<sip:0004F2A1B2C3F@a.example>", "udp:10.0.0.9:5060", false},  // 13 characters
      {"<sip:+04F2A1B2C3FF@a.example>", "udp:10.0.0.9:5060", false},
      {"<sip:0004F2A1B2CG@a.example>", "udp:10.0.0.9:5060", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.transport);
    const answer r = ask(c.from, c.transport);
    if (c.admitted) {
      EXPECT_EQ(r.tags(), no_auth_tags);
      EXPECT_EQ(r.field(43), "0");
      EXPECT_EQ(r.field(106), "a.example");
      EXPECT_TRUE(r.pairs().empty());
    } else {
      EXPECT_EQ(r.tags(), refused_tags);
    }
  }
  // An alias that looks like a MAC is the account, lease or not.
  ext(d, "0004f2a1b2c3", {{"password", "p"}});
  EXPECT_EQ(ask("<sip:0004F2A1B2C3@a.example>").pairs(), std::vector<std::string>{"0004F2A1B2C3/p"});
}

TEST_F(registration_credentials, PairsOfAnAccount) {
  struct Case {
    const char* name;
    const char* web_pass;
    const char* policy;
    const char* two_step;
    std::vector<std::string> pairs;
  } cases[] = {
      {"no web password", "", "", "", {"141/P"}},
      {"a web password that needs nothing more", "Web-pass", "", "", {"141/P", "141/Web-pass"}},
      {"a weak web password under a high policy", "abc", "high", "", {"141/P"}},
      {"a second factor is required", "Web-pass", "", "true", {"141/P"}},
      {"strong enough to need no second factor", "aB3$xY7_kQ9-mZ2+", "", "true",
       {"141/P", "141/aB3$xY7_kQ9-mZ2+"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setting(reg_password_policy, c.policy);
    setting(reg_two_step_auth, c.two_step);
    const int32_t a = ext(d, "41", {{"password", "P"}, {"web_pass", c.web_pass}});
    credential_pairs list;
    get_user_credentials(static_cast<uint32_t>(a), str("141"), list);
    std::vector<std::string> got;
    for (const auto& [name, password] : list) got.push_back(raw_text(name) + "/" + raw_text(password));
    EXPECT_EQ(got, c.pairs);
  }
}

TEST_F(registration_credentials, MacRowsComeLastInRowOrder) {
  const int32_t a = ext(d, "41", {{"password", "P"}});
  mac_row(12, a, "000000000012", "twelve");
  mac_row(5, a, "000000000005", "five");
  credential_pairs list = {{str("kept"), str("x")}};
  get_user_credentials(static_cast<uint32_t>(a), str("41"), list);
  std::vector<std::string> got;
  for (const auto& [name, password] : list) got.push_back(raw_text(name) + "/" + raw_text(password));
  EXPECT_EQ(got, (std::vector<std::string>{"kept/x", "41/P", "000000000005/five", "000000000012/twelve"}));
}

// The credential names may be logged for the domain's SIP log at level 9
// when rest_show_passwords is "true"; a password never is.
class credential_log : public registration_credentials {
 protected:
  void SetUp() override {
    registration_credentials::SetUp();
    log_to_console = false;
    logging_enabled = true;
    set_log_length(100);
    clear_log();
    clear_log(d);
  }
  void TearDown() override {
    logging_enabled = false;
    clear_log();
    clear_log(d);
    log_delete_domain(d);
    for (int c = 0; c < log_category_count; c++) set_log_level(c, str("0"));
    registration_credentials::TearDown();
  }
  // "text | extra" of every entry of the domain's log and the system log.
  std::vector<std::string> entries() {
    std::vector<std::string> out;
    for (const log_entry& e : domain_log_buffer(d).entries) out.push_back("domain " + t(e.text) + " | " + t(e.extra));
    for (const log_entry& e : system_log.entries) out.push_back("system " + t(e.text) + " | " + t(e.extra));
    return out;
  }
};

TEST_F(credential_log, NamesOnlyAndOnlyWhenAsked) {
  const int32_t a = ext(d, "41", {{"password", "sip-secret"}, {"web_pass", "Web\"pass"}});
  mac_row(3, a, "000000000003", "mac-secret");
  struct Case {
    const char* show;
    const char* domain_level;
    const char* system_level;
    std::vector<std::string> lines;
  } cases[] = {
      {"true", "9", "0", {"domain Registration credentials for 41 | \"41\"\n\"41\"\n\"000000000003\""}},
      {"true", "9", "9",
       {"domain Registration credentials for 41 | \"41\"\n\"41\"\n\"000000000003\"",
        "system Registration credentials for 41 | \"41\"\n\"41\"\n\"000000000003\""}},
      {"true", "8", "9", {}},  // the domain's level decides
      {"false", "9", "9", {}},
      {"", "9", "9", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.show) + " " + c.domain_level + " " + c.system_level);
    clear_log();
    clear_log(d);
    system_log.last_text.clear();
    domain_log_buffer(d).last_text.clear();
    setting(reg_rest_show_passwords, c.show);
    set_domain_log_level(d, log_cat_sip, str(c.domain_level));
    set_domain_log_length(d, 100);
    set_log_level(log_cat_sip, str(c.system_level));
    ask("<sip:41@a.example>");
    EXPECT_EQ(entries(), c.lines);
    for (const std::string& line : entries()) {
      EXPECT_EQ(line.find("secret"), std::string::npos);
      EXPECT_EQ(line.find("pass"), std::string::npos);
    }
  }
}

TEST_F(credential_log, TheRestChannelAdmissionIsLogged) {
  const int32_t a = ext(d, "41", {{"password", "p"}});
  connection_table[7].user_id = a;
  set_log_level(log_cat_app, str("8"));
  ask("<sip:41@a.example>", "tcp:10.0.0.9:4000", "rest:7");
  EXPECT_EQ(entries(),
            std::vector<std::string>{"system Allow registration without further authentication for 41@a.example | "});
}

}  // namespace
}  // namespace call_test
