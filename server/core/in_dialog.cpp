#include "server/core/in_dialog.h"

#include <cstdint>

#include "bus/dialog_tags.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/dialog_fields.h"
#include "server/core/kadmel_dispatch.h"
#include "server/registrar/device_requests.h"
#include "server/sip/sip_message.h"

namespace t = dialog_tag;

namespace {

// The leg that tag 19 names, or null.
call_port* named_leg(const field_set& f) { return call_port_at(lookup_index(f.get(t::call_id))); }

void log_missing(int category, int level, const char* format, const str& call_id) {
  if (should_log(category, level))
    log_add_message_global(category, level, 0, str::format(format, fmt_str(call_id)), empty_str);
}

// An out-of-dialogue REFER to a registered phone; its Contact carries the
// placeholders that the transmitting side fills in.
void refer_registration(reg_instance& record, const str& call_id, const str& from, const str& refer_to) {
  sip_message refer(str("REFER"), name_addr(from), name_addr(from), call_id, str());
  refer.request_uri = refer.to.get_uri();
  refer.cseq = 1;
  refer.contact.push_back(name_addr(uri(str("sip:{x-pre-adr}:{x-pre-port};transport={x-pre-trans}"))));
  refer.add_header(str("Refer-To"), refer_to);
  send_on_registration_route(record, refer);
}

}  // namespace

void soap_dialog_cid_set(const str& payload) {
  srv_run_mutex.must_own("soap_dialog_cid_set", 1);
  field_set f(payload);
  if (call_port* port = named_leg(f)) port->send_cid(f.get(t::identity), true);
}

void soap_send_reinvite(const str& payload) {
  srv_run_mutex.must_own("soap_send_reinvite", 1);
  field_set f(payload);
  call_port* port = named_leg(f);
  if (!port) return;
  str identity = f.get(t::identity);
  if (!identity.empty()) port->send_cid(identity, false);
  if (!port->reinvite_ready()) return;
  update_connected_port(*port);
  port->perform_reinvite();
}

void soap_send_refer(const str& payload) {
  srv_run_mutex.must_own("soap_send_refer", 1);
  field_set f(payload);
  int32_t index = lookup_index(f.get(t::call_id));
  auto record = reg_ins.find(f.get(t::registration_call_id));
  if (record != reg_ins.end()) {
    refer_registration(record->second, str::str_int(index), f.get(t::from), f.get(t::to));
    return;
  }
  if (call_port* port = call_port_at(index)) port->send_refer(f.get(t::to));
}

void soap_refer_response(const str& payload) {
  srv_run_mutex.must_own("soap_refer_response", 1);
  field_set f(payload);
  str call_id = f.get(t::call_id);
  // Answering a REFER with a code nobody chose would accept a transfer the
  // control side never decided on.
  str code_text = f.get(t::code);
  int32_t code = code_text.is_number() && code_text.trim_set(white_space).length() <= 3 ? code_text.to_int() : 0;
  if (code < 100 || code > 699) {
    log_bad_field("ReferResponse", "no valid response code", call_id);
    return;
  }
  call_port* port = named_leg(f);
  if (!port) {
    log_missing(log_cat_soap, 7, "ReferResponse: Can't find Call-ID %s", call_id);
    return;
  }
  port->refer_response(code, f.get(t::cseq).to_unsigned(), f.get(t::reason));
}

void soap_refer_notify(const str& payload) {
  srv_run_mutex.must_own("soap_refer_notify", 1);
  field_set f(payload);
  call_port* port = named_leg(f);
  if (!port) {
    log_missing(log_cat_soap, 7, "ReferResponse: Can't find Call-ID %s", f.get(t::call_id));
    return;
  }
  port->refer_notify(f.get(t::body));
}

void soap_send_info(const str& payload) {
  srv_run_mutex.must_own("soap_send_info", 1);
  field_set f(payload);
  if (call_port* port = named_leg(f)) port->send_info(f.get(t::content_type), f.get(t::body));
}

void soap_send_aoc(const str& payload) {
  srv_run_mutex.must_own("soap_send_aoc", 1);
  field_set f(payload);
  if (call_port* port = named_leg(f)) port->send_info_aoc(f.get(t::aoc_body));
}

void soap_send_notify_talk(const str& payload) {
  srv_run_mutex.must_own("soap_send_notify_talk", 1);
  field_set f(payload);
  call_port* port = named_leg(f);
  if (!port) {
    log_missing(log_cat_general, 8, "Notify talk: Did not find call-id %s", f.get(t::call_id));
    return;
  }
  port->send_notify_event(f.get(t::event));
}

void soap_set_dialog_credentials(const str& payload) {
  srv_run_mutex.must_own("soap_set_dialog_credentials", 1);
  field_set f(payload);
  if (call_port* port = named_leg(f)) zip_pairs(port->auth_credentials, f.list(t::user_name), f.list(t::password));
}

void soap_set_codecs(const str& payload) {
  srv_run_mutex.must_own("soap_set_codecs", 1);
  field_set f(payload);
  call_port* port = named_leg(f);
  if (!port) return;
  int32_t count = f.has(t::codec_count) ? f.get(t::codec_count).to_int() : 256;
  port->set_codecs(f.get(t::codecs), field_true(f.get(t::codec_lock)), f.get(t::dtmf_mode), count);
}

void soap_move_ivr(const str& payload) {
  srv_run_mutex.must_own("soap_move_ivr", 1);
  field_set f(payload);
  call_port* source = call_port_at(field_port_index(f.get(t::from)));
  call_port* target = call_port_at(field_port_index(f.get(t::to)));
  // A free slot has no state to give, and one that takes state would carry
  // it into the next call that gets the slot.
  if (!source || !target || source == target || source->port_index < 0 || target->port_index < 0) return;
  target->copy_state(source->port_index);
}

void soap_delete_callport(const str& payload) {
  srv_run_mutex.must_own("soap_delete_callport", 1);
  field_set f(payload);
  call_port* port = call_port_at(field_port_index(f.get(t::port_index)));
  if (port && port->port_index >= 0) call_port::erase_call_port(port->port_index);
}
