// Ringing an account's contacts and ending the ringing on answer.
#include "pbx/ring_user.h"

#include <set>
#include <vector>

#include "bus/post_dialog.h"
#include "bus/setting_numbers.h"
#include "db/accounts/account_settings.h"
#include "db/accounts/permissions.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/text_constants.h"
#include "pbx/call_connect.h"
#include "pbx/call_hangup.h"
#include "pbx/call_lookup.h"
#include "pbx/call_object.h"
#include "pbx/user_accessors.h"
#include "pbx/cobj_timeouts.h"
#include "pbx/leg_state.h"
#include "pbx/presence_standin.h"
#include "pbx/registration_credentials.h"
#include "pbx/soap/recording.h"
#include "provisioning/provisioning_host_standin.h"
#include "system/call_max_standin.h"

int32_t (*read_web_port)(bool secure, const str& address) = nullptr;

namespace {

// What every leg of one ringing shares.
struct ringing {
  int32_t cobj = 0;
  int32_t domain = 0;
  int32_t user = 0;
  bool secure = false;
  bool capture = false;
  str score;
  str from;
  str to;
  str privacy;
  str pai;
  str ppi;
  str codecs;
  bool codec_lock = false;
  str referred_by;
  str diversion;
  str caller_port;
};

// Only the fields that differ by leg kind; the rest comes from the ringing.
struct leg_target {
  str trunk;
  str registration_call_id;
  str connection;
  str request_target;
  str to;
  str outbound_proxy;
  str score;
  str melody;
  str web_addresses;
  str extra_headers;
  credential_pairs credentials;
};

bool is_true(const str& s) { return s.equals_cstring("true"); }

void post_leg(const ringing& r, const str& call_id, const leg_target& t) {
  post_start_dialog(r.domain, call_id, t.trunk, t.registration_call_id, t.connection, r.caller_port, r.secure,
                    t.credentials, t.request_target, r.from, t.to, t.outbound_proxy, r.ppi, r.pai, str(), r.privacy,
                    str(), r.referred_by, str(), t.score, t.melody, t.web_addresses, r.diversion, {}, false,
                    r.codecs, r.codec_lock, 256, str(), t.extra_headers);
  if (r.capture) post_set_pcap(call_id, r.cobj);
}

// The last Teams trunk of the domain in the table's order; 0 for none.
int32_t domain_teams_trunk(int32_t domain) {
  int32_t found = 0;
  for (int32_t trunk : trunks.select(col_trunks_domain, str::str_int(domain)))
    if (is_true(trunks.get(trunk, col_trunks_teams))) found = trunk;
  return found;
}

// The leg's columns are written unsaved and the row saved once, after the
// server was asked to start the dialogue.
void finish_leg(const ringing& r, int32_t leg, resultset& result) {
  legs.set(leg, col_legs_ext, str::str_int(r.user), false, false);
  update_account_call_max(r.user);
  legs.save_row(leg, true);
  result.push_back(leg);
}

void ring_teams(const ringing& r, resultset& result) {
  int32_t trunk = domain_teams_trunk(r.domain);
  if (trunk == 0) return;
  leg_target t;
  t.trunk = str::str_int(trunk);
  t.request_target = str::format("sip:%s@%s;user=phone", fmt_str(user_name(r.user)),
                                 fmt_str(trunks.get(trunk, col_trunks_reg_registrar)));
  t.outbound_proxy = trunks.get(trunk, col_trunks_outbound_proxy);
  t.extra_headers = trunks.get(trunk, col_trunks_user_defined_hdr);
  t.to = r.to;
  get_trunk_reg_accounts(trunk, t.credentials);
  str call_id = generate_call_id();
  int32_t leg = add_leg(false, str(), call_id, r.from, r.to, str(), r.cobj, r.secure);
  post_leg(r, call_id, t);
  legs.set(leg, col_legs_trunk, t.trunk, false, false);
  finish_leg(r, leg, result);
}

// A contact is a browser's when its URI carries wrtc=true.
bool is_webrtc_contact(const str& contact) {
  name_addr parsed(contact);
  return parsed.get_uri().get_parameter(str("wrtc")).equals_cstring("true");
}

// "http-host[:port] https-host[:port]" for a phone at the registration's
// address ("transport:address:port"); empty when the address has no port.
str web_addresses_for(int32_t domain, const str& adr) {
  std::vector<str> parts;
  int32_t start = 0;
  for (int32_t i = 0; i <= adr.length(); ++i) {
    if (i == adr.length() || adr.at(i) == ':') {
      parts.push_back(adr.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() < 3) return str();
  str address_text = parts[1];
  for (size_t i = 2; i + 1 < parts.size(); ++i) address_text += str(":") + parts[i];
  str address = parse_ip_adr(address_text);
  int32_t http = read_web_port ? read_web_port(false, address) : 0;
  int32_t https = read_web_port ? read_web_port(true, address) : 0;
  str host;
  provisioning_host_for(host, domain, address);
  str http_text = http == 80 ? host : str::format("%s:%d", fmt_str(host), fmt_int(http));
  str https_text = https == 443 ? host : str::format("%s:%d", fmt_str(host), fmt_int(https));
  return str::format("%s %s", fmt_str(http_text), fmt_str(https_text));
}

struct contact_switches {
  bool disable_app = false;   // the own mobile app is not rung
  bool no_app = false;        // no right to the apps: WebRTC contacts are not rung
  bool disable_voip = false;  // only WebRTC contacts are rung
};

bool registration_skipped(const contact_switches& s, int32_t reg) {
  if (s.disable_app && is_mobile_app_user_agent(registrations.get(reg, col_registrations_user_agent))) return true;
  if (!s.no_app && !s.disable_voip) return false;
  bool webrtc = is_webrtc_contact(registrations.get(reg, col_registrations_contact));
  return (s.no_app && webrtc) || (s.disable_voip && !webrtc);
}

void ring_registration(const ringing& r, const name_addr& to, const str& melody, int32_t reg, resultset& result) {
  str user_agent = registrations.get(reg, col_registrations_user_agent);
  leg_target t;
  t.request_target = registrations.get(reg, col_registrations_contact);
  t.registration_call_id = registrations.get(reg, col_registrations_callid);
  t.connection = registrations.get(reg, col_registrations_socket);
  int32_t device_account = registrations.get(reg, col_registrations_fuser).to_int();
  get_user_credentials(device_account, user_name(device_account), t.credentials);
  t.to = r.to;
  if (to_header_rewrite_for_ua(r.domain, user_agent)) {
    name_addr own = to;
    ::uri target = own.get_uri();
    target.set_user(user_name(r.user));
    own.set_uri(target);
    t.to = own.to_string();
  }
  t.score = r.score;
  t.melody = melody;
  str call_id = generate_call_id();
  int32_t leg = add_leg(false, str(), call_id, r.from, t.to, user_agent, r.cobj, r.secure);
  if (!melody.empty()) t.web_addresses = web_addresses_for(r.domain, registrations.get(reg, col_registrations_adr));
  post_leg(r, call_id, t);
  legs.set(leg, col_legs_reg, t.registration_call_id, false, false);
  finish_leg(r, leg, result);
}

void ring_push(const ringing& r, int32_t push, resultset& result) {
  int32_t device_account = fcmregs.get(push, col_fcmregs_user).to_int();
  leg_target t;
  t.connection = str::format("fcm:%s", fmt_str(fcmregs.get(push, col_fcmregs_token)));
  get_user_credentials(device_account, user_name(device_account), t.credentials);
  t.to = r.to;
  t.score = r.score;
  t.request_target = str::format("sip:%s", fmt_str(domain_name(r.domain)));
  str call_id = generate_call_id();
  int32_t leg = add_leg(false, str(), call_id, r.from, r.to, fcmregs.get(push, col_fcmregs_ua), r.cobj, r.secure);
  legs.set(leg, col_legs_ext, str::str_int(r.user), false, false);
  if (should_log(log_cat_sip, 5) || (r.domain > 0 && should_log_domain(log_cat_sip, 5, r.domain)))
    log_call(r.domain, log_cat_sip, 5,
             str::format("Create app leg %d for user %s", fmt_int(leg), fmt_str(user_name(r.user))));
  post_leg(r, call_id, t);
  finish_leg(r, leg, result);
}

// The To-header rule's words, rebuilt only when the setting's text changes.
struct to_header_rule {
  str source;
  bool built = false;
  std::vector<str> prefixes;
  std::set<str> matching;
  std::set<str> non_matching;

  void add_word(const str& word) {
    if (word.empty()) return;
    if (word.at(word.length() - 1) == '*') prefixes.push_back(word.left(word.length() - 1));
    else matching.insert(word);
  }

  void rebuild(const str& text) {
    prefixes.clear();
    matching.clear();
    non_matching.clear();
    str word;
    bool quoted = false;
    for (int32_t i = 0; i < text.length(); ++i) {
      char c = static_cast<char>(text.at(i));
      if (c == '\\' && i + 1 < text.length()) {
        word.append_char(static_cast<char>(text.at(++i)));
      } else if (c == '"') {
        quoted = !quoted;
      } else if (c == ' ' && !quoted) {
        add_word(word);
        word = str();
      } else {
        word.append_char(c);
      }
    }
    add_word(word);
    source = text;
    built = true;
  }
};

to_header_rule& header_rule() {
  static to_header_rule rule;
  return rule;
}

}  // namespace

bool is_mobile_app_user_agent(const str& user_agent) {
  if (user_agent.length() < 11 || !user_agent.left(11).equals_cstring("BrixaPhone/")) return false;
  int32_t blank = user_agent.find_char(' ');
  if (blank < 0) return false;
  str second = user_agent.substr_from(blank + 1).field(0, ' ');
  return (second.length() >= 4 && second.left(4).equals_cstring("iOS/")) ||
         (second.length() >= 8 && second.left(8).equals_cstring("Android/"));
}

bool to_header_rewrite_for_ua(int32_t domain, const str& user_agent) {
  to_header_rule& rule = header_rule();
  str text = ctrl_read_registry(reg_toheader_ua);
  if (!rule.built || text != rule.source) rule.rebuild(text);
  if (rule.matching.count(user_agent)) return true;
  if (rule.non_matching.count(user_agent)) return false;
  for (const str& prefix : rule.prefixes) {
    if (user_agent.length() < prefix.length() || user_agent.left(prefix.length()) != prefix) continue;
    rule.matching.insert(user_agent);
    if (should_log(log_cat_sip, 8) || (domain > 0 && should_log_domain(log_cat_sip, 8, domain)))
      log_call(domain, log_cat_sip, 8, str::format("Changing To-header for %s", fmt_str(user_agent)));
    return true;
  }
  rule.non_matching.insert(user_agent);
  return false;
}

resultset ring_user(const resultset_triple& targets, int32_t cobj, int32_t caller_leg, const name_addr& from,
                    const name_addr& to, int32_t user, bool secure, bool keep_from) {
  return ring_user_registrations(targets, cobj, caller_leg, from, to, str(), user, secure, keep_from);
}

resultset ring_user_registrations(const resultset_triple& targets, int32_t cobj, int32_t caller_leg,
                                  const name_addr& from, const name_addr& to, const str& ppi, int32_t user,
                                  bool secure, bool keep_from) {
  resultset result;
  ringing r;
  r.cobj = cobj;
  r.domain = cobj_domain(cobj);
  r.user = user;
  r.secure = secure;
  r.score = cobjs.get(cobj, col_cobjs_score);
  r.from = name_addr(from).to_string();
  if (!keep_from && is_true(cobjs.get(cobj, col_cobjs_clip))) {
    r.from = anonymous_name_addr;
    r.privacy = str("id");
  }
  bool extn_pai = is_true(domains.get(r.domain, col_domains_extn_pai));
  int32_t caller_ext = legs.get(caller_leg, col_legs_ext).to_int();
  if (extn_pai && caller_ext != 0) r.pai = user_name_addr(caller_ext, str());
  if (extn_pai) r.ppi = ppi;
  r.to = name_addr(to).to_string();
  r.codecs = get_account_setting(user, col_extensions_codecs);
  r.codec_lock = is_true(ctrl_read_registry(reg_codec_lock));
  r.referred_by = cobjs.get(cobj, col_cobjs_referred_by);
  r.diversion = cobjs.get(cobj, col_cobjs_diversion);
  r.caller_port = legs.get(caller_leg, col_legs_id);
  r.capture = is_true(get_account_setting(user, col_extensions_pcap)) || !cobjs.get(cobj, col_cobjs_pcap).empty();

  if (!targets.teams.empty()) ring_teams(r, result);
  if (targets.registrations.empty() && targets.push.empty()) return result;

  contact_switches s;
  s.disable_app = is_true(get_account_setting(user, col_extensions_disable_app));
  s.no_app = !account_has_permission(user, str("app"));
  s.disable_voip = is_true(get_account_setting(user, col_extensions_disable_voip));
  str melody = cobjs.get(cobj, col_cobjs_melody);
  for (int32_t reg : targets.registrations)
    if (!registration_skipped(s, reg)) ring_registration(r, to, melody, reg, result);
  if (!s.disable_app)
    for (int32_t push : targets.push) ring_push(r, push, result);
  mark_dialog_state_dirty(user);
  return result;
}

void cancel_ringing_legs(int32_t cobj, int32_t primary_leg, const str& primary_leg_id, int32_t answered_leg,
                         const str& answered_leg_id, int32_t joined_leg) {
  int32_t caller_ext = legs.get(primary_leg, col_legs_ext).to_int();
  if (caller_ext != 0) set_account_setting(caller_ext, col_extensions_call_return, str());
  cancel_cobj_timeouts(static_cast<uint32_t>(cobj), false);
  for (int32_t leg : legs.select(col_legs_ref, str::str_int(cobj))) {
    if (leg == primary_leg || leg == answered_leg || (joined_leg != 0 && leg == joined_leg)) continue;
    if (is_true(legs.get(leg, col_legs_teamshold))) continue;
    hangup_leg(cobj, leg, 1487, str("Request Terminated"));
  }
  if (joined_leg == 0) connect_call_ports(primary_leg_id, answered_leg_id, true);
}
