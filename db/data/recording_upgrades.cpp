#include "db/data/recording_upgrades.h"

#include "db/schema/tables.h"
#include "foundation/log.h"
#include "foundation/str_util.h"
#include "foundation/time_text.h"
#include "foundation/utf8.h"
#include "pbx/presence_standin.h"
#include "pbx/user_macs.h"
#include "provisioning/button_defaults_standin.h"
#include "system/domain_time_standin.h"

namespace {

const str no_date("00000000");

void log_general(int level, const str& text) {
  if (should_log(log_cat_general, level))
    log_add_message_global(log_cat_general, level, 0, text, empty_str);
}

uint32_t whole_seconds(const str& time) { return static_cast<uint32_t>(parse_time_ms(time) / 1000); }

// Dates one recording from its call's index row. A recording that cannot
// be matched is kept: a missing index row or domain may be a damaged or
// pruned index, not proof that the recording is orphaned, and its audio is
// not ours to throw away on a guess.
void date_recording(int32_t id) {
  const int32_t index = cdri.find(col_cdri_cid, recs.get(id, col_recs_c));
  const int32_t domain = recs.get(id, col_recs_d).to_int();
  str reason;
  if (domain == 0 || !domains.row_exists(domain))
    reason = str::format("domain %d does not exist", fmt_int(domain));
  else if (index == 0)
    reason = str("no call index entry");
  else if (cdri.get(index, col_cdri_d).to_int() != domain)
    reason = str("the call belongs to another domain");
  if (!reason.empty()) {
    log_general(1, str::format("Could not upgrade call recording %s (%s), keeping it",
                               fmt_str(recs.get(id, col_recs_f)), fmt_str(reason)));
    return;
  }
  const str day = local_date_yyyymmdd(whole_seconds(recs.get(id, col_recs_t)), domain_timezone(domain));
  recs.set(id, col_recs_F, cdri.get(index, col_cdri_f), false);
  recs.set(id, col_recs_T, cdri.get(index, col_cdri_t), false);
  recs.set(id, col_recs_r, day, true);
}

void date_recordings(const str& r) {
  const resultset rows = recs.select(col_recs_r, r);
  for (int32_t id : rows)
    if (recs.row_exists(id)) date_recording(id);
}

void date_call_records(const str& y) {
  const resultset rows = cdr.select(col_cdr_y, y);
  for (int32_t id : rows) {
    if (!cdr.row_exists(id)) continue;
    const str zone = domain_timezone(cdr.get(id, col_cdr_d).to_int());
    cdr.set(id, col_cdr_y, local_date_yyyymmdd(whole_seconds(cdr.get(id, col_cdr_t0)), zone), true);
  }
}

}  // namespace

void check_recording_timestamps() {
  date_recordings(str());
  if (domains.row_count() >= 2) date_recordings(no_date);
  date_call_records(str());
  date_call_records(no_date);
}

void load_buttons() {
  const resultset phones = macs.all_rows();
  for (int32_t id : phones) {
    // random_id draws on the secure random source: this is a credential.
    if (!is_valid_utf8(macs.get(id, col_macs_pass)))
      macs.set(id, col_macs_pass, random_id(16), true, true);
    set_user_macs(id, str(), macs.get(id, col_macs_user));
    set_user_buttons_json(id, macs.get(id, col_macs_buttons), macs.get(id, col_macs_templ).to_int());
  }
  const resultset templates = btmpl.all_rows();
  for (int32_t id : templates) {
    const int32_t domain = btmpl.get(id, col_btmpl_domain).to_int();
    if (!domains.row_exists(domain)) continue;
    set_button_list_json(id, btmpl.get(id, col_btmpl_buttons));
    set_button_defaults(domain, id, btmpl.get(id, col_btmpl_defaults));
  }
}
