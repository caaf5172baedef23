#include "pbx/trunks/trunk_setup.h"

#include <set>
#include <vector>

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "pbx/trunks/trunk_record.h"

namespace {

str cell(int32_t id, const str& column) { return trunks.get(id, column); }

bool starts_with_plus(const str& text) { return !text.empty() && text.at(0) == '+'; }

// Rows made before trunks carried a line secret, and rows made by other
// writers than save_trunk, get theirs on the first hand-over. Saved without
// notice: the hand-over under way already carries it.
str trunk_line(int32_t id) {
  str line = cell(id, col_trunks_line);
  if (line.empty()) {
    line = new_trunk_line();
    trunks.set(id, col_trunks_line, line, true, false);
  }
  return line;
}

// A trunk without its own country uses its domain's pair of codes; one
// leading 0 of the area code is the national prefix, not part of the code.
void effective_codes(int32_t id, int32_t domain_id, trunk_setup& t) {
  t.country_code = cell(id, col_trunks_country_code);
  t.area_code = cell(id, col_trunks_area_code);
  if (t.country_code.empty()) {
    t.country_code = domains.get(domain_id, col_domains_country_code);
    t.area_code = domains.get(domain_id, col_domains_area_code);
  }
  if (!t.area_code.empty() && t.area_code.at(0) == '0') t.area_code = t.area_code.substr_from(1);
}

void read_registration(int32_t id, trunk_setup& t) {
  t.record_type = cell(id, col_trunks_type);
  // Only these two types sign in with an account.
  if (t.record_type.equals_cstring("register") || t.record_type.equals_cstring("options"))
    t.account = cell(id, col_trunks_reg_account);
  t.registrar = cell(id, col_trunks_reg_registrar);
  t.user_name = cell(id, col_trunks_reg_user);
  t.password = cell(id, col_trunks_reg_pass);
  t.outbound_proxy = cell(id, col_trunks_outbound_proxy);
  t.expires = cell(id, col_trunks_expires);
  t.fraction = cell(id, col_trunks_fraction);
  t.minimum = cell(id, col_trunks_minimum);
  t.keep_alive = cell(id, col_trunks_reg_keep);
  t.line = trunk_line(id);
}

void read_call_settings(int32_t id, trunk_setup& t) {
  t.request_timeout = cell(id, col_trunks_request_timeout);
  t.rfcrtp = cell(id, col_trunks_rfcrtp);
  t.analog = cell(id, col_trunks_analog);
  t.dial_extension = cell(id, col_trunks_dial_extension);
  t.prack = cell(id, col_trunks_prack);
  t.sdpreq = cell(id, col_trunks_sdpreq);
  t.ice = cell(id, col_trunks_ice);
  t.dtmf = cell(id, col_trunks_dtmf);
  t.use_uuid = cell(id, col_trunks_use_uuid);
  t.reregister_dns = cell(id, col_trunks_reregister_dns);
  t.use_history = cell(id, col_trunks_use_history);
  t.uuid = cell(id, col_trunks_uuid);
  t.interoffice = cell(id, col_trunks_interoffice);
  t.dir = cell(id, col_trunks_dir);
  t.disabled = cell(id, col_trunks_dis);
  t.require = cell(id, col_trunks_require);
  t.other_headers = cell(id, col_trunks_other_headers);
  t.aadr = cell(id, col_trunks_aadr);
  t.glob = cell(id, col_trunks_glob);
  t.cid_update = cell(id, col_trunks_cid_update);
  t.rtp_begin = cell(id, col_trunks_rtp_begin);
  t.rtp_end = cell(id, col_trunks_rtp_end);
  t.rtcpxr = cell(id, col_trunks_rtcpxr);
  t.behind_nat = cell(id, col_trunks_behind_nat);
  t.sip_port = cell(id, col_trunks_sip_port).to_int();
  t.contact_hdr = cell(id, col_trunks_contact_hdr);
  t.use_sdes = cell(id, col_trunks_use_sdes);
  t.ignore_18x_sdp = cell(id, col_trunks_ignore_18x_sdp);
}

}  // namespace

str domain_names_list(int32_t domain_id) {
  std::vector<str> names;
  for (int32_t row : domain_alias.select(col_domain_alias_domain, str::str_int(domain_id)))
    names.push_back(domain_alias.get(row, col_domain_alias_name));
  return join_vector(names, ' ');
}

str trunk_alias_names_list(int32_t domain_id, int32_t trunk_id) {
  std::set<str> names;
  for (int32_t row : user_alias.select(col_user_alias_domain, str::str_int(domain_id))) {
    const str name = user_alias.get(row, col_user_alias_name);
    // Numbers in global form reach only the trunk they are bound to.
    if (user_alias.get(row, col_user_alias_trunk).to_int() == trunk_id || !starts_with_plus(name))
      names.insert(name);
  }
  return join_vector(std::vector<str>(names.begin(), names.end()), ' ');
}

bool read_trunk_setup(int32_t trunk_id, trunk_setup& out) {
  if (trunk_id <= 0 || !trunks.row_exists(trunk_id)) return false;
  const int32_t id = trunk_id;
  trunk_setup t;
  t.domain_id = cell(id, col_trunks_domain).to_int();
  t.name = str::str_int(id);
  t.trunk_name = cell(id, col_trunks_name);
  t.display = cell(id, col_trunks_reg_display);
  read_registration(id, t);
  read_call_settings(id, t);
  effective_codes(id, t.domain_id, t);
  t.domain_aliases = domain_names_list(t.domain_id);
  t.trunk_aliases = trunk_alias_names_list(t.domain_id, id);
  out = t;
  return true;
}

void setup_trunk(int32_t trunk_id) {
  trunk_setup t;
  if (read_trunk_setup(trunk_id, t)) post_setup_trunk(t);
}

void refresh_domain_trunks(int32_t domain_id) {
  for (int32_t id : trunks.select(col_trunks_domain, str::str_int(domain_id))) setup_trunk(id);
}

void trunk_table_changed(const str& table_name, int32_t id) {
  (void)table_name;
  if (trunks.row_exists(id))
    setup_trunk(id);
  else
    post_delete_trunk(str::str_int(id));
}

void init_trunks() {
  ctrl_run_mutex.lock("init_trunks", 1);
  for (int32_t id : trunks.all_rows()) {
    // The status the server reported in the previous run is stale.
    trunks.set(id, col_trunks_status, str(), false, true);
    trunks.set(id, col_trunks_minor, str(), false, true);
    trunks.set(id, col_trunks_staadr, str(), true, true);
    setup_trunk(id);
  }
  trunks.set_on_change(trunk_table_changed);
  ctrl_run_mutex.unlock("init_trunks", 1);
}
