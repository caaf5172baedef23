#include "app/setup/setup_tool.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include "app/hooks.h"
#include "db/accounts/account_create.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/domain_create.h"
#include "db/accounts/lookup.h"
#include "db/data/database_load.h"
#include "db/schema/catalogue.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "db/settings/settings_file.h"
#include "db/settings/settings_load.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "pbx/trunks/trunk_record.h"
#include "pbx/user_accessors.h"
#include "web/web_session_standin.h"

const char setup_accounts_file[] = "accounts.txt";

namespace {

constexpr int drawn_password_length = 16;

// A refusal: the exit status and the line that says why.
struct refusal {
  int status = setup_done;
  std::string line;
};

refusal refuse(const std::string& line) { return {setup_refused, line}; }
refusal misuse(const std::string& line) { return {setup_misused, line}; }

// Everything one run asks for, read from the words before anything is
// opened, so a malformed request leaves no trace.
struct request {
  std::string dir;
  std::string action;
  // settings
  std::string address;  // empty: every address
  bool address_v6 = false;
  int sip_port = 0, tls_port = 0, http_port = 0, https_port = 0;  // 0: off
  int rtp_low = 0, rtp_high = 0;                                  // 0: left as it is
  // domain
  std::vector<std::string> names;
  // extension, trunk, dialplan
  std::string domain;
  std::string number;
  std::string password;  // extension: empty = draw one
  std::string trunk;
  std::string carrier, user, trunk_password, did;
  bool register_trunk = false;
  std::string prefix;
};

str to_str(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }
std::string to_std(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

bool all_digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A port number of 1 to 65535 in decimal.
bool read_port(const std::string& text, int& port) {
  if (!all_digits(text) || text.size() > 5) return false;
  port = std::stoi(text);
  return port >= 1 && port <= 65535;
}

// An IPv4 or IPv6 literal, as the socket layer would take it.
bool read_address(const std::string& text, bool& v6) {
  unsigned char bytes[16];
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) {
    v6 = false;
    return true;
  }
  if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) {
    v6 = true;
    return true;
  }
  return false;
}

// Options of the form "--name VALUE" or "--flag" after the positional
// words; flags lists the options that take no value.
refusal read_options(const std::vector<std::string>& words, size_t from,
                     const std::vector<std::string>& with_value, const std::vector<std::string>& flags,
                     std::map<std::string, std::string>& out) {
  for (size_t i = from; i < words.size(); ++i) {
    const std::string& word = words[i];
    bool known = false;
    for (const std::string& f : flags)
      if (word == f) {
        out[word] = "true";
        known = true;
      }
    for (const std::string& o : with_value)
      if (word == o) {
        if (i + 1 >= words.size()) return misuse("option " + word + " needs a value");
        out[word] = words[++i];
        known = true;
      }
    if (!known) return misuse("unknown option or extra word: " + word);
  }
  return {};
}

refusal read_settings(const std::vector<std::string>& words, request& r) {
  std::map<std::string, std::string> o;
  refusal bad = read_options(words, 2,
                             {"--address", "--sip-port", "--tls-port", "--rtp-ports", "--http-port",
                              "--https-port"},
                             {}, o);
  if (bad.status != setup_done) return bad;
  if (o.count("--address")) {
    r.address = o["--address"];
    if (!read_address(r.address, r.address_v6)) return refuse("bad address: " + r.address);
  }
  const std::pair<const char*, int*> ports[] = {{"--sip-port", &r.sip_port},
                                                {"--tls-port", &r.tls_port},
                                                {"--http-port", &r.http_port},
                                                {"--https-port", &r.https_port}};
  for (const auto& [name, port] : ports)
    if (o.count(name) && !read_port(o[name], *port)) return refuse(std::string("bad port number for ") + name + ": " + o[name]);
  if (o.count("--rtp-ports")) {
    const std::string& range = o["--rtp-ports"];
    const size_t dash = range.find('-');
    if (dash == std::string::npos || !read_port(range.substr(0, dash), r.rtp_low) ||
        !read_port(range.substr(dash + 1), r.rtp_high) || r.rtp_high - r.rtp_low < 2)
      return refuse("bad port numbers for --rtp-ports (LOW-HIGH, at least one even/odd pair): " + range);
  }
  return {};
}

