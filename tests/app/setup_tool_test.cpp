// The set-up tool on real working directories: each action's rows and
// settings are read back from the files, as the server's next start reads
// them; every refusal leaves the directory exactly as it was; a drawn
// password comes from the secure random source and goes only to an
// owner-only file.
#include "app/setup/setup_tool.h"

#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "db/settings/settings_load.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "pbx/dial_plan.h"
#include "tests/support/scripted_random.h"
#include "tests/support/temp_dir.h"

namespace {

std::string text_of(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

// Every path below the directory with its content ("<dir>" for a directory).
std::map<std::string, std::string> tree_of(const std::string& root) {
  static std::map<std::string, std::string>* into;
  static size_t prefix;
  std::map<std::string, std::string> tree;
  into = &tree;
  prefix = root.size() + 1;
  nftw(
      root.c_str(),
      [](const char* path, const struct stat* st, int, struct FTW*) {
        std::string name(path);
        if (name.size() < prefix) return 0;
        (*into)[name.substr(prefix)] = S_ISDIR(st->st_mode) ? "<dir>" : file_text(name);
        return 0;
      },
      16, FTW_PHYS);
  return tree;
}

class SetupTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.create("setup_tool_"));
    dir = temp.file("run");
  }

  // One run of the tool on dir; words follow DIR.
  int run(std::vector<std::string> words) {
    words.insert(words.begin(), dir);
    out.clear();
    err.clear();
    return run_setup(words, out, err);
  }

  // The directory's settings and tables as the server's next start reads
  // them, held for the checks until the object goes.
  struct reloaded {
    explicit reloaded(const std::string& path) {
      char here[PATH_MAX];
      if (getcwd(here, sizeof here) != nullptr) back = here;
      EXPECT_EQ(chdir(path.c_str()), 0);
      ctrl_run_mutex.lock("SetupTool", 1);
      EXPECT_EQ(try_load_registry(), registry_load_result::loaded);
      register_tables();
    }
    ~reloaded() {
      ctrl_run_mutex.unlock("SetupTool", 2);
      EXPECT_EQ(chdir(back.c_str()), 0);
    }
    std::string back;
  };

  // The base most cases start from: a domain reached also for unknown
  // names, one extension with a given password.
  void prepare_domain() {
    ASSERT_EQ(run({"domain", "pbx.test", "localhost"}), setup_done) << err;
    ASSERT_EQ(run({"extension", "pbx.test", "100", "Pw-100-given"}), setup_done) << err;
  }

  temp_dir temp;
  std::string dir;
  std::string out, err;
};

struct refusal_case {
  const char* what;
  std::vector<std::string> words;  // after DIR
  int status;
  const char* says;  // part of the one line on standard error
};

