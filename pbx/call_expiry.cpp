#include "pbx/call_expiry.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/clock.h"
#include "foundation/file_util.h"
#include "foundation/log.h"
#include "foundation/time_text.h"
#include "pbx/call_hangup.h"
#include "pbx/call_object.h"

int32_t get_max_call_duration(int32_t domain) {
  int32_t seconds = ctrl_read_registry(reg_max_call_duration).to_int();
  if (domain > 0 && domains.row_exists(domain)) {
    int32_t own = domains.get(domain, col_domains_max_call_duration).to_int();
    if (own > 0) seconds = own;
  }
  return seconds;
}

bool is_connected_state(const str& state) {
  return state.equals_cstring("connected") || state.equals_cstring("holding") || state.equals_cstring("onhold");
}

str leg_status_dump(int32_t leg) {
  static const struct {
    const char* label;
    const str* column;
  } lines[] = {
      {"reference", &col_legs_ref},     {"call_id", &col_legs_id},
      {"extension", &col_legs_ext},     {"trunk", &col_legs_trunk},
      {"registration", &col_legs_reg},  {"inbound", &col_legs_inbound},
      {"from", &col_legs_from},         {"to", &col_legs_to},
      {"state", &col_legs_state},       {"start", &col_legs_start},
      {"connect", &col_legs_connect},   {"dtmf_stamp", &col_legs_stamp},
      {"charge_user", &col_legs_cu},    {"charge_local_party", &col_legs_cl},
      {"charge_remote_party", &col_legs_cr}, {"charge_price", &col_legs_cp},
      {"charge_duration", &col_legs_cd}, {"charge_cost", &col_legs_cc},
      {"secure", &col_legs_sec},        {"codec", &col_legs_codec},
      {"tap", &col_legs_tap},           {"listener", &col_legs_listener},
      {"source", &col_legs_source},     {"rec_info", &col_legs_reci},
      {"rec_modes", &col_legs_rm},      {"dp_prio", &col_legs_prio},
  };
  str dump;
  for (const auto& line : lines)
    dump += str::format("%s: %s\r\n", fmt_cstring(line.label), fmt_str(legs.get(leg, *line.column)));
  return dump;
}

void expire_stale_legs() { expire_stale_legs_at(now_ms()); }

void expire_stale_legs_at(uint64_t now) {
  // A snapshot: removing a leg can delete its call, which sweeps again
  // (nested) on its own snapshot; legs gone by then read as without start.
  resultset snapshot = legs.all_rows();
  for (int32_t leg : snapshot) {
    str start = legs.get(leg, col_legs_start);
    if (start.empty()) continue;
    int32_t cobj = legs.get(leg, col_legs_ref).to_int();
    int32_t max_seconds = get_max_call_duration(cobj_domain(cobj));
    int64_t allowed_s = max_seconds > 0 ? int64_t{max_seconds} + 600 : 28800;
    if (static_cast<int64_t>(now) - allowed_s * 1000 <= static_cast<int64_t>(parse_time_ms(start))) continue;
    str dump = leg_status_dump(leg);
    int32_t domain = cobj_domain(cobj);
    str text("Removing expired call");
    if (should_log(log_cat_general, 0)) log_add_message_global(log_cat_general, 0, domain, text, dump);
    if (domain > 0 && should_log_domain(log_cat_general, 0, domain))
      log_add_message_domain(log_cat_general, 0, domain, text, dump);
    remove_leg(cobj, leg, str("timeout"), str());
    write_file(dump, str::format("expired-%d.txt", fmt_int(leg)));
  }
}