refusal read_trunk(const std::vector<std::string>& words, request& r) {
  std::map<std::string, std::string> o;
  refusal bad = read_options(words, 4, {"--carrier", "--user", "--password", "--did"}, {"--register"}, o);
  if (bad.status != setup_done) return bad;
  if (!o.count("--carrier")) return misuse("trunk needs --carrier HOST[:PORT]");
  r.carrier = o["--carrier"];
  r.user = o.count("--user") ? o["--user"] : "";
  r.trunk_password = o.count("--password") ? o["--password"] : "";
  r.did = o.count("--did") ? o["--did"] : "";
  r.register_trunk = o.count("--register") != 0;
  if (r.register_trunk && r.user.empty()) return misuse("a registering trunk needs --user");
  // HOST, HOST:PORT or [IPv6]:PORT; no blank, which would split the entry.
  std::string host = r.carrier;
  std::string port;
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.find(']');
    if (close == std::string::npos) return refuse("bad carrier address: " + r.carrier);
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return refuse("bad carrier address: " + r.carrier);
      port = host.substr(close + 2);
    }
    host = host.substr(1, close - 1);
    bool v6 = false;
    if (!read_address(host, v6) || !v6) return refuse("bad carrier address: " + r.carrier);
  } else {
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
      if (port.empty()) return refuse("bad port number in --carrier: " + r.carrier);
    }
    if (host.empty() || !is_valid_domain_name(to_str(host).to_lower())) {
      bool v6 = false;
      if (!read_address(host, v6) || v6) return refuse("bad carrier address: " + r.carrier);
    }
  }
  int number = 0;
  if (!port.empty() && !read_port(port, number)) return refuse("bad port number in --carrier: " + r.carrier);
  return {};
}

// The words in their form; values that need the database are checked later.
refusal read_request(const std::vector<std::string>& words, request& r) {
  if (words.size() < 2) return misuse("missing arguments: DIR and ACTION");
  r.dir = words[0];
  r.action = words[1];
  if (r.dir.empty()) return misuse("empty directory name");
  const size_t n = words.size();
  if (r.action == "settings") return read_settings(words, r);
  if (r.action == "domain") {
    if (n < 3) return misuse("domain needs NAME [ALIAS...]");
    r.names.assign(words.begin() + 2, words.end());
    return {};
  }
  if (r.action == "extension") {
    if (n < 4 || n > 5) return misuse("extension needs DOMAIN NUMBER [PASSWORD]");
    r.domain = words[2];
    r.number = words[3];
    if (n == 5) {
      r.password = words[4];
      if (r.password.empty()) return refuse("empty password; leave it out to draw one");
    }
    return {};
  }
  if (r.action == "trunk") {
    if (n < 4) return misuse("trunk needs DOMAIN NAME --carrier HOST[:PORT]");
    r.domain = words[2];
    r.trunk = words[3];
    return read_trunk(words, r);
  }
  if (r.action == "dialplan") {
    if (n != 5) return misuse("dialplan needs DOMAIN PREFIX TRUNK");
    r.domain = words[2];
    r.prefix = words[3];
    r.trunk = words[4];
    const std::string digits = !r.prefix.empty() && r.prefix[0] == '+' ? r.prefix.substr(1) : r.prefix;
    if (!all_digits(digits)) return refuse("bad prefix (digits, optionally after +): " + r.prefix);
    return {};
  }
  return misuse("unknown action: " + r.action);
}

// The directory's database, loaded as the server's start-up loads it.
refusal open_database(const request& r) {
  if (mkdir(r.dir.c_str(), 0700) != 0 && errno != EEXIST)
    return refuse("cannot make directory " + r.dir + ": " + strerror(errno));
  if (chdir(r.dir.c_str()) != 0) return refuse("cannot enter directory " + r.dir + ": " + strerror(errno));
  switch (try_load_registry()) {
    case registry_load_result::loaded:
      break;
    case registry_load_result::file_system_failed:
      return refuse("cannot write in directory " + r.dir);
    case registry_load_result::settings_missing:
      return refuse("directory " + r.dir + " holds tables but no readable pbx.xml");
  }
  load_database();
  return {};
}

// "IP:PORT" (brackets for IPv6) or "PORT" on every address; empty when off.
str listener_text(const request& r, int port) {
  if (port == 0) return str();
  if (r.address.empty()) return str::str_int(port);
  const std::string host = r.address_v6 ? "[" + r.address + "]" : r.address;
  return to_str(host + ":" + std::to_string(port));
}

