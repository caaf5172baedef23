#include "pbx/trunks/trunk_variables.h"

#include <string>

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "web/web_session_standin.h"

namespace {

// The columns shown under their own name, in the order they are written
// (after "trunk", "tname", "type", "dir", "dis" and "reg_global").
const char* const shown_after_global[] = {
    "reg_display", "code", "ani_regular", "ani_emergency", "reg_account", "wrtc_dest_name", "wrtc_dest_number",
    "icid", "reg_registrar", "reg_keep", "reg_user", "require", "other_headers", "outbound_proxy",
    "remote_party", "prefix", "dial_extension", "trusted", "redirect", "rfcrtp", "behind_nat", "rtcpxr",
    "analog", "rtp_begin", "rtp_end", "sip_port", "prack", "sdpreq", "ice", "send_email", "use_uuid", "pidflo",
    "reregister_dns", "use_history", "use_epid", "ring180", "t38_enabled", "earlymedia", "failover", "hru",
    "hf", "ht", "hpai", "hppi", "hrpi", "hpr", "hcv", "bcp", "glob", "country_code", "area_code",
    "request_timeout", "codecs", "codec_lock", "codec_count", "pcap", "spam", "stir", "dtmf_mode", "expires",
    "fraction", "minimum", "from_user", "from_source", "tel", "dtmf", "use_sdes", "aadr", "interoffice",
    "dialplan", "cid_update", "ignore_18x_sdp", "user_defined_hdr", "hd", "cobusy", "codest",
};

}  // namespace

void load_trunk_variables(web_session& session, const str& trunk_id_text) {
  const int32_t id = trunk_id_text.to_int();
  session.set(str("trunk"), trunk_id_text);
  session.set(str("tname"), trunks.get(id, col_trunks_name));
  session.set(str("type"), trunks.get(id, col_trunks_type));
  session.set(str("dir"), trunks.get(id, col_trunks_dir));
  session.set(str("dis"), trunks.get(id, col_trunks_dis));
  session.set(str("reg_global"), trunks.get(id, col_trunks_global));
  for (const char* column : shown_after_global) session.set(str(column), trunks.get(id, str(column)));
}

void load_moh_variables(web_session& session, int32_t audio_file) {
  const bool fresh = audio_file == 0;
  const auto cell = [&](const str& column) { return fresh ? str() : audiofiles.get(audio_file, column); };
  session.set(str("moh_id"), fresh ? str() : str(std::to_string(audio_file).c_str()));
  session.set(str("moh_name"), cell(col_audiofiles_name));
  session.set(str("moh_type"), cell(col_audiofiles_atype));
  session.set(str("moh_file"), cell(str("file")));
  session.set(str("moh_domain"), cell(col_audiofiles_domain));
}

void load_adrbook_variables(web_session& session, const str& entry_id_text) {
  const int32_t id = entry_id_text.to_int();
  // The form the user typed (with blanks or dashes) is shown where it was kept.
  const auto shown = [id](const str& display, const str& plain) {
    const str d = adrbook.get(id, display);
    return d.empty() ? adrbook.get(id, plain) : d;
  };
  session.set(str("adrbook"), entry_id_text);
  session.set(str("first"), adrbook.get(id, col_adrbook_first));
  session.set(str("last"), adrbook.get(id, col_adrbook_name));
  session.set(str("number"), shown(col_adrbook_display_number, col_adrbook_number));
  session.set(str("mobile"), shown(col_adrbook_display_mobile, col_adrbook_mobile));
  session.set(str("fax"), shown(col_adrbook_display_fax, col_adrbook_fax));
  session.set(str("speed"), adrbook.get(id, col_adrbook_speed));
  session.set(str("type"), adrbook.get(id, col_adrbook_type));
  session.set(str("cmc"), adrbook.get(id, col_adrbook_cmc));
  session.set(str("comment"), adrbook.get(id, col_adrbook_comment));
}
