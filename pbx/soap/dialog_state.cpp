#include "pbx/soap/dialog_state.h"

#include "bus/post_dialog_state.h"
#include "bus/soap_queues.h"
#include "db/accounts/account_settings.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/name_addr.h"
#include "pbx/leg_state.h"
#include "pbx/leg_state_standin.h"
#include "pbx/call_expiry.h"
#include "pbx/soap/media.h"
#include "pbx/soap/recording.h"
#include "web/http_connection_standin.h"
#include "web/websocket_send_standin.h"

namespace {

// A final code once stored stays; the connect time is the first answer's.
void update_leg_row(int32_t leg, int32_t code) {
  if (legs.get(leg, col_legs_code).to_int() < 200) legs.set(leg, col_legs_code, str::str_int(code), true, false);
  if (code >= 200 && code <= 299 && legs.get(leg, col_legs_connect).empty()) {
    uint64_t ms = now_ms();
    legs.set(leg, col_legs_connect,
             str::format("%d.%03d", fmt_int64(static_cast<int64_t>(ms / 1000)), fmt_int(static_cast<int>(ms % 1000))),
             true, false);
  }
  if (code >= 101 && code <= 199) {
    notify_leg_state(leg, str(legs.get(leg, col_legs_inbound).equals_cstring("true") ? "ringback" : "alerting"));
  } else if (code >= 200 && code <= 299) {
    str state = legs.get(leg, col_legs_state);
    if (state.empty() || state.equals_cstring("alerting") || state.equals_cstring("ringback"))
      notify_leg_state(leg, str("connected"));
  }
}

bool capture_on(int32_t leg) {
  int32_t account = legs.get(leg, col_legs_ext).to_int();
  if (account > 0 && get_account_setting(account, col_extensions_pcap).equals_cstring("true")) return true;
  int32_t trunk = legs.get(leg, col_legs_trunk).to_int();
  return trunk > 0 && trunks.row_exists(trunk) && trunk_pcap_active(trunk);
}

// The connection number a registration's socket text names: the second
// field for "tcp"/"tls", the third for "ttc"/"ttl"; -1 for any other form.
int32_t socket_connection(const str& socket) {
  str kind = socket.field(0, ':');
  if (kind.equals_cstring("tcp") || kind.equals_cstring("tls")) {
    str number = socket.field(1, ':');
    return number.is_number() ? number.to_int() : -1;
  }
  if (kind.equals_cstring("ttc") || kind.equals_cstring("ttl")) {
    str number = socket.field(2, ':');
    return number.is_number() ? number.to_int() : -1;
  }
  return -1;
}

http_request* websocket_of_leg(int32_t leg) {
  if (leg <= 0 || !legs.row_exists(leg)) return nullptr;
  str reg = legs.get(leg, col_legs_reg);
  int32_t registration = reg.empty() ? 0 : registrations.find(col_registrations_callid, reg);
  if (registration <= 0) return nullptr;
  int32_t number = socket_connection(registrations.get(registration, col_registrations_socket));
  if (number < 0) return nullptr;
  auto found = connection_table.find(static_cast<uint32_t>(number));
  if (found == connection_table.end() || found->second.protocol != websocket_protocol) return nullptr;
  return &found->second;
}

}  // namespace

void post_dialog_state_set(int32_t leg, const str& call_id, const str& prompt_list, bool loop, bool end_notice,
                           bool cache, const str& conference, int32_t code, const str& reason, bool chair,
                           const str& proxy_peer) {
  if (leg != 0) update_leg_row(leg, code);
  int32_t cobj = leg != 0 ? legs.get(leg, col_legs_ref).to_int() : 0;
  int32_t domain = cobj > 0 ? cobjs.get(cobj, col_cobjs_domain).to_int() : 0;
  dialog_state_fields f;
  f.call_id = call_id;
  f.prompt_list = expand_prompt_macros(call_id, prompt_list);
  if (!f.prompt_list.empty() && should_log(log_cat_app, 8))
    log_add_message_global(log_cat_app, 8, 0,
                           str::format("Play %s, caching %s", fmt_str(f.prompt_list),
                                       fmt_cstring(cache ? "true" : "false")),
                           empty_str);
  f.max_duration = get_max_call_duration(domain);
  f.loop = loop;
  f.end_notice = end_notice;
  f.conference = conference;
  f.cache = cache;
  f.code = code;
  f.reason = reason;
  if (code <= 299 && leg != 0 && capture_on(leg)) {
    f.cobj_id = cobj;
    f.capture_dir = call_capture_directory(cobj, call_id);
  }
  f.chair = chair;
  f.proxy_peer = proxy_peer;
  post_when_prompts_ready(call_id, prompt_list, build_dialog_state_set(f));
}

bool is_websocket_leg(int32_t leg) { return websocket_of_leg(leg) != nullptr; }

void post_dialog_cid_set(const str& call_id, const str& identity) {
  int32_t leg = legs.find(col_legs_id, call_id);
  if (http_request* connection = websocket_of_leg(leg)) {
    name_addr party(identity);
    websocket_send_text(*connection,
                        str::format("{\"action\":\"callerid\",\"callid\":%j,\"assertedid\":%j,\"name\":%j,\"number\":%j}",
                                    fmt_str(legs.get(leg, col_legs_cid)), fmt_str(identity),
                                    fmt_str(party.get_display_name()), fmt_str(party.get_uri().user_or_number())));
  }
  kadmel_post(build_dialog_cid_set(call_id, identity));
}