TEST_F(SetupTool, RefusalsSayWhyAndLeaveTheDirectoryAsItWas) {
  prepare_domain();
  ASSERT_EQ(run({"trunk", "pbx.test", "carrier", "--carrier", "127.0.0.2:5070"}), setup_done) << err;
  const refusal_case cases[] = {
      {"no action", {}, setup_misused, "missing arguments"},
      {"unknown action", {"frobnicate"}, setup_misused, "unknown action: frobnicate"},
      {"domain without a name", {"domain"}, setup_misused, "domain needs NAME"},
      {"extension without number", {"extension", "pbx.test"}, setup_misused, "extension needs"},
      {"extension with an extra word", {"extension", "pbx.test", "200", "pw", "more"}, setup_misused, "extension needs"},
      {"dialplan without trunk", {"dialplan", "pbx.test", "9"}, setup_misused, "dialplan needs"},
      {"trunk without carrier", {"trunk", "pbx.test", "t2"}, setup_misused, "needs --carrier"},
      {"registering trunk without user", {"trunk", "pbx.test", "t2", "--carrier", "h.test", "--register"},
       setup_misused, "needs --user"},
      {"unknown option", {"settings", "--sip", "5060"}, setup_misused, "unknown option or extra word: --sip"},
      {"option without value", {"settings", "--sip-port"}, setup_misused, "--sip-port needs a value"},
      {"unknown domain", {"extension", "other.test", "200"}, setup_refused, "unknown domain: other.test"},
      {"unknown domain of a trunk", {"trunk", "other.test", "t2", "--carrier", "h.test"}, setup_refused,
       "unknown domain"},
      {"duplicate extension", {"extension", "pbx.test", "100"}, setup_refused, "extension 100 exists"},
      {"duplicate extension in other case", {"extension", "PBX.test", "100", "x"}, setup_refused, "exists"},
      {"bad extension number", {"extension", "pbx.test", "a b"}, setup_refused, "bad extension number"},
      {"empty password", {"extension", "pbx.test", "200", ""}, setup_refused, "empty password"},
      {"duplicate domain", {"domain", "PBX.TEST"}, setup_refused, "already holds"},
      {"bad domain name", {"domain", "bad name!"}, setup_refused, "bad domain name"},
      {"port above 65535", {"settings", "--sip-port", "65536"}, setup_refused, "bad port number for --sip-port"},
      {"port zero", {"settings", "--tls-port", "0"}, setup_refused, "bad port number for --tls-port"},
      {"port with letters", {"settings", "--http-port", "80a"}, setup_refused, "bad port number for --http-port"},
      {"negative port", {"settings", "--https-port", "-1"}, setup_refused, "bad port number for --https-port"},
      {"reversed RTP range", {"settings", "--rtp-ports", "20000-10000"}, setup_refused, "--rtp-ports"},
      {"RTP range without pair", {"settings", "--rtp-ports", "20000-20001"}, setup_refused, "--rtp-ports"},
      {"RTP range without dash", {"settings", "--rtp-ports", "20000"}, setup_refused, "--rtp-ports"},
      {"address out of range", {"settings", "--address", "300.1.1.1"}, setup_refused, "bad address: 300.1.1.1"},
      {"address as a name", {"settings", "--address", "pbx.test"}, setup_refused, "bad address"},
      {"carrier port out of range", {"trunk", "pbx.test", "t2", "--carrier", "h.test:99999"}, setup_refused,
       "bad port number in --carrier"},
      {"carrier with a blank", {"trunk", "pbx.test", "t2", "--carrier", "h.test 1.2.3.4"}, setup_refused,
       "bad carrier address"},
      {"duplicate trunk", {"trunk", "pbx.test", "carrier", "--carrier", "h.test"}, setup_refused, "exists"},
      {"bad trunk name", {"trunk", "pbx.test", "a<b", "--carrier", "h.test"}, setup_refused, "bad trunk name"},
      {"DID to no extension", {"trunk", "pbx.test", "t2", "--carrier", "h.test", "--did", "555"}, setup_refused,
       "unknown extension for --did: 555"},
      {"dial plan of an unknown trunk", {"dialplan", "pbx.test", "9", "nope"}, setup_refused, "unknown trunk"},
      {"dial plan with a bad prefix", {"dialplan", "pbx.test", "9x", "carrier"}, setup_refused, "bad prefix"},
  };
  const std::map<std::string, std::string> before = tree_of(dir);
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.words), c.status);
    const std::vector<std::string> lines = lines_of(err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("tellmar-setup: ", 0), 0u) << err;
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << err;
    // A refusal is one line; a misuse adds the usage text.
    if (c.status == setup_refused) {
      EXPECT_EQ(lines.size(), 1u) << err;
    } else {
      EXPECT_NE(err.find("usage: tellmar-setup DIR ACTION"), std::string::npos);
    }
    EXPECT_EQ(out, "");
    EXPECT_EQ(tree_of(dir), before);
  }
}

TEST_F(SetupTool, AMalformedRequestMakesNoDirectory) {
  EXPECT_EQ(run({"settings", "--sip-port", "0"}), setup_refused);
  EXPECT_EQ(run({"frobnicate"}), setup_misused);
  struct stat st;
  EXPECT_NE(stat(dir.c_str(), &st), 0) << "the directory was made";
}

