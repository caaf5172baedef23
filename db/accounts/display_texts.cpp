#include "db/accounts/display_texts.h"

#include <vector>

#include "db/accounts/lookup.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/name_addr.h"
#include "foundation/time_text.h"
#include "pbx/user_accessors.h"
#include "provisioning/phone_display_standin.h"
#include "system/local_time_standin.h"
#include "web/translate_standin.h"

namespace {

const str param_user("user");
const str col_country_code("country_code");

// The parts of a party that the formatters look at.
struct party_parts {
  str display;
  str user;
  str host;
  bool phone;  // URI parameter user=phone (any case)
};

party_parts parse_party(const str& party) {
  name_addr na(party);
  ::uri& u = na.get_uri();
  party_parts p;
  p.display = na.get_display_name();
  p.user = u.user_or_number();
  p.host = u.get_host();
  p.phone = u.get_parameter(param_user).equals_nocase_cstring("phone");
  return p;
}

// Splits at every occurrence of sep, keeping empty fields.
std::vector<str> split_keep(const str& text, char sep) {
  std::vector<str> out;
  int32_t from = 0;
  const int32_t n = text.length();
  const char* d = text.data();
  for (int32_t i = 0; i < n; i++) {
    if (d[i] == sep) {
      out.push_back(text.substr(from, i - from));
      from = i + 1;
    }
  }
  if (n > 0) out.push_back(text.substr_from(from));
  return out;
}

}  // namespace

str append_display_hint(const str& text, const str& hint) {
  if (hint.empty()) return text;
  return str::format("%s (%s)", fmt_str(text), fmt_str(hint));
}

str format_party_display(const str& party, int32_t domain_id, const str& hint) {
  const party_parts p = parse_party(party);
  const int32_t hd = find_domain(p.host);
  if (p.display.empty()) {
    if (p.user.empty()) {
      const str word = translate_text(str("usr_core_files.htm"), str("anonymous"),
                                      domain_web_language(domain_id));
      return word.empty() ? str("Unknown") : word;
    }
    if (p.phone || hd == domain_id) {
      return append_display_hint(pretty_phone_number(domain_id, p.user), hint);
    }
    return str::format("%s@%s", fmt_str(pretty_phone_number(domain_id, p.user)), fmt_str(p.host));
  }
  const str num = (hd == domain_id && domain_id != 0)
                      ? pretty_phone_number(domain_id, p.user)
                      : str::format("%s@%s", fmt_str(pretty_phone_number(domain_id, p.user)),
                                    fmt_str(p.host));
  if (p.display == num) return p.display;
  return str::format("%s (%s)", fmt_str(p.display), fmt_str(num));
}

str party_local_address(const str& party, int32_t domain_id) {
  const party_parts p = parse_party(party);
  if (p.phone || find_domain(p.host) == domain_id) return domain_local_number(domain_id, p.user);
  return str::format("%s@%s", fmt_str(p.user), fmt_str(domain_name(domain_id)));
}

str get_uri_user(const str& party) {
  name_addr na(party);
  return na.get_uri().user_or_number();
}

str format_date_time(int32_t domain_id, const str& time, const str& zone, bool with_year,
                     bool with_seconds) {
  const uint64_t seconds = parse_time_ms(time) / 1000;
  const std::vector<str> fields =
      split_keep(local_time_text(static_cast<uint32_t>(seconds), zone), ' ');
  if (fields.size() < 4) return str();
  const str country = domains.get(domain_id, col_country_code);
  str hour_style = ctrl_read_registry(reg_timeformat);
  if (hour_style.empty()) hour_style = country.equals_cstring("1") ? str("12") : str("24");
  str order = ctrl_read_registry(reg_dateformat);
  if (order.empty()) {
    if (country.equals_cstring("1")) {
      order = "us";
    } else if (country.equals_cstring("61") || country.equals_cstring("44")) {
      order = "uk";
    } else {
      order = "row";
    }
  }
  const std::vector<str> hms = split_keep(fields[3], ':');
  if (hms.size() < 3) return str();
  const str& minute = hms[1];
  const str& second = hms[2];
  str t;
  if (hour_style.equals_cstring("12")) {
    const int32_t h = hms[0].to_int();
    const int32_t h12 = h == 0 ? 12 : (h > 12 ? h - 12 : h);
    const char* suffix = h >= 12 ? "P" : "A";
    t = with_seconds ? str::format("%d:%s:%s%s", fmt_int(h12), fmt_str(minute), fmt_str(second),
                                   fmt_cstring(suffix))
                     : str::format("%d:%s%s", fmt_int(h12), fmt_str(minute), fmt_cstring(suffix));
  } else {
    t = with_seconds ? str::format("%s:%s:%s", fmt_str(hms[0]), fmt_str(minute), fmt_str(second))
                     : str::format("%s:%s", fmt_str(hms[0]), fmt_str(minute));
  }
  const str& y = fields[0];
  const str& m = fields[1];
  const str& d = fields[2];
  const bool us = order.equals_cstring("us");
  const str& first = us ? m : d;
  const str& second_part = us ? d : m;
  const char* sep = (us || order.equals_cstring("uk")) ? "/" : ".";
  if (with_year) {
    return str::format("%s%s%s%s%s %s", fmt_str(first), fmt_cstring(sep), fmt_str(second_part),
                       fmt_cstring(sep), fmt_str(y), fmt_str(t));
  }
  return str::format("%s%s%s %s", fmt_str(first), fmt_cstring(sep), fmt_str(second_part),
                     fmt_str(t));
}

str format_duration_hms(const str& seconds) {
  if (seconds.empty()) return str();
  const int32_t n = seconds.to_int();
  const int32_t h = n / 3600;
  const int32_t m = (n - 3600 * h) / 60;
  const int32_t s = n - 3600 * h - 60 * m;
  if (h > 0) {
    return str::format("%d:%s:%s", fmt_int(h), fmt_str(str::str_int(m, 2)),
                       fmt_str(str::str_int(s, 2)));
  }
  return str::format("%s:%s", fmt_str(str::str_int(m, 2)), fmt_str(str::str_int(s, 2)));
}

void cdr_start_and_talk_time(int32_t cdrt_id, str& start, str& talk_seconds) {
  start = cdrt.get(cdrt_id, str("s"));
  if (start.empty()) return;
  const str connect = cdrt.get(cdrt_id, str("c"));
  if (connect.empty()) return;
  const uint32_t end = cdrt.get(cdrt_id, str("e")).to_unsigned();
  const uint32_t from = connect.to_unsigned();
  // A record still without its end (or with a clock step) would wrap around
  // to some four billion seconds.
  talk_seconds = str::str_unsigned(end >= from ? end - from : 0);
}
