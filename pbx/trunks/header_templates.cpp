#include "pbx/trunks/header_templates.h"

#include <array>

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/number_plan.h"
#include "pbx/routing_log.h"
#include "provisioning/phone_display_standin.h"

namespace {

bool is_trim_char(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

str trim_word_text(const str& text) {
  int32_t from = 0, to = text.length();
  while (from < to && is_trim_char(text.at(from))) ++from;
  while (to > from && is_trim_char(text.at(to - 1))) --to;
  return text.substr(from, to - from);
}

// The first three words of the trimmed content; words end at blanks, CR, LF.
std::array<str, 3> split_words(const str& content) {
  std::array<str, 3> words;
  int32_t i = 0, n = content.length();
  for (str& word : words) {
    while (i < n && (content.at(i) == ' ' || content.at(i) == '\r' || content.at(i) == '\n')) ++i;
    int32_t start = i;
    while (i < n && content.at(i) != ' ' && content.at(i) != '\r' && content.at(i) != '\n') ++i;
    word = content.substr(start, i - start);
  }
  return words;
}

// +1, -1 or 0 for a conditional keyword; 2 when the word is none.
int conditional_step(const header_variables& variables, const std::array<str, 3>& words, const str& content) {
  const str& keyword = words[0];
  const bool if_word = keyword.equals_cstring("if"), fi_word = keyword.equals_cstring("fi");
  const bool ifn_word = keyword.equals_cstring("ifn"), fin_word = keyword.equals_cstring("fin");
  if (!if_word && !fi_word && !ifn_word && !fin_word) return 2;
  str value;
  auto it = variables.find(words[1]);
  if (it != variables.end()) {
    value = it->second;
  } else {
    log_routing(0, log_cat_trunk, 6, [&] {
      return str::format("Trunk header replacement variable not found in %s", fmt_str(content));
    });
  }
  const bool equal = value == words[2];
  if (if_word) return equal ? 0 : 1;
  if (fi_word) return equal ? 0 : -1;
  if (ifn_word) return equal ? 1 : 0;
  return equal ? -1 : 0;
}

}  // namespace

str escape_quoted(const str& text) {
  str out;
  out.reserve(text.length() + 8);
  for (int32_t i = 0; i < text.length(); ++i) {
    const char c = static_cast<char>(text.at(i));
    if (c == '"' || c == '\\') out.append_char('\\');
    out.append_char(c);
  }
  return out;
}

str expand_header_template(const header_variables& variables, const str& text) {
  str out;
  bool quoted = false;
  int64_t depth = 0;  // text is produced only at exactly 0
  const int32_t n = text.length();
  int32_t i = 0;
  while (i < n) {
    const char c = static_cast<char>(text.at(i));
    if (c == '"') {
      if (depth == 0) out.append_char(c);
      quoted = !quoted;
      ++i;
      continue;
    }
    if (c != '{') {
      if (depth == 0) out.append_char(c);
      ++i;
      continue;
    }
    int32_t j = i + 1;
    while (j < n && text.at(j) != '}') {
      if (text.at(j) == '{') {
        if (depth == 0) out += text.substr(i, j - i);
        i = j;
      }
      ++j;
    }
    if (j >= n) {  // no closing brace: the brace is dropped
      ++i;
      continue;
    }
    const str content = trim_word_text(text.substr(i + 1, j - i - 1));
    const std::array<str, 3> words = split_words(content);
    const int step = conditional_step(variables, words, content);
    if (step != 2) {
      depth += step;
    } else if (depth == 0) {
      auto it = variables.find(words[0]);
      if (it == variables.end()) out += text.substr(i, j - i + 1);
      else out += quoted ? escape_quoted(it->second) : it->second;
    }
    i = j + 1;
  }
  return out;
}

void trunk_country_area_codes(int32_t domain, int32_t trunk, str& country_code, str& area_code) {
  country_code = trunks.get(trunk, col_trunks_country_code);
  area_code = trunks.get(trunk, col_trunks_area_code);
  if (!country_code.empty() || !area_code.empty()) return;
  country_code = domains.get(domain, col_domains_country_code);
  area_code = domains.get(domain, col_domains_area_code);
}

str format_trunk_number(int32_t trunk, const str& plan, const str& number) {
  if (number.empty()) return str();
  const int32_t domain = trunks.get(trunk, col_trunks_domain).to_int();
  str global = number.at(0) == '+' ? number : domain_global_number_ex(domain, trunk, number);
  if (global.at(0) != '+') return global;
  str country_code, area_code;
  trunk_country_area_codes(domain, trunk, country_code, area_code);
  return format_number_for_plan(global, plan, country_code, area_code);
}

void add_identity_variables(const str& prefix, name_addr identity, header_variables& variables, int32_t cobj,
                            int32_t trunk, const str& number, bool use_number) {
  auto name = [&prefix](const char* suffix) { return prefix + str(suffix); };
  const str plan = trunks.get(trunk, col_trunks_glob);
  uri& address = identity.get_uri();
  const str scheme = address.get_scheme().empty() ? str("sip") : address.get_scheme();
  const str user_raw = address.user_or_number();
  const str host = address.get_host();
  const str port = address.get_port();
  variables[name("-display")] = identity.get_display_name();
  variables[name("-scheme")] = scheme;
  variables[name("-user-raw")] = user_raw;
  const str user = format_trunk_number(trunk, plan, user_raw);
  variables[name("-user")] = user;
  variables[name("-host")] = host;
  variables[name("-hostport")] = port.empty() ? host : host + str(":") + port;
  variables[name("-uri-raw")] = address.to_string();
  str shown = user;
  if (use_number) {
    shown = format_trunk_number(trunk, plan, number);
    variables[name("-number")] = shown;
  } else {
    const int32_t primary = cobjs.get(cobj, col_cobjs_leg).to_int();
    auto disa = variables.find(str("disa"));
    const bool through_disa = disa != variables.end() && disa->second.equals_cstring("true");
    if (!legs.get(primary, col_legs_trunk).empty() && !through_disa) {
      name_addr caller(legs.get(primary, col_legs_from));
      shown = format_trunk_number(trunk, plan, caller.get_uri().user_or_number());
    }
  }
  // No step sets "-port": reading it leaves it empty, so the URI has no port.
  uri rebuilt = uri::uri_from_fields(scheme, shown, host, variables[name("-port")]);
  rebuilt.set_parameter(str("user"), str("phone"));
  const str rebuilt_text = rebuilt.to_string();
  variables[name("-uri")] = rebuilt_text;
  const str noclip = str::format("\"%s\" <%s>", fmt_str(identity.get_display_name()), fmt_str(rebuilt_text));
  variables[name("-noclip")] = noclip;
  variables[prefix] = noclip;
}

str generate_trunk_header(int32_t trunk, const header_variables& variables, const str& default_template,
                          const str& column) {
  str text = trunks.get(trunk, column);
  if (text.empty()) text = default_template;
  if (text.empty()) return str();
  log_routing(trunks.get(trunk, col_trunks_domain).to_int(), log_cat_trunk, 9, [&] {
    return str::format("Generating %s header using %s", fmt_str(column), fmt_str(text));
  });
  name_addr header(expand_header_template(variables, text));
  if (header.get_uri().get_scheme().empty()) header.get_uri().set_scheme(str("sip"));
  return header.compose();
}

bool clear_adrbook_dnc(int32_t domain, int32_t user, const str& column, const str& value) {
  const int32_t entry = adrbook.find3(col_adrbook_domain, str::str_int(domain), col_adrbook_user,
                                      str::str_int(user), column, value);
  if (entry == 0) return false;
  adrbook.set(entry, col_adrbook_dnc, str(), true, true);
  return true;
}