TEST_F(SetupTool, SettingsOpenOnlyTheListenersNamed) {
  ASSERT_EQ(run({"settings", "--address", "127.0.0.1", "--sip-port", "5088", "--rtp-ports", "30000-30100"}),
            setup_done)
      << err;
  {
    reloaded db(dir);
    EXPECT_EQ(text_of(ctrl_read_registry(reg_ip_sip_udp_port)), "127.0.0.1:5088");
    EXPECT_EQ(text_of(ctrl_read_registry(reg_ip_sip_tcp_port)), "127.0.0.1:5088");
    EXPECT_EQ(text_of(ctrl_read_registry(reg_port_begin)), "30000");
    EXPECT_EQ(text_of(ctrl_read_registry(reg_port_end)), "30100");
    EXPECT_EQ(text_of(ctrl_read_registry(reg_port_bind4)), "127.0.0.1");
    for (int off : {reg_ip_sip_tls_port, reg_ip_http_port, reg_ip_https_port, reg_ip_ldap_port, reg_ip_ldaps_port,
                    reg_ip_snmp_port, reg_ip_syslog_port, reg_ip_tftp_port, reg_ip_ftp_port, reg_ip_ntp_port,
                    reg_ip_dhcp_monitor})
      EXPECT_EQ(text_of(ctrl_read_registry(off)), "") << text_of(get_registry_name(off));
  }
  // A second run sets the whole listener set again: TLS and HTTP on every
  // address (IPv6 in brackets where an address is named), SIP off.
  ASSERT_EQ(run({"settings", "--address", "::1", "--tls-port", "5089", "--http-port", "8088"}), setup_done) << err;
  reloaded db(dir);
  EXPECT_EQ(text_of(ctrl_read_registry(reg_ip_sip_udp_port)), "");
  EXPECT_EQ(text_of(ctrl_read_registry(reg_ip_sip_tls_port)), "[::1]:5089");
  EXPECT_EQ(text_of(ctrl_read_registry(reg_ip_http_port)), "[::1]:8088");
  EXPECT_EQ(text_of(ctrl_read_registry(reg_port_bind6)), "::1");
  // The range stays when not named.
  EXPECT_EQ(text_of(ctrl_read_registry(reg_port_begin)), "30000");
}

TEST_F(SetupTool, ExtensionsAreStoredWithTheirPasswords) {
  prepare_domain();
  EXPECT_EQ(out, "extension 100@pbx.test created\n");
  reloaded db(dir);
  const int32_t domain = find_domain_by_alias(str("pbx.test"));
  ASSERT_NE(domain, 0);
  // Unknown names reach the domain through its alias localhost.
  EXPECT_EQ(find_domain(str("elsewhere.test")), domain);
  const int32_t account = find_account(domain, str("100"));
  ASSERT_NE(account, 0);
  EXPECT_EQ(text_of(users.get(account, col_users_type)), "extensions");
  // The password is read back through the extension's own row.
  EXPECT_EQ(text_of(get_account_setting(account, str("password"))), "Pw-100-given");
  EXPECT_TRUE(extensions.row_exists(users.get(account, col_users_id).to_int()));
  // Given passwords go nowhere else.
  struct stat st;
  EXPECT_NE(stat((dir + "/" + setup_accounts_file).c_str(), &st), 0);
}

