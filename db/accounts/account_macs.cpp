#include "db/accounts/account_macs.h"

#include <vector>

#include "db/accounts/lookup.h"
#include "db/accounts/registrations.h"
#include "db/schema/tables.h"
#include "foundation/encoding.h"
#include "foundation/str_util.h"
#include "pbx/user_macs.h"
#include "pbx/user_accessors.h"
#include "provisioning/phone_redirect_standin.h"

namespace {

bool is_hex_digit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Writes the new account list of a row that stays, keeping the index in
// step; ids of accounts that are gone or no extensions leave with it.
void rewrite_mac_users(int32_t row, const str& old_users, std::set<str>& ids) {
  remove_non_extension_ids(ids);
  const str new_users = join_set(ids, ' ');
  macs.set(row, "user", new_users, true, true);
  set_user_macs(row, old_users, new_users);
}

}  // namespace

str normalize_mac(const str& text) {
  const str upper = text.to_upper();
  str out;
  out.reserve(12);
  for (int32_t i = 0; i < upper.length(); ++i) {
    const unsigned char c = upper.at(i);
    if (c == ':') continue;
    // Only the hex digits of a real address are taken: the text becomes a
    // file name and a request to the redirection service.
    if (!is_hex_digit(c) || out.length() == 12) return str();
    out.append_char(static_cast<char>(c));
  }
  return out.length() == 12 ? out : str();
}

void remove_non_extension_ids(std::set<str>& ids) {
  std::vector<str> gone;
  for (const str& id : ids)
    if (!is_extension(id.to_int())) gone.push_back(id);
  for (const str& id : gone) ids.erase(id);
}

bool update_account_macs(int32_t account_id, int32_t domain_id, const std::set<str>& mac_texts) {
  std::set<str> wanted;
  for (const str& text : mac_texts) {
    str mac = normalize_mac(text);
    if (!mac.empty()) wanted.insert(std::move(mac));
  }
  const str account_text = str::str_int(account_id);
  const str domain_text = str::str_int(domain_id);
  bool changed = false;

  // The index changes under the walk, so the row ids are taken first.
  std::vector<int32_t> current;
  resultset mac_rows;
  get_user_macs(static_cast<uint32_t>(account_id), mac_rows);
  for (int32_t row : mac_rows) current.push_back(row);
  for (int32_t row : current) {
    const str adr = macs.get(row, "adr");
    if (wanted.count(adr)) continue;
    changed = true;
    const str old_users = macs.get(row, "user");
    std::set<str> ids = split_to_set(old_users, ' ');
    ids.erase(account_text);
    if (ids.empty()) {
      rps_update_device(domain_id, adr, false);
      macs.delete_row(row);
      expire_mac_lease(hex_decode(adr));
      set_user_macs(row, old_users, str());
    } else {
      rewrite_mac_users(row, old_users, ids);
    }
  }

  for (const str& adr : wanted) {
    const int32_t row = macs.find("adr", adr);
    const str old_users = row ? macs.get(row, "user") : str();
    std::set<str> ids = split_to_set(old_users, ' ');
    if (ids.count(account_text)) continue;
    if (!ids.empty()) {
      // The phone stays with its domain while an extension there holds it.
      const int32_t first = ids.begin()->to_int();
      if (is_extension(first) && user_domain(first) != domain_id) continue;
    }
    changed = true;
    if (row == 0) {
      const int32_t created = macs.create_row(false);
      macs.set(created, "adr", adr, false, true);
      macs.set(created, "pass", random_id(16), false, true);
      macs.set(created, "domain", domain_text, false, true);
      macs.set(created, "user", account_text, true, true);
      set_user_macs(created, str(), account_text);
    } else {
      ids.insert(account_text);
      rewrite_mac_users(row, old_users, ids);
    }
    rps_update_device(domain_id, adr, true);
  }

  resync_account_phones(account_id);
  return changed;
}