refusal apply_settings(const request& r, std::string& out) {
  const std::pair<int, str> values[] = {
      {reg_ip_sip_udp_port, listener_text(r, r.sip_port)},
      {reg_ip_sip_tcp_port, listener_text(r, r.sip_port)},
      {reg_ip_sip_tls_port, listener_text(r, r.tls_port)},
      {reg_ip_http_port, listener_text(r, r.http_port)},
      {reg_ip_https_port, listener_text(r, r.https_port)},
      // No option names these: a prepared directory opens only what it asked for.
      {reg_ip_ldap_port, str()},
      {reg_ip_ldaps_port, str()},
      {reg_ip_snmp_port, str()},
      {reg_ip_syslog_port, str()},
      {reg_ip_tftp_port, str()},
      {reg_ip_ftp_port, str()},
      {reg_ip_ntp_port, str()},
      {reg_ip_dhcp_monitor, str()},
  };
  for (const auto& [index, value] : values) ctrl_write_registry(index, value, false);
  if (!r.address.empty()) {
    ctrl_write_registry(r.address_v6 ? reg_port_bind6 : reg_port_bind4, to_str(r.address), false);
  }
  if (r.rtp_low != 0) {
    ctrl_write_registry(reg_port_begin, str::str_int(r.rtp_low), false);
    ctrl_write_registry(reg_port_end, str::str_int(r.rtp_high), false);
  }
  out += "settings stored: SIP " + (r.sip_port ? to_std(listener_text(r, r.sip_port)) : std::string("off")) + "\n";
  return {};
}

refusal apply_domain(const request& r, std::string& out) {
  std::vector<str> names;
  for (const std::string& name : r.names) names.push_back(to_str(name));
  const str answer = create_domain(names);
  if (answer.equals_cstring("name")) return refuse("bad domain name among: " + r.names.front() + " ...");
  if (answer.equals_cstring("exists")) return refuse("a domain already holds one of the names of " + r.names.front());
  if (!answer.equals_cstring("ok")) return refuse("domain not created: " + to_std(answer));
  out += "domain " + to_std(to_str(r.names.front()).to_lower()) + " created\n";
  return {};
}

// The domain named exactly (no fall-back to the one holding "localhost").
refusal named_domain(const request& r, int32_t& domain) {
  domain = find_domain_by_alias(to_str(r.domain));
  if (domain == 0) return refuse("unknown domain: " + r.domain);
  return {};
}

// The password file, opened for appending before anything is created, so a
// file that cannot be written refuses the run without a trace; owner only,
// also when it was there before. A file made for a run that is refused
// later goes again.
class accounts_file {
 public:
  accounts_file() = default;
  accounts_file(const accounts_file&) = delete;
  accounts_file& operator=(const accounts_file&) = delete;
  ~accounts_file() { drop(); }

