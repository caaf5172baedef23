// Progress stages and durations of call objects.
#include "pbx/cobj_stage.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/time_text.h"
#include "pbx/acd_cobj_standin.h"
#include "pbx/call_object.h"
#include "pbx/cobj_phase_standin.h"
#include "pbx/crm_notify.h"

namespace {

// The duration column a stage adds to; null for other stage words.
const str* duration_column(const str& stage) {
  if (stage.equals_cstring("dw")) return &col_cobjs_dw;
  if (stage.equals_cstring("dr")) return &col_cobjs_dr;
  if (stage.equals_cstring("dt")) return &col_cobjs_dt;
  return nullptr;
}

void add_ms(int32_t cobj, const str& column, int64_t ms, bool save) {
  int64_t total = cobjs.get(cobj, column).to_int64() + ms;
  cobjs.set(cobj, column, str::str_int64(total), save, save);
}

int64_t elapsed_ms(uint64_t now, const str& since) {
  return static_cast<int64_t>(now) - static_cast<int64_t>(parse_time_ms(since));
}

void close_phase(int32_t cobj, uint64_t now) {
  str held_since = cobjs.get(cobj, col_cobjs_hs);
  if (!held_since.empty()) {
    // Saved with the write of hs that follows.
    add_ms(cobj, col_cobjs_dh, elapsed_ms(now, held_since), false);
    cobjs.set(cobj, col_cobjs_hs, str(), true, true);
  }
  int32_t primary = cobjs.get(cobj, col_cobjs_leg).to_int();
  if (cobjs.get(cobj, col_cobjs_type).equals_cstring("acd") && primary > 0 && legs.row_exists(primary))
    acd_cobj(cobj, primary).on_stage_end();
  finish_cobj_segment(cobj);
  cobjs.set(cobj, col_cobjs_st, str(), true, true);
  cobjs.set(cobj, col_cobjs_ss, str(), true, true);
}

}  // namespace

void cobj_set_state(int32_t cobj, const str& stage) { cobj_set_state_at(cobj, stage, now_ms()); }

void cobj_set_state_at(int32_t cobj, const str& stage, uint64_t now) {
  if (!cobj_exists(cobj)) return;
  if (stage.empty() && cobjs.get(cobj, col_cobjs_ss).empty()) return;
  str current = cobjs.get(cobj, col_cobjs_st);
  if (stage == current) return;
  if (!current.empty()) {
    const str* column = duration_column(current);
    if (column) add_ms(cobj, *column, elapsed_ms(now, cobjs.get(cobj, col_cobjs_ds)), true);
  }
  if (!stage.empty()) {
    str text = format_time_ms(now);
    cobjs.set(cobj, col_cobjs_st, stage, true, true);
    cobjs.set(cobj, col_cobjs_ds, text, true, true);
    if (cobjs.get(cobj, col_cobjs_ss).empty()) cobjs.set(cobj, col_cobjs_ss, text, true, true);
  } else {
    close_phase(cobj, now);
  }
  notify_call_event(cobj, cobjs.get(cobj, col_cobjs_domain), cobjs.get(cobj, col_cobjs_from),
                    cobjs.get(cobj, col_cobjs_to), cobjs.get(cobj, col_cobjs_type), cobjs.get(cobj, col_cobjs_ia),
                    str("0"), cobjs.get(cobj, col_cobjs_cmc), false, stage);
}
