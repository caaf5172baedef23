#include "pbx/recording_names_standin.h"

#include <ctime>
#include <vector>

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/time_text.h"
#include "pbx/user_accessors.h"
#include "pbx/cdr_records_standin.h"
#include "system/local_time_standin.h"

namespace {

str two(int v) { return str::str_int(v, 2); }

}  // namespace

str expand_recording_name(const str& pattern, int32_t domain, int32_t account, const str& direction,
                          const str& from_number, const str& to_number, const str& zone, const str& cmc,
                          const str& call_id, const str& extra, bool without_site) {
  str out;
  str local;  // "year month day hh:mm:ss weekday", read once per name
  auto field = [&](int n) {
    if (local.empty()) local = local_time_text(static_cast<uint32_t>(now_ms() / 1000), zone);
    return local.field(n, ' ');
  };
  int32_t n = pattern.length();
  int32_t literal_start = 0;  // where the literal text before the current placeholder begins in out
  for (int32_t i = 0; i < n; ++i) {
    char c = static_cast<char>(pattern.at(i));
    if (c != '$') {
      out.append_char(c);
      continue;
    }
    if (i + 1 >= n) break;
    char m = static_cast<char>(pattern.at(++i));
    if (m >= 'A' && m <= 'Z') m = static_cast<char>(m - 'A' + 'a');
    switch (m) {
      case '$': out.append_char('$'); break;
      case 'a': out += user_name(account); break;
      case 'o': out += domain_name(domain); break;
      case 'r': out.append_cstring("recordings"); break;
      case 'i': out += direction; break;
      case 'p': out += direction.equals_cstring("i") ? from_number : to_number; break;
      case 'n': out += from_number; break;
      case 'u': out += to_number; break;
      case 'k': if (!without_site) out += domains.get(domain, col_domains_rec_custid); break;
      case 's': if (!without_site) out += domains.get(domain, col_domains_rec_siteid); break;
      case 'x':
        if (extra.empty()) out = out.left(literal_start);
        else out += extra;
        break;
      case 'd': out += field(0) + field(1) + field(2); break;
      case 't': out += field(3).replace_all(str(":"), str()); break;
      case 'y': out += field(0); break;
      case 'm': out += field(1); break;
      case 'w': out += field(2); break;
      case 'h': out += field(3).field(0, ':'); break;
      case 'b':
      case 'e': out += field(3).field(1, ':'); break;
      case 'g': {
        time_t now = static_cast<time_t>(now_ms() / 1000);
        struct tm g;
        gmtime_r(&now, &g);
        out += str::format("%d-%s-%sT%s:%s:%s", fmt_int(g.tm_year + 1900), fmt_str(two(g.tm_mon + 1)),
                           fmt_str(two(g.tm_mday)), fmt_str(two(g.tm_hour)), fmt_str(two(g.tm_min)),
                           fmt_str(two(g.tm_sec)));
        break;
      }
      case 'c': out += cmc.empty() ? str("%cmc%") : cmc; break;
      case 'l': out += call_id; break;
      default: break;
    }
    literal_start = out.length();
  }
  return out;
}

bool add_call_recording(int32_t leg, int32_t group, int32_t extension, const str& id, const str& file_name,
                        const str& codec, bool automatic) {
  if (!legs.row_exists(leg)) return false;
  std::vector<call_recording> list = parse_call_recordings(legs.get(leg, col_legs_reci));
  for (const call_recording& r : list)
    if (r.filename == file_name) return false;
  call_recording r;
  r.id = id;
  r.filename = file_name;
  r.codec = codec;
  r.automatic = automatic ? true_str : false_str;
  r.extension = str::str_int(extension);
  r.group = str::str_int(group);
  r.start = time_to_hex(now_ns());
  list.push_back(r);
  legs.set(leg, col_legs_reci, call_recordings_json(list), true, true);
  return true;
}
