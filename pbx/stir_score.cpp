#include "pbx/stir_score.h"

#include <vector>

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/json.h"
#include "pbx/call_routing.h"

namespace {

// The pieces between ";" with empty pieces kept; the empty text gives none.
std::vector<str> split_keep_empty(const str& text, char sep) {
  std::vector<str> pieces;
  if (text.empty()) return pieces;
  int32_t start = 0;
  for (int32_t i = 0; i <= text.length(); ++i) {
    if (i < text.length() && text.at(i) != static_cast<unsigned char>(sep)) continue;
    pieces.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return pieces;
}

str first_piece(const str& number) {
  const int32_t cut = number.find_char(';');
  return cut < 0 ? number : number.left(cut);
}

// Only the first "verstat" parameter counts, matched or not.
void apply_verstat(const std::vector<str>& pieces, const json_value& mapping, int32_t domain, str& score) {
  for (size_t i = 1; i < pieces.size(); ++i) {
    const std::vector<str> parts = split_keep_empty(pieces[i].to_lower(), '=');
    if (parts.size() < 2 || parts[0] != str("verstat")) continue;
    const str& status = parts[1];
    if (mapping.is_number(status)) {
      score = str::str_int(mapping.get_int(status));
      log_routing(domain, log_cat_trunk, 6, [&] {
        return str::format("Set SPAM score to %s because of STIR/SHAKEN %s", fmt_str(score), fmt_str(status));
      });
    }
    return;
  }
}

}  // namespace

void apply_stir_score(int32_t trunk, int32_t domain, str& score, name_addr& caller, name_addr& shown_caller) {
  const str number = caller.get_uri().user_or_number();
  const str stir = trunks.get(trunk, col_trunks_stir);
  if (stir.empty()) {
    if (number.contains_char(';'))
      log_routing(domain, log_cat_trunk, 7, [&] {
        return str::format("Consider using STIK/SHAKEN to process number %s from trunk %s", fmt_str(number),
                           fmt_str(trunks.get(trunk, col_trunks_name)));
      });
    return;
  }
  log_routing(domain, log_cat_trunk, 9, [&] { return str::format("Checking %s for STIR/SHAKEN", fmt_str(number)); });
  const json_value settings(stir);
  if (settings.is_number(str("default"))) {
    score = str::str_int(settings.get_int(str("default")));
    log_routing(domain, log_cat_trunk, 8, [&] {
      return str::format("Set default SPAM score to %s because of STIR/SHAKEN", fmt_str(score));
    });
  } else {
    log_routing(domain, log_cat_trunk, 7, [] { return str("No default SPAM score for STIR/SHAKEN available"); });
  }
  apply_verstat(split_keep_empty(number, ';'), settings.get_object(str("mapping")), domain, score);
  set_user_part(caller, first_piece(number));
  set_user_part(shown_caller, first_piece(shown_caller.get_uri().user_or_number()));
}
