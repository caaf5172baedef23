#include "pbx/cdr_records_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/json.h"

void (*cdr_request_observer)(cdr_request request, int32_t a, int32_t b) = nullptr;

namespace {

struct recording_member {
  const char* name;
  str call_recording::*field;
};

const recording_member recording_members[] = {
    {"id", &call_recording::id},         {"filename", &call_recording::filename},
    {"codec", &call_recording::codec},   {"automatic", &call_recording::automatic},
    {"extension", &call_recording::extension}, {"group", &call_recording::group},
    {"start", &call_recording::start},   {"duration", &call_recording::duration},
};

// A member as text whatever its JSON type (numbers and flags included).
str member_text(const json_value& object, const char* name) {
  auto found = object.members().find(str(name));
  if (found == object.members().end()) return str();
  const json_value& v = found->second;
  switch (v.type()) {
    case json_string: return v.text;
    case json_number: return str::str_int64(static_cast<int64_t>(v.number));
    case json_bool: return str(v.flag ? "true" : "false");
    default: return str();
  }
}

void tell(cdr_request request, int32_t a, int32_t b) {
  if (cdr_request_observer) cdr_request_observer(request, a, b);
}

}  // namespace

str call_record_json(int32_t cobj) {
  static const str* const columns[] = {&col_cobjs_cdrid, &col_cobjs_id, &col_cobjs_domain, &col_cobjs_from,
                                       &col_cobjs_to,    &col_cobjs_cmc, &col_cobjs_lang,  &col_cobjs_iu,
                                       &col_cobjs_type,  &col_cobjs_t0,  &col_cobjs_dw,    &col_cobjs_dr,
                                       &col_cobjs_dh,    &col_cobjs_ia,  &col_cobjs_missed};
  str out("{");
  bool first = true;
  for (const str* column : columns) {
    if (!first) out.append_char(',');
    first = false;
    out += (str::format("%j:%j", fmt_str(*column), fmt_str(cobjs.get(cobj, *column))));
  }
  out.append_char('}');
  return out;
}

std::vector<call_recording> parse_call_recordings(const str& json) {
  std::vector<call_recording> list;
  json_value parsed(json);
  if (parsed.type() != json_array) return list;
  for (const json_value& item : parsed.items()) {
    if (item.type() != json_object) continue;
    call_recording r;
    for (const recording_member& m : recording_members) r.*m.field = member_text(item, m.name);
    list.push_back(r);
  }
  return list;
}

str call_recordings_json(const std::vector<call_recording>& list) {
  str out("[");
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out.append_char(',');
    out.append_char('{');
    bool first = true;
    for (const recording_member& m : recording_members) {
      if (!first) out.append_char(',');
      first = false;
      out += (str::format("%j:%j", fmt_str(str(m.name)), fmt_str(list[i].*m.field)));
    }
    out.append_char('}');
  }
  out.append_char(']');
  return out;
}

void send_cdr(int32_t cobj, int32_t leg) { tell(cdr_request::send_leg, cobj, leg); }
void deliver_cdr(int32_t domain, int32_t cdr_row) { tell(cdr_request::deliver, domain, cdr_row); }
void trim_cdrs(uint64_t) { tell(cdr_request::trim, 0, 0); }
void email_leg_cdr(int32_t cdre_row) { tell(cdr_request::email_leg, cdre_row, 0); }
