#include "pbx/client_matter_codes.h"

#include <cstdlib>
#include <vector>

#include "bus/post_recording.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/call_recording.h"
#include "pbx/cdr_records_standin.h"

namespace {

const str placeholder("%cmc%");

// A made-up code longer than this is a mistyped rule, not a code.
constexpr int32_t max_code_digits = 32;

}  // namespace

void set_client_matter_code(uint32_t cobj, const str& code) {
  const int32_t c = static_cast<int32_t>(cobj);
  if (!cobjs.row_exists(c)) return;
  cobjs.set(c, col_cobjs_cmc, code, true, true);
  const str part = recording_name_part(code);
  for (int32_t leg : legs.select(col_legs_ref, str::str_int(c))) {
    std::vector<call_recording> list = parse_call_recordings(legs.get(leg, col_legs_reci));
    bool changed = false;
    for (call_recording& r : list) {
      const int32_t at = r.filename.find(placeholder);
      if (at < 0) continue;
      const str renamed = r.filename.left(at) + part + r.filename.substr_from(at + placeholder.length());
      if (!recording_path_is_safe(renamed)) continue;
      post_change_record_filename(legs.get(leg, col_legs_id), str("tape"), renamed);
      r.filename = renamed;
      changed = true;
    }
    if (changed) legs.set(leg, col_legs_reci, call_recordings_json(list), true, true);
  }
}

str generate_client_matter_code(uint32_t cobj, uint32_t domain, const str& rule) {
  if (rule.empty()) return str();
  str code;
  const int32_t d = static_cast<int32_t>(domain);
  if (rule.at(0) == 'R') {
    int32_t digits = rule.substr_from(1).to_int();
    if (digits > max_code_digits) digits = max_code_digits;
    const str domain_text = str::str_int(d);
    for (int attempt = 0; attempt < 20; ++attempt) {
      code = str();
      for (int32_t i = 0; i < digits; ++i) code.append_char(static_cast<char>('0' + std::rand() % 10));
      if (adrbook.find2(col_adrbook_domain, domain_text, col_adrbook_cmc, code) == 0) break;
    }
  } else if (rule.at(0) == 'A') {
    int32_t width = rule.substr_from(1).to_int();
    if (width > max_code_digits) width = max_code_digits;
    if (width < 0) width = 0;
    code = str::str_int(domains.get(d, col_domains_last_cmc).to_int() + 1, width);
    domains.set(d, col_domains_last_cmc, code, true, true);
  }
  set_client_matter_code(cobj, code);
  return code;
}
