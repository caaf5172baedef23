#include "pbx/soap/call_events.h"

#include "bus/soap_message.h"
#include "bus/call_event_tags.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "pbx/call_authentication.h"
#include "pbx/call_control_standin.h"
#include "pbx/call_hangup.h"
#include "pbx/call_hold.h"
#include "pbx/client_matter_codes.h"
#include "pbx/leg_codec.h"
#include "pbx/leg_events.h"
#include "pbx/user_calls.h"

namespace {

namespace t = soap_tag;

// Every field of a payload in turn; a truncated last field is read as far
// as it goes.
template <typename Store>
void each_field(const str& payload, Store store) {
  str rest = payload, value;
  int32_t tag = 0;
  while (soap_next_tlv(rest, tag, value)) store(tag, value);
}

// The port text of tag 19 and one further text field.
leg_notice read_notice(const str& payload, int32_t value_tag) {
  leg_notice n;
  each_field(payload, [&](int32_t tag, const str& value) {
    if (tag == t::call_id) n.port = value;
    else if (tag == value_tag) n.value = value;
  });
  return n;
}

// The row in table legs whose id is the port text; 0 for none. An empty
// text names no leg (rows not yet reported have an empty id).
int32_t leg_by_id(const str& port) { return port.empty() ? 0 : legs.find(col_legs_id, port); }

// A port index as the server writes it: decimal digits naming one of its
// 1024 slots.
bool is_port_index(const str& text) {
  if (text.empty() || text.length() > 4) return false;
  for (int32_t i = 0; i < text.length(); ++i)
    if (text.at(i) < '0' || text.at(i) > '9') return false;
  return text.to_int() < 1024;
}

}  // namespace

void process_port_allocated(const str& payload) {
  str call_id, port;
  each_field(payload, [&](int32_t tag, const str& value) {
    if (tag == t::sip_call_id) call_id = value;
    else if (tag == t::allocated_port) port = value;
  });
  int32_t leg = call_id.empty() || !is_port_index(port) ? 0 : legs.find(col_legs_cid, call_id);
  if (leg == 0) {
    if (should_log(log_cat_sip, 5))
      log_add_message_global(log_cat_sip, 5, 0,
                             str::format("Port %s allocated for unknown call-ID %s ignored", fmt_str(port), fmt_str(call_id)),
                             empty_str);
    return;
  }
  if (should_log(log_cat_sip, 9))
    log_add_message_global(log_cat_sip, 9, 0,
                           str::format("Leg %d uses port %s for call-ID %s", fmt_int(leg), fmt_str(port),
                                       fmt_str(legs.get(leg, col_legs_cid))),
                           empty_str);
  legs.set(leg, col_legs_id, port, true, true);
}

void process_call_leg_policy_request(const str& payload) {
  incoming_call_info call;
  decode_incoming_call_info(payload, call);
  authenticate_incoming_call(call);
}

void process_incoming_call(const str& payload) {
  incoming_call_info call;
  decode_incoming_call_info(payload, call);
  route_user_call(call);
}

void process_call_response(const str& payload) {
  call_response r;
  each_field(payload, [&](int32_t tag, const str& value) {
    switch (tag) {
      case t::call_id: r.port = value; break;
      case t::code: r.code = value.to_int(); break;
      case t::reason: r.reason = value; break;
      case t::cseq: r.cseq = value.to_unsigned(); break;
      case t::method: r.method = value; break;
      case t::media_direction: r.media_direction = value; break;
      case t::response_contact: r.contact = value; break;
      case t::has_sdp: r.has_sdp = soap_bool(value); break;
      case t::p_early_media: r.early_media = value; break;
      case t::body: r.body = value; break;
      case t::user_agent: r.user_agent = value; break;
      default: break;
    }
  });
  handle_call_response(r);
}

void process_call_hangup(const str& payload) {
  hangup_request h;
  each_field(payload, [&](int32_t tag, const str& value) {
    if (tag == t::call_id) h.call_id = value;
    else if (tag == t::hangup_type) h.reason = value;
    else if (tag == t::quality_report) h.vq_report = value;
  });
  on_leg_hangup(h);
}

void process_terminate_call(const str& payload) {
  str port;
  each_field(payload, [&](int32_t tag, const str& value) {
    if (tag == t::call_id) port = value;
  });
  int32_t leg = leg_by_id(port);
  if (leg == 0 || legs.get(leg, col_legs_state).equals_cstring("terminated")) return;
  int32_t call = legs.get(leg, col_legs_ref).to_int();
  if (call == 0) return;
  str text = str::format("Terminating call %s", fmt_str(port));
  if (should_log(log_cat_sip, 5)) log_add_message_global(log_cat_sip, 5, 0, text, empty_str);
  int32_t domain = cobjs.get(call, col_cobjs_domain).to_int();
  if (domain > 0 && should_log_domain(log_cat_sip, 5, domain))
    log_add_message_domain(log_cat_sip, 5, domain, text, empty_str);
  hangup_call(call, 486, str("Busy Here"), false);
}

void process_end_of_play_list(const str& payload) {
  eof_request e;
  each_field(payload, [&](int32_t tag, const str& value) {
    if (tag == t::call_id) e.call_id = value;
    else if (tag == t::file_name) e.file = value;
  });
  on_leg_end_of_file(e);
}

void process_dtmf(const str& payload) { on_leg_dtmf(read_notice(payload, t::dtmf)); }

void process_media_direction(const str& payload) {
  leg_notice n = read_notice(payload, t::media_direction);
  hold_call(hold_request{n.port, n.value});
}

void process_client_code(const str& payload) {
  leg_notice n = read_notice(payload, t::client_code);
  int32_t leg = leg_by_id(n.port);
  int32_t call = leg == 0 ? 0 : legs.get(leg, col_legs_ref).to_int();
  if (call != 0) set_client_matter_code(call, n.value);
}

void process_refer(const str& payload) {
  leg_refer r;
  each_field(payload, [&](int32_t tag, const str& value) {
    switch (tag) {
      case t::cseq: r.cseq = value.to_unsigned(); break;
      case t::call_id: r.port = value; break;
      case t::refer_to: r.refer_to = value; break;
      case t::referred_by: r.referred_by = value; break;
      case t::user_agent: r.user_agent = value; break;
      default: break;
    }
  });
  refer_call(r);
}

void process_codec_change(const str& payload) {
  leg_notice n = read_notice(payload, t::codec);
  set_leg_codec(codec_request{n.port, n.value});
}