  refusal open_file() {
    made_ = access(setup_accounts_file, F_OK) != 0;
    fd_ = open(setup_accounts_file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return refuse(std::string("cannot open ") + setup_accounts_file + ": " + strerror(errno));
    if (fchmod(fd_, 0600) != 0) {
      drop();
      return refuse(std::string("cannot make ") + setup_accounts_file + " owner-only: " + strerror(errno));
    }
    return {};
  }
  // The whole line on disk, or false.
  bool append(const std::string& line) {
    const bool written =
        fd_ >= 0 && write(fd_, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && fsync(fd_) == 0;
    if (written) made_ = false;
    return written;
  }

 private:
  void drop() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
    if (made_) unlink(setup_accounts_file);
  }
  int fd_ = -1;
  bool made_ = false;
};

refusal apply_extension(const request& r, std::string& out) {
  int32_t domain = 0;
  refusal bad = named_domain(r, domain);
  if (bad.status != setup_done) return bad;
  const str number = to_str(r.number);
  if (find_account(domain, number) != 0) return refuse("extension " + r.number + " exists in " + r.domain);
  const bool drawn = r.password.empty();
  accounts_file file;
  if (drawn) {
    bad = file.open_file();
    if (bad.status != setup_done) return bad;
  }
  const str password = drawn ? random_id(drawn_password_length) : to_str(r.password);
  const std::string address = r.number + "@" + to_std(domain_name(domain));
  std::string why;
  if (!setup_add_extension(domain, r.number, to_std(password), why)) {
    if (why == "exists") return refuse("extension " + r.number + " exists in " + r.domain);
    if (why == "number") return refuse("bad extension number: " + r.number);
    return refuse("extension " + address + " created, but its password was not stored (" + why + ")");
  }
  if (!drawn) {
    out += "extension " + address + " created\n";
    return {};
  }
  if (!file.append(address + " " + to_std(password) + "\n"))
    return refuse("extension " + address + " created, but " + setup_accounts_file + " could not be written");
  out += "extension " + address + " created; its password is in " + setup_accounts_file + "\n";
  return {};
}

refusal apply_trunk(const request& r, std::string& out) {
  int32_t domain = 0;
  refusal bad = named_domain(r, domain);
  if (bad.status != setup_done) return bad;
  if (!r.did.empty() && find_extension_by_name(str::str_int(domain), to_str(r.did)).empty())
    return refuse("unknown extension for --did: " + r.did);
  web_session session;
  session.role = 0;
  session.set(str("domain"), str::str_int(domain));
  std::map<str, str> form;
  form[str("name")] = to_str(r.trunk);
  form[str("type")] = str(r.register_trunk ? "register" : "gateway");
  form[str("reg_registrar")] = to_str(r.carrier);
  form[str("reg_account")] = to_str(r.user);
  form[str("reg_user")] = to_str(r.user);
  form[str("reg_pass")] = to_str(r.trunk_password);
  // A plain extension number as the only rule: every call in goes there.
  if (!r.did.empty()) form[str("dial_extension")] = to_str(r.did);
  save_trunk(session, form);
  if (session.get(str("dom_name")).equals_cstring("true")) return refuse("bad trunk name: " + r.trunk);
  if (session.get(str("dom_exists")).equals_cstring("true"))
    return refuse("trunk " + r.trunk + " exists in " + r.domain);
  if (form[str("trunk")].to_int() <= 0) return refuse("trunk " + r.trunk + " not created");
  out += "trunk " + r.trunk + " created in " + to_std(domain_name(domain)) + "\n";
  return {};
}

refusal apply_dialplan(const request& r, std::string& out) {
  int32_t domain = 0;
  refusal bad = named_domain(r, domain);
  if (bad.status != setup_done) return bad;
  const str domain_text = str::str_int(domain);
  const int32_t trunk = trunks.find2(col_trunks_domain, domain_text, col_trunks_name, to_str(r.trunk));
  if (trunk == 0) return refuse("unknown trunk in " + r.domain + ": " + r.trunk);
  ensure_default_dial_plan(domain, trunk);
  const int32_t plan = domains.get(domain, col_domains_default_dialplan).to_int();
  if (plan <= 0 || !dial_plan.row_exists(plan)) return refuse("domain " + r.domain + " has no usable dial plan");
  const str plan_text = str::str_int(plan);
  const str trunk_text = str::str_int(trunk);
  // The numbers go out whole: the pattern's "*" takes the rest, the
  // replacement puts the prefix back in front of it.
  const str pattern = to_str(r.prefix + "*");
  int32_t lowest = INT32_MAX;
  for (int32_t entry : dial_plan_entry.select(col_dial_plan_entry_id, plan_text)) {
    const str entry_trunk = dial_plan_entry.get(entry, col_dial_plan_entry_trunk);
    const str entry_pattern = dial_plan_entry.get(entry, col_dial_plan_entry_pattern);
    // The catch-all made with the trunk would take every number; a rule of
    // the same prefix is replaced.
    if ((entry_trunk == trunk_text && entry_pattern.equals_cstring("*")) || entry_pattern == pattern) {
      dial_plan_entry.delete_row(entry);
      continue;
    }
    lowest = std::min(lowest, dial_plan_entry.get(entry, col_dial_plan_entry_preference).to_int());
  }
  // Before every rule left: a prefix is more specific than what was there.
  const int32_t preference = lowest == INT32_MAX ? 100 : lowest - 1;
  const int32_t entry = dial_plan_entry.create_row(false);
  dial_plan_entry.set(entry, col_dial_plan_entry_id, plan_text, false, true);
  dial_plan_entry.set(entry, col_dial_plan_entry_preference, str::str_int(preference), false, true);
  dial_plan_entry.set(entry, col_dial_plan_entry_trunk, trunk_text, false, true);
  dial_plan_entry.set(entry, col_dial_plan_entry_replacement, pattern, false, true);
  dial_plan_entry.set(entry, col_dial_plan_entry_pattern, pattern, true, true);
  out += "numbers beginning with " + r.prefix + " go to trunk " + r.trunk + "\n";
  return {};
}

// Every row still marked changed goes to its file, and the settings file is
// written whole: the run ends with all of it on disk.
refusal save_everything() {
  bool rows_saved = true;
  for (const schema_table& t : schema_catalogue) {
    table* rows = t.memory;
    if (rows == nullptr) continue;
    for (int32_t id = rows->first(); id != 0; id = rows->next(id)) {
      const table_row* row = rows->find_row(id);
      if (row != nullptr && row->changed && !rows->save_row(id, false)) rows_saved = false;
    }
    if (!rows->save_next_id()) rows_saved = false;
  }
  if (!save_registry_file()) return refuse("the settings file could not be written");
  if (!rows_saved) return refuse("some rows could not be written");
  return {};
}

refusal apply_action(const request& r, std::string& out) {
  if (r.action == "settings") return apply_settings(r, out);
  if (r.action == "domain") return apply_domain(r, out);
  if (r.action == "extension") return apply_extension(r, out);
  if (r.action == "trunk") return apply_trunk(r, out);
  return apply_dialplan(r, out);
}

// Puts the caller's working directory back however the run ends.
class directory_keeper {
 public:
  directory_keeper() {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) != nullptr) saved_ = here;
  }
  ~directory_keeper() {
    // Nothing more can be done when the old directory has gone meanwhile.
    if (!saved_.empty() && chdir(saved_.c_str()) != 0) return;
  }

 private:
  std::string saved_;
};

}  // namespace

