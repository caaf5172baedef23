#include "server/core/dialog_state.h"

#include <cstdint>

#include "bus/dialog_tags.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/call_events.h"
#include "server/core/dialog_fields.h"
#include "server/core/kadmel_dispatch.h"

namespace {

struct dialog_state {
  str call_id;
  str prompt_list;
  str conference;
  str reason;
  str proxy_peer;
  str cobj_id;
  str capture_dir;
  str plain_ringing;  // empty: not given, the leg keeps its flag
  bool loop = false;
  bool end_notice = false;
  bool cache = false;
  bool chair = false;
  int32_t code = 0;
  int32_t max_duration = 600;  // seconds
};

dialog_state read_dialog_state(const str& payload) {
  namespace t = dialog_tag;
  dialog_state d;
  str rest = payload;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case t::call_id: d.call_id = value; break;
      case t::max_duration: d.max_duration = value.to_int(); break;
      case t::prompt_list: d.prompt_list = value; break;
      case t::loop: d.loop = field_true(value); break;
      case t::end_notice: d.end_notice = field_true(value); break;
      case t::conference: d.conference = value; break;
      case t::cache: d.cache = field_true(value); break;
      case t::response_code: d.code = value.to_int(); break;
      case t::plain_ringing: d.plain_ringing = value.empty() ? str("false") : value; break;
      case t::response_reason: d.reason = value; break;
      case t::cobj_id: d.cobj_id = value; break;
      case t::capture_dir: d.capture_dir = value; break;
      case t::conference_chair: d.chair = field_true(value); break;
      case t::proxy_peer: d.proxy_peer = value; break;
      default: break;
    }
  }
  return d;
}

// No leg has the call id. An ending code (300 and above, redirections
// included, so that a leg the server already dropped never stays on the
// control side) is reported up as a hang-up under the call id as received.
void report_missing_leg(const dialog_state& d) {
  if (d.code < 300) {
    if (should_log(log_cat_general, 5))
      log_add_message_global(
          log_cat_general, 5, 0,
          str::format("Not setting dialog state of non-existing call port (call-id=%s)", fmt_str(d.call_id)),
          empty_str);
    return;
  }
  if (should_log(log_cat_general, 7))
    log_add_message_global(log_cat_general, 7, 0,
                           str::format("Call leg already terminated (call-id=%s, code=%d)", fmt_str(d.call_id),
                                       fmt_int(d.code)),
                           empty_str);
  namespace t = dialog_tag;
  out_post(soap_tlv(dialog_kind::hangup, soap_tlv(t::call_id, d.call_id) + soap_tlv(t::hangup_type, str("nomedia")) +
                                             soap_tlv(t::quality_report, str())));
}

void take_proxy_peer(call_port& port, const str& proxy_peer) {
  call_port* peer = call_port_at(field_port_index(proxy_peer));
  if (!peer || peer == &port) return;
  port.media_sdp_text = peer->media_sdp_text;
  port.proxy_mode = peer->proxy_mode;
}

// The flags that decide the form of a provisional response and the prompt
// that fills early media are set before the state change sends it.
void apply_dialog_state(call_port& port, const dialog_state& d) {
  if (d.max_duration > 0) set_abs_timeout(port, d.max_duration, str("Maximum call duration"));
  port.controlled = true;
  port.set_playfile(d.prompt_list, d.cache);
  port.set_conference(d.conference.empty() ? 0 : d.conference.to_int());
  port.set_play_loop(d.loop);
  port.set_play_end_notice(d.end_notice);
  if (!d.plain_ringing.empty()) port.no_early_media = field_true(d.plain_ringing);
  // Given a state, the leg's held requests are dispatched instead of held again.
  port.state_given = true;
  set_port_state(port, d.code, d.reason);
  port.conference_speaker = d.chair;
  port.start_sending();
  if (!d.cobj_id.empty()) port.set_pcap(d.cobj_id.to_int(), d.capture_dir);
}

}  // namespace

void soap_dialog_state_set(const str& payload) {
  srv_run_mutex.must_own("soap_dialog_state_set", 1);
  dialog_state d = read_dialog_state(payload);
  int32_t index = lookup_index(d.call_id);
  if (index < 0) {
    report_missing_leg(d);
    return;
  }
  call_port& port = *call_port_at(index);
  take_proxy_peer(port, d.proxy_peer);
  // An incoming leg has its dialogue from the INVITE that made it (request
  // routing takes it in); an outgoing one has it once it was given a route.
  if (!port.incoming && port.route_set.empty()) {
    // No dialogue was ever set up: nothing to answer, so an ending code
    // frees the port at once.
    if (d.code >= 300) {
      out_hangup(index, str("bye"), str());
      call_port::erase_call_port(port.port_index);
    }
    return;
  }
  apply_dialog_state(port, d);
}
