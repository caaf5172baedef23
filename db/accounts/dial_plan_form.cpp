// Dial plan page actions and the plan export.
#include "db/accounts/dial_plan_form.h"

#include <algorithm>
#include <vector>

#include "db/accounts/lookup.h"
#include "db/schema/tables.h"
#include "foundation/text_buffer.h"
#include "web/csv_standin.h"

void add_dial_plan_from_form(std::map<str, str>& variables, const str& name) {
  variables.erase(str("dom_exists"));
  variables.erase(str("dom_name"));
  const str trimmed = name.trim_set(str(" \t\r\n"));
  bool refused = trimmed.empty();
  for (int32_t i = 0; i < trimmed.length() && !refused; ++i) refused = !is_name_char(trimmed.at(i));
  if (refused) {
    variables[str("dom_name")] = str("true");
    variables[str("name")] = trimmed;
    return;
  }
  auto found = variables.find(str("domain"));
  const str domain = found == variables.end() ? str() : found->second;
  if (dial_plan.find2(col_dial_plan_domain, domain, col_dial_plan_name, trimmed)) {
    variables[str("dom_exists")] = str("true");
    variables[str("name")] = trimmed;
    return;
  }
  const int32_t id = dial_plan.create_row(false);
  dial_plan.set(id, col_dial_plan_domain, domain, false, true);
  dial_plan.set(id, col_dial_plan_name, trimmed, true, true);
  variables.erase(str("name"));
}

void domain_active_trunks(int32_t domain_id, resultset& out) {
  const resultset own = trunks.select(col_trunks_domain, str::str_int(domain_id));
  for (int32_t id : own)
    if (!trunks.get(id, col_trunks_dis).equals_cstring("true")) out.push_back(id);
  const resultset global = trunks.select(col_trunks_global, str("true"));
  for (int32_t id : global)
    if (!trunks.get(id, col_trunks_dis).equals_cstring("true")) out.push_back(id);
}

str dial_plan_export_text(const str& dial_plan_id) {
  struct line {
    int32_t preference;
    str text;
  };
  std::vector<line> lines;
  const resultset entries = dial_plan_entry.select(col_dial_plan_entry_id, dial_plan_id);
  for (int32_t id : entries) {
    auto cell = [&](const str& column) { return dial_plan_entry.get(id, column); };
    const str preference = cell(col_dial_plan_entry_preference);
    str trunk = cell(col_dial_plan_entry_trunk);
    if (trunk.is_number()) trunk = trunks.get(trunk.to_int(), col_trunks_name);
    lines.push_back(
        {preference.to_int(),
         str::format("%s;%s;%s;%s;%s;%s;%s\n", fmt_str(preference),
                     fmt_str(csv_quote_field(trunk, ';')),
                     fmt_str(csv_quote_field(cell(col_dial_plan_entry_cmc), ';')),
                     fmt_str(csv_quote_field(cell(col_dial_plan_entry_pattern), ';')),
                     fmt_str(csv_quote_field(cell(col_dial_plan_entry_replacement), ';')),
                     fmt_str(csv_quote_field(cell(col_dial_plan_entry_sf), ';')),
                     fmt_str(csv_quote_field(cell(col_dial_plan_entry_dis), ';')))});
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const line& a, const line& b) { return a.preference < b.preference; });
  text_buffer joined;
  for (const line& l : lines) joined.append(l.text);
  return escape_js_single_quoted(joined.to_str());
}

str escape_js_single_quoted(const str& text) {
  const int32_t n = text.length();
  const char* p = text.data();
  text_buffer out;
  int32_t from = 0;  // start of the run copied unchanged
  for (int32_t i = 0; i < n; ++i) {
    const char c = p[i];
    if (c != '\r' && c != '\'' && c != '\\' && c != '\n' && c != '<') continue;
    out.append(p + from, static_cast<size_t>(i - from));
    from = i + 1;
    switch (c) {
      case '\r': break;
      case '\n': out.append("\\n", 2); break;
      case '<': out.append("\\x3c", 4); break;
      default:
        out.push('\\');
        out.push(c);
    }
  }
  if (from == 0) return text;
  out.append(p + from, static_cast<size_t>(n - from));
  return out.to_str();
}