bool setup_add_extension(int32_t domain, const std::string& number, const std::string& password, std::string& why) {
  const str answer = create_account(domain, 0, {to_str(number)}, str("extensions"), true, false);
  if (!answer.is_number()) {
    why = answer.equals_cstring("user_exists") ? "exists" : "number";
    return false;
  }
  const int32_t account = answer.to_int();
  // The extension's own settings row, as the administration requests make it.
  const int32_t row = extensions.create_row(false);
  users.set(account, col_users_id, str::str_int(row), true, true);
  const str stored = set_account_setting(account, str("password"), to_str(password));
  if (!stored.equals_cstring("ok")) {
    why = to_std(stored);
    return false;
  }
  return true;
}

std::string setup_usage_text() {
  return "usage: tellmar-setup DIR ACTION ARGS...\n"
         "  DIR settings [--address IP] [--sip-port N] [--tls-port N] [--rtp-ports LOW-HIGH]\n"
         "               [--http-port N] [--https-port N]\n"
         "      sets the listeners (SIP over UDP and TCP on --sip-port); a listener not\n"
         "      named is off, and so are LDAP, SNMP, syslog, TFTP, FTP, NTP and DHCP\n"
         "  DIR domain NAME [ALIAS...]\n"
         "      a new domain; the alias localhost makes it the domain of unknown names\n"
         "  DIR extension DOMAIN NUMBER [PASSWORD]\n"
         "      a new extension; without PASSWORD one is drawn and appended to\n"
         "      DIR/accounts.txt (readable by the owner only)\n"
         "  DIR trunk DOMAIN NAME --carrier HOST[:PORT] [--user U] [--password P]\n"
         "            [--register] [--did EXT]\n"
         "      a trunk to the carrier (registering with --register); --did sends\n"
         "      every call coming in over it to extension EXT\n"
         "  DIR dialplan DOMAIN PREFIX TRUNK\n"
         "      numbers beginning with PREFIX go out whole over TRUNK\n"
         "Run it while the server is stopped; the server reads DIR at its start.\n";
}

int run_setup(const std::vector<std::string>& words, std::string& out, std::string& err) {
  request r;
  refusal result = read_request(words, r);
  if (result.status == setup_done) {
    directory_keeper keeper;
    install_hooks();
    ctrl_run_mutex.lock("run_setup", 1);
    result = open_database(r);
    // A refused action has written nothing (the checks come first), so
    // nothing is saved after it either.
    if (result.status == setup_done) result = apply_action(r, out);
    if (result.status == setup_done) result = save_everything();
    ctrl_run_mutex.unlock("run_setup", 2);
  }
  if (result.status != setup_done) {
    err += "tellmar-setup: " + result.line + "\n";
    if (result.status == setup_misused) err += setup_usage_text();
  }
  return result.status;
}
