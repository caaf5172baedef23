#include "db/accounts/alias_delete.h"

#include <vector>

#include "bus/post_media.h"
#include "bus/post_trunk.h"
#include "db/accounts/account_actions.h"
#include "db/accounts/account_delete.h"
#include "db/accounts/registrations.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "pbx/user_accessors.h"
#include "provisioning/provisioning_history_standin.h"
#include "scripting/account_scripts_standin.h"
#include "scripting/acme_delete_standin.h"
#include "pbx/soap/domains.h"
#include "web/user_caches_standin.h"

void delete_user_alias(int32_t alias) {
  if (!user_alias.row_exists(alias)) return;
  int32_t account = user_alias.get(alias, "user").to_int();
  int32_t primary = users.get(account, "alias").to_int();
  if (should_log(log_cat_config, 1))
    log_add_message_global(
        log_cat_config, 1, 0,
        str::format("Deleting user with alias %s", fmt_str(user_address(account))), empty_str);
  user_alias.delete_row(alias);
  // The last name goes with its account even when `users`.`alias` named
  // some other row, so no account is left without a name.
  int32_t next = user_alias.find("user", str::str_int(account));
  if (next == 0) {
    delete_account(account);
    return;
  }
  if (alias != primary) return;
  users.set(account, "alias", str::str_int(next), false, true);
  users.set(account, "domain", user_alias.get(next, "domain"), true, true);
}

void delete_account_aliases(int32_t account) {
  for (int32_t alias : user_alias.select("user", str::str_int(account))) delete_user_alias(alias);
}

void delete_domain_alias(int32_t alias) {
  if (!domain_alias.row_exists(alias)) return;
  int32_t domain = domain_alias.get(alias, "domain").to_int();
  str name = domain_alias.get(alias, "name");
  str primary = domains.get(domain, "name");
  domain_alias.delete_row(alias);
  if (primary == name) {
    int32_t next = domain_alias.find("domain", str::str_int(domain));
    if (next != 0) {
      domains.set(domain, "name", domain_alias.get(next, "name"), true, true);
    } else {
      if (should_log(log_cat_webserver, 2))
        log_add_message_global(log_cat_webserver, 2, domain,
                               "Deleting last alias, removing all domain data", empty_str);
      delete_domain(domain);
    }
  }
  post_replicate_domains();
}

void delete_dial_plan(int32_t plan) {
  dial_plan_entry.delete_where("id", str::str_int(plan));
  dial_plan.delete_row(plan);
}

void delete_dial_plan_entry(int32_t entry) { dial_plan_entry.delete_row(entry); }

namespace {

void delete_domain_accounts_and_trunks(const str& d) {
  for (int32_t alias : user_alias.select("domain", d)) delete_user_alias(alias);
  for (int32_t plan : dial_plan.select("domain", d)) delete_dial_plan(plan);
  resultset domain_trunks = trunks.select("domain", d);
  for (int32_t trunk : domain_trunks) post_delete_trunk(str::str_int(trunk));
  for (int32_t trunk : domain_trunks) {
    for (int32_t alias : user_alias.select("trunk", str::str_int(trunk))) delete_user_alias(alias);
  }
  trunks.delete_rows(domain_trunks);
}

void delete_domain_records(int32_t domain, const str& d) {
  disk_walk walk;
  for (int32_t row = cdr.first_where(walk, "d", d); row != 0; row = cdr.next_where(walk, row, "d")) {
    // The packet capture lives in column "p" of the call record schema.
    str pcap = cdr.get(row, "p");
    if (!pcap.empty()) delete_media_file(domain, pcap);
  }
  cdr.delete_where("d", d);
  cdre.delete_where("d", d);
  cdrt.delete_where("d", d);
  cdri.delete_where("d", d);
  syncedcontacts.delete_where("domain", d);
  locations.delete_where("domain", d);
  billcdr.delete_where("d", d);
  for (int32_t row : recs.select("d", d)) {
    str file = recs.get(row, "f");
    int32_t row_domain = recs.get(row, "d").to_int();
    if (row_domain > 0 && should_log_domain(log_cat_general, 7, row_domain))
      log_add_message_domain(log_cat_general, 7, row_domain,
                             str::format("Deleting recording %s", fmt_str(file)), empty_str);
    delete_media_file(domain, file);
    recs.delete_row(row);
  }
}

void delete_domain_media(int32_t domain, const str& d) {
  for (int32_t row : mohs.select("domain", d)) {
    if (mohs.get(row, "type") == "file") {
      str file = mohs.get(row, "file");
      if (!file.contains_char('/')) file = "audio_moh/" + file;
      delete_media_file(domain, file);
    }
    mohs.delete_row(row);
  }
  for (int32_t row : audiofiles.select("domain", d)) {
    delete_media_file(domain, audiofiles.get(row, "name"));
    audiofiles.delete_row(row);
  }
  images.delete_where("domain", d);
  webpages.delete_where("domain", d);
}

}  // namespace

void delete_domain(int32_t domain) {
  // Id 0 names no domain; its "rows" would be every row without one.
  if (domain <= 0) return;
  str d = str::str_int(domain);
  if (should_log(log_cat_webserver, 2))
    log_add_message_global(log_cat_webserver, 2, domain,
                           str::format("Delete domain %s", fmt_str(domain_name(domain))),
                           empty_str);
  std::vector<str> names;
  for (int32_t alias : domain_alias.select("domain", d))
    names.push_back(domain_alias.get(alias, "name").to_lower());
  acme_domain_delete(names);
  delete_domain_accounts_and_trunks(d);
  delete_registrations_by("domain", d);
  adrbook.delete_where("domain", d);
  adrbook_cache_invalidate_domain(domain);
  admins.delete_where("domain", d);
  delete_domain_records(domain, d);
  delete_domain_media(domain, d);
  provisioning_history.erase(domain);
  btmpl.delete_where("domain", d);
  log_delete_domain(domain);
  weblogin.delete_where("domain", d);
  domains.delete_row(domain);
  domain_alias.delete_where("domain", d);
  post_replicate_domains();
}
