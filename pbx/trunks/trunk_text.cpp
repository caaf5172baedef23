#include "pbx/trunks/trunk_text.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/trunk_colines_standin.h"
#include "pbx/trunks/co_lines.h"
#include "pbx/user_accessors.h"

const char* const trunk_text_masked_password = "********";

namespace {

struct text_key {
  const char* written;  // the key as written
  const str* column;    // null for the CO lines, which have no column
  const char* read;     // the key the reader takes (lower case)
};

// In the order the lines are written. "Name" and "BehindNat" are written
// but read back only as "tname" and "behind_nat", so a text pasted from
// another trunk does not rename this one by accident.
const text_key keys[] = {
    {"Name", &col_trunks_name, "tname"},
    {"Type", &col_trunks_type, "type"},
    {"RegPass", &col_trunks_reg_pass, "regpass"},
    {"Direction", &col_trunks_dir, "direction"},
    {"Disabled", &col_trunks_dis, "disabled"},
    {"Global", &col_trunks_global, "global"},
    {"Display", &col_trunks_reg_display, "display"},
    {"Code", &col_trunks_code, "code"},
    {"RegularAniRules", &col_trunks_ani_regular, "regularanirules"},
    {"EmergencyAniRules", &col_trunks_ani_emergency, "emergencyanirules"},
    {"RegAccount", &col_trunks_reg_account, "regaccount"},
    {"RegRegistrar", &col_trunks_reg_registrar, "regregistrar"},
    {"WrtcDestName", &col_trunks_wrtc_dest_name, "wrtcdestname"},
    {"WrtcDestNumber", &col_trunks_wrtc_dest_number, "wrtcdestnumber"},
    {"RegKeep", &col_trunks_reg_keep, "regkeep"},
    {"RegUser", &col_trunks_reg_user, "reguser"},
    {"Icid", &col_trunks_icid, "icid"},
    {"Require", &col_trunks_require, "require"},
    {"OtherHeaders", &col_trunks_other_headers, "otherheaders"},
    {"OutboundProxy", &col_trunks_outbound_proxy, "outboundproxy"},
    {"Ani", &col_trunks_remote_party, "ani"},
    {"DialExtension", &col_trunks_dial_extension, "dialextension"},
    {"Prefix", &col_trunks_prefix, "prefix"},
    {"Trusted", &col_trunks_trusted, "trusted"},
    {"AcceptRedirect", &col_trunks_redirect, "acceptredirect"},
    {"RfcRtp", &col_trunks_rfcrtp, "rfcrtp"},
    {"BehindNat", &col_trunks_behind_nat, "behind_nat"},
    {"RtcpXr", &col_trunks_rtcpxr, "rtcpxr"},
    {"Analog", &col_trunks_analog, "analog"},
    {"RtpBegin", &col_trunks_rtp_begin, "rtpbegin"},
    {"RtpEnd", &col_trunks_rtp_end, "rtpend"},
    {"SipPort", &col_trunks_sip_port, "sipport"},
    {"Prack", &col_trunks_prack, "prack"},
    {"SdpReq", &col_trunks_sdpreq, "sdpreq"},
    {"Ice", &col_trunks_ice, "ice"},
    {"SendEmail", &col_trunks_send_email, "sendemail"},
    {"UseUuid", &col_trunks_use_uuid, "useuuid"},
    {"PidfLo", &col_trunks_pidflo, "pidflo"},
    {"ReregisterDns", &col_trunks_reregister_dns, "reregisterdns"},
    {"UseHistory", &col_trunks_use_history, "usehistory"},
    {"Ring180", &col_trunks_ring180, "ring180"},
    {"T38Enabled", &col_trunks_t38_enabled, "t38enabled"},
    {"EarlyMedia", &col_trunks_earlymedia, "earlymedia"},
    {"Failover", &col_trunks_failover, "failover"},
    {"HeaderRequestUri", &col_trunks_hru, "headerrequesturi"},
    {"HeaderFrom", &col_trunks_hf, "headerfrom"},
    {"HeaderTo", &col_trunks_ht, "headerto"},
    {"HeaderPai", &col_trunks_hpai, "headerpai"},
    {"HeaderPpi", &col_trunks_hppi, "headerppi"},
    {"HeaderRpi", &col_trunks_hrpi, "headerrpi"},
    {"HeaderPrivacy", &col_trunks_hpr, "headerprivacy"},
    {"HeaderRpiCharging", &col_trunks_hcv, "headerrpicharging"},
    {"BlockCidPrefix", &col_trunks_bcp, "blockcidprefix"},
    {"Glob", &col_trunks_glob, "glob"},
    {"CountryCode", &col_trunks_country_code, "countrycode"},
    {"AreaCode", &col_trunks_area_code, "areacode"},
    {"RequestTimeout", &col_trunks_request_timeout, "requesttimeout"},
    {"Codecs", &col_trunks_codecs, "codecs"},
    {"CodecLock", &col_trunks_codec_lock, "codeclock"},
    {"CodecCount", &col_trunks_codec_count, "codeccount"},
    {"Spam", &col_trunks_spam, "spam"},
    {"Stir", &col_trunks_stir, "stir"},
    {"DtmfMode", &col_trunks_dtmf_mode, "dtmfmode"},
    {"Expires", &col_trunks_expires, "expires"},
    {"Fraction", &col_trunks_fraction, "fraction"},
    {"Minimum", &col_trunks_minimum, "minimum"},
    {"FromUser", &col_trunks_from_user, "fromuser"},
    {"FromSource", &col_trunks_from_source, "fromsource"},
    {"Tel", &col_trunks_tel, "tel"},
    {"TranscodeDtmf", &col_trunks_dtmf, "transcodedtmf"},
    {"UseSdes", &col_trunks_use_sdes, "usesdes"},
    {"AssociatedAddresses", &col_trunks_aadr, "associatedaddresses"},
    {"InterOffice", &col_trunks_interoffice, "interoffice"},
    {"DialPlan", &col_trunks_dialplan, "dialplan"},
    {"UseEpid", &col_trunks_use_epid, "useepid"},
    {"CidUpdate", &col_trunks_cid_update, "cidupdate"},
    {"Ignore18xSDP", &col_trunks_ignore_18x_sdp, "ignore18xsdp"},
    {"UserHdr", &col_trunks_user_defined_hdr, "userhdr"},
    {"Diversion", &col_trunks_hd, "diversion"},
    {"CoBusy", &col_trunks_cobusy, "cobusy"},
    {"CoDest", &col_trunks_codest, "codest"},
    {"Colines", nullptr, "colines"},
};

const str& blanks() {
  static const str* set = new str(" \t\r\n");
  return *set;
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

const text_key* find_read_key(const str& key) {
  for (const text_key& k : keys)
    if (key.equals_cstring(k.read)) return &k;
  return nullptr;
}

}  // namespace

str trunk_to_text(int32_t trunk_id) {
  if (!trunks.row_exists(trunk_id)) return str();
  const int32_t domain_id = trunks.get(trunk_id, col_trunks_domain).to_int();
  str out = str::format("# Trunk %d in domain %s\r\n", fmt_int(trunk_id), fmt_str(domain_name(domain_id)));
  for (const text_key& k : keys) {
    out.append_cstring(k.written).append_cstring(": ");
    if (k.column == nullptr) {
      str list;
      co_line_list(trunk_id, list);
      out += list;
    } else if (*k.column == col_trunks_reg_pass) {
      out.append_cstring(trunk_text_masked_password);
    } else {
      out += trunks.get(trunk_id, *k.column);
    }
    out.append_cstring("\r\n");
  }
  return out;
}

void trunk_from_text(int32_t trunk_id, const str& text, web_session& session) {
  if (!trunks.row_exists(trunk_id)) return;
  str co_lines;
  const int32_t n = text.length();
  int32_t pos = 0;
  while (pos < n) {
    int32_t end = pos;
    while (end < n && !is_line_end(text.at(end))) ++end;
    const str line = text.substr(pos, end - pos);
    // CR LF is one line end; a lone CR or LF is one as well.
    pos = end;
    if (pos < n && text.at(pos) == '\r') ++pos;
    if (pos < n && text.at(pos) == '\n') ++pos;

    int32_t start = 0;
    while (start < line.length() && line.at(start) == ':') ++start;
    int32_t colon = start;
    while (colon < line.length() && line.at(colon) != ':') ++colon;
    const str key = line.substr(start, colon - start).trim_set(blanks()).to_lower();
    if (key.empty() || key.at(0) == '#') continue;
    int32_t value_start = colon;
    while (value_start < line.length() && line.at(value_start) == ':') ++value_start;
    const str value = line.substr_from(value_start).trim_set(blanks());

    const text_key* k = find_read_key(key);
    if (k == nullptr) continue;
    if (k->column == nullptr) {
      co_lines = value;
      continue;
    }
    if (*k->column == col_trunks_reg_pass && value.equals_cstring(trunk_text_masked_password)) continue;
    trunks.set(trunk_id, *k->column, value, true, true);
  }
  set_trunk_colines(trunk_id, co_lines, session);
}