TEST_F(SetupTool, ADrawnPasswordComesFromTheSecureSourceIntoAnOwnerOnlyFile) {
  prepare_domain();
  const std::string file = dir + "/" + setup_accounts_file;
  // An existing file that others could read is made owner-only.
  ASSERT_TRUE(write_file_text(file, ""));
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  std::string expected;
  {
    // Every draw of a constant script gives the same characters, whatever
    // else draws first.
    scripted_random script({0x5a});
    ASSERT_EQ(run({"extension", "pbx.test", "101"}), setup_done) << err;
  }
  {
    scripted_random script({0x5a});
    expected = text_of(random_id(16));
  }
  ASSERT_EQ(expected.size(), 16u);
  EXPECT_EQ(file_text(file), "101@pbx.test " + expected + "\n");
  // Real draws: different each time.
  ASSERT_EQ(run({"extension", "pbx.test", "102"}), setup_done) << err;
  const std::vector<std::string> lines = lines_of(file_text(file));
  ASSERT_EQ(lines.size(), 2u);
  const std::string second = lines[1].substr(lines[1].find(' ') + 1);
  EXPECT_EQ(lines[1].substr(0, lines[1].find(' ')), "102@pbx.test");
  EXPECT_EQ(second.size(), 16u);
  EXPECT_NE(second, expected);
  for (char c : second) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << second;
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing printed holds the password.
  EXPECT_EQ(out.find(second), std::string::npos) << out;
  EXPECT_NE(out.find("accounts.txt"), std::string::npos) << out;
  reloaded db(dir);
  const int32_t domain = find_domain_by_alias(str("pbx.test"));
  EXPECT_EQ(text_of(get_account_setting(find_account(domain, str("101")), str("password"))), expected);
  EXPECT_EQ(text_of(get_account_setting(find_account(domain, str("102")), str("password"))), second);
}

TEST_F(SetupTool, TrunksAndPrefixesRouteCallsBothWays) {
  prepare_domain();
  ASSERT_EQ(run({"extension", "pbx.test", "101", "Pw-101"}), setup_done) << err;
  ASSERT_EQ(run({"trunk", "pbx.test", "carrier", "--carrier", "127.0.0.2:5070", "--user", "acc", "--password",
                 "Trunk-pw", "--did", "101"}),
            setup_done)
      << err;
  ASSERT_EQ(run({"trunk", "pbx.test", "reg", "--carrier", "reg.test", "--user", "u2", "--register"}), setup_done)
      << err;
  ASSERT_EQ(run({"dialplan", "pbx.test", "9", "carrier"}), setup_done) << err;
  reloaded db(dir);
  const int32_t domain = find_domain_by_alias(str("pbx.test"));
  const int32_t trunk = trunks.find2(col_trunks_domain, str::str_int(domain), col_trunks_name, str("carrier"));
  ASSERT_NE(trunk, 0);
  EXPECT_EQ(text_of(trunks.get(trunk, col_trunks_type)), "gateway");
  EXPECT_EQ(text_of(trunks.get(trunk, col_trunks_reg_registrar)), "127.0.0.2:5070");
  EXPECT_EQ(text_of(trunks.get(trunk, col_trunks_reg_user)), "acc");
  EXPECT_EQ(text_of(trunks.get(trunk, col_trunks_reg_pass)), "Trunk-pw");
  EXPECT_EQ(text_of(trunks.get(trunk, col_trunks_dial_extension)), "101");
  const int32_t reg = trunks.find2(col_trunks_domain, str::str_int(domain), col_trunks_name, str("reg"));
  EXPECT_EQ(text_of(trunks.get(reg, col_trunks_type)), "register");
  EXPECT_EQ(text_of(trunks.get(reg, col_trunks_reg_account)), "u2");

  // The domain's dial plan sends numbers with the prefix, whole, to the
  // carrier, and nothing else: the catch-all made with the trunk is gone.
  const int32_t plan = domains.get(domain, col_domains_default_dialplan).to_int();
  ASSERT_NE(plan, 0);
  struct dial_case {
    const char* number;
    int32_t code;
    const char* uri;
  };
  const dial_case dials[] = {
      {"9015551234", dial_plan_matched, "sip:9015551234@127.0.0.2:5070;user=phone"},
      {"015551234", dial_plan_no_route, ""},
      {"9", dial_plan_no_route, ""},
  };
  for (const dial_case& d : dials) {
    SCOPED_TRACE(d.number);
    int32_t chosen = 0, preference = 0;
    str uri, line;
    bool loopback = false;
    const dial_result result = evaluate_dial_plan(plan, domain, find_account(domain, str("100")), str(d.number), 0,
                                                  chosen, uri, preference, INT32_MIN, loopback, line);
    EXPECT_EQ(result.code, d.code);
    if (d.code == dial_plan_matched) {
      EXPECT_EQ(chosen, trunk);
      EXPECT_EQ(text_of(uri), d.uri);
    }
  }
}

}  // namespace
