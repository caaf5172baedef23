#include "pbx/trunks/trunk_admin.h"

#include "db/accounts/alias_delete.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/trunk_colines_standin.h"
#include "pbx/trunks/trunk_record.h"
#include "web/web_session_standin.h"

namespace {

struct field_column {
  const char* name;
  bool first_word;  // only the first blank-separated word is written
};

// Written on every save, in this order, after `name` and `domain`.
const field_column administered[] = {
    {"type", false}, {"reg_pass", false}, {"dir", false}, {"dis", false}, {"global", false},
    {"reg_display", false}, {"code", false}, {"ani_regular", false}, {"ani_emergency", false},
    {"reg_account", true}, {"reg_registrar", true}, {"wrtc_dest_name", true}, {"wrtc_dest_number", true},
    {"reg_keep", true}, {"reg_user", true}, {"icid", true}, {"require", false}, {"other_headers", false},
    {"outbound_proxy", true}, {"remote_party", false}, {"dial_extension", false}, {"prefix", false},
    {"trusted", false}, {"redirect", false}, {"rfcrtp", false}, {"behind_nat", false}, {"rtcpxr", false},
    {"analog", false}, {"rtp_begin", false}, {"rtp_end", false}, {"sip_port", false}, {"prack", false},
    {"sdpreq", false}, {"ice", false}, {"send_email", false}, {"use_uuid", false}, {"pidflo", false},
    {"reregister_dns", false}, {"use_history", false}, {"ring180", false}, {"t38_enabled", false},
    {"earlymedia", false}, {"failover", false}, {"hru", false}, {"hf", false}, {"ht", false},
    {"hpai", false}, {"hppi", false}, {"hrpi", false}, {"hpr", false}, {"hcv", false}, {"bcp", false},
    {"glob", false}, {"country_code", false}, {"area_code", false}, {"request_timeout", false},
    {"codecs", false}, {"codec_lock", false}, {"codec_count", false}, {"pcap", false}, {"spam", false},
    {"stir", false}, {"dtmf_mode", false}, {"expires", false}, {"fraction", false}, {"minimum", false},
    {"from_user", false}, {"from_source", false}, {"tel", false}, {"dtmf", false}, {"use_sdes", false},
    {"aadr", false}, {"interoffice", false}, {"dialplan", false}, {"cid_update", false},
    {"ignore_18x_sdp", false}, {"user_defined_hdr", false}, {"hd", false}, {"cobusy", false},
    {"codest", false},
};

str field(const std::map<str, str>& fields, const char* name) {
  const auto it = fields.find(str(name));
  return it == fields.end() ? str() : it->second;
}

// Leading blanks skipped, ending at a blank, CR or LF.
str first_word(const str& text) {
  int32_t start = 0;
  while (start < text.length() && text.at(start) == ' ') ++start;
  int32_t end = start;
  while (end < text.length() && text.at(end) != ' ' && text.at(end) != '\r' && text.at(end) != '\n') ++end;
  return text.substr(start, end - start);
}

}  // namespace

int32_t save_trunk_fields(web_session& session, std::map<str, str>& fields) {
  session.variables.erase(str("dom_exists"));
  session.variables.erase(str("dom_name"));
  const str name = field(fields, "name").trim_set(str(" \t\r\n"));
  if (!is_allowed_trunk_name(name)) {
    session.set(str("dom_name"), str("true"));
    session.set(str("name"), name);
    return 0;
  }
  const str given = field(fields, "trunk");
  const str domain_text = session.get(str("domain"));
  const int32_t domain_id = domain_text.to_int();
  const int32_t same_name = trunks.find2(col_trunks_domain, domain_text, col_trunks_name, name);
  if (same_name > 0 && (given.empty() || given.to_int() != same_name)) {
    session.set(str("dom_exists"), str("true"));
    session.set(str("name"), name);
    return 0;
  }
  int32_t id = 0;
  if (given.empty()) {
    id = create_trunk_row(fields, name, domain_id);
  } else {
    id = given.to_int();
    // Writing cells of a row that does not exist would make a trunk
    // without uuid or line secret under a caller-chosen id.
    if (id > 0 && !trunks.row_exists(id)) id = 0;
  }
  if (id <= 0) return 0;
  trunks.set(id, col_trunks_name, name, false, true);
  trunks.set(id, col_trunks_domain, domain_text, false, true);
  for (const field_column& c : administered) {
    const str value = field(fields, c.name);
    trunks.set(id, str(c.name), c.first_word ? first_word(value) : value, false, true);
  }
  trunks.save_row(id, true);
  session.variables.erase(str("name"));
  return id;
}

int32_t delete_trunk(web_session& session, int32_t trunk_id) {
  const str id_text = str::str_int(trunk_id);
  set_trunk_colines(trunk_id, str(), session);
  dial_plan_entry.delete_rows(dial_plan_entry.select(col_dial_plan_entry_trunk, id_text));
  trunks.delete_row(trunk_id);
  for (int32_t alias : user_alias.select(col_user_alias_trunk, id_text)) delete_user_alias(alias);
  return 1;
}
