#include "pbx/registration_credentials.h"

#include <vector>

#include "bus/setting_numbers.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/lookup.h"
#include "db/accounts/passwords.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/encoding.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/name_addr.h"
#include "foundation/str_util.h"
#include "pbx/user_accessors.h"
#include "pbx/user_macs.h"
#include "provisioning/mac_leases_standin.h"
#include "web/http_connection_standin.h"
#include "web/second_factor_standin.h"

namespace {

// To the system log and, for a domain above 0, the domain's log; the text
// is made only when one of them takes it.
template <typename Make>
void log_policy(int32_t domain, int category, int level, const str& detail, Make make) {
  const bool system = should_log(category, level);
  const bool own = domain > 0 && should_log_domain(category, level, domain);
  if (!system && !own) return;
  const str text = make();
  if (system) log_add_message_global(category, level, domain, text, detail);
  if (own) log_add_message_domain(category, level, domain, text, detail);
}

// The account an app's REST channel is authenticated as: "rest:" and the
// HTTP connection number; 0 for any other connection tag or a gone one.
int32_t rest_channel_account(const str& connection) {
  if (connection.length() < 5 || connection.left(5).differs_cstring("rest:")) return 0;
  const int32_t number = connection.substr_from(5).to_int();
  if (number <= 0) return 0;
  auto it = connection_table.find(static_cast<uint32_t>(number));
  return it == connection_table.end() ? 0 : it->second.user_id;
}

// Raw address bytes of "transport:address:port" (IPv6 in brackets); empty
// for any other form.
str source_address(const str& transport) {
  const int32_t colon = transport.find_char(':');
  if (colon < 0) return str();
  const str endpoint = transport.substr_from(colon + 1);
  const int32_t port_colon = endpoint.find_last(str(":"));
  if (port_colon <= 0) return str();
  const str host = endpoint.left(port_colon);
  if (host.at(0) == '[') {
    if (host.at(host.length() - 1) != ']') return str();
    return parse_ip_adr(host);  // empty unless a valid IPv6 literal
  }
  return is_dotted_quad(host) ? parse_ip_adr(host) : str();
}

bool all_hex(const str& text) {
  for (int32_t i = 0; i < text.length(); ++i) {
    const unsigned char c = text.at(i);
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// A device registering under its own MAC while provisioning leases that MAC
// to it. The lease admits it only from the address the lease was handed to,
// so nobody else can register under a leased MAC without a password.
bool leased_mac_device(const str& user, const str& transport) {
  if (user.length() != 12 || user.at(0) == '+' || !all_hex(user)) return false;
  const str mac = hex_decode(user);
  if (mac.length() != 6 || !has_mac_lease(mac)) return false;
  const str from = source_address(transport);
  return !from.empty() && from == mac_lease_address(mac);
}

void log_credential_names(int32_t account, int32_t domain, const credential_pairs& list) {
  if (!ctrl_read_registry(reg_rest_show_passwords).equals_cstring("true")) return;
  if (!should_log_domain(log_cat_sip, 9, domain)) return;
  std::vector<str> lines;
  lines.reserve(list.size());
  // Names only: a password never reaches a log line.
  for (const auto& pair : list) lines.push_back(str::format("%j", fmt_str(pair.first)));
  const str detail = join_vector_str(lines, str("\n"));
  log_policy(domain, log_cat_sip, 9, detail, [&] {
    return str::format("Registration credentials for %s", fmt_str(user_name(account)));
  });
}

}  // namespace

void register_policy_request(const struct register_policy_request& record) {
  name_addr from(record.from);
  uri from_uri = from.get_uri();
  const str user = from_uri.user_or_number();
  const str host = from_uri.get_host();
  const int32_t domain = find_domain(host);
  const int32_t account = find_account(domain, user);
  const credential_pairs none;

  if (account != 0 && rest_channel_account(record.connection) == account) {
    log_policy(domain, log_cat_app, 8, empty_str, [&] {
      return str::format("Allow registration without further authentication for %s",
                         fmt_str(user_address(account)));
    });
    post_register_policy_set(true, domain, record, str(), str(), none, true);
    return;
  }
  if (account == 0) {
    if (leased_mac_device(user, record.transport)) {
      post_register_policy_set(true, 0, record, str(), host, none, true);
      return;
    }
    post_register_policy_set(false, domain, record, str(), str(), none, false);
    return;
  }
  credential_pairs list;
  str addresses;
  str realm;
  if (users.get(account, col_users_type).equals_cstring("extensions")) {
    addresses = get_account_setting(account, str("auth_adr"));
    realm = host;
    get_user_credentials(static_cast<uint32_t>(account), user, list);
    log_credential_names(account, domain, list);
  }
  post_register_policy_set(true, domain, record, addresses, realm, list, false);
}

void get_user_credentials(uint32_t account, const str& name, credential_pairs& list) {
  resultset mac_rows;
  get_user_macs(account, mac_rows);
  list.reserve(list.size() + mac_rows.size() + 2);
  const int32_t id = static_cast<int32_t>(account);
  list.emplace_back(name, get_account_setting(id, str("password")));
  const str web = get_account_setting(id, str("web_pass"));
  if (!web.empty() && check_password_strength(web) && check_second_factor(id, str(), false))
    list.emplace_back(name, web);
  for (int32_t row : mac_rows) list.emplace_back(macs.get(row, col_macs_adr), macs.get(row, col_macs_pass));
}
