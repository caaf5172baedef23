#include "server/trunks/trunk_keepalive.h"

#include "foundation/clock.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "server/core/sip_packet_messages.h"
#include "server/sip/stun_message.h"
#include "server/trunks/trunk.h"
#include "server/trunks/trunk_register.h"

namespace {

bool stream_flow(const trunk& t) { return t.flow_transport.value == 2 || t.flow_transport.value == 3; }

void arm(trunk& t) {
  t.keepalive_timer.callback(sip_timer_queue, seconds_to_ns(t.keepalive_interval),
                             callback_argument(&send_keep_alive, t.id));
}

}  // namespace

str keep_alive_payload(int32_t mode) {
  if (mode == 2) {
    stun_message request(stun_binding_request, str(), true);
    request.attribute(stun_change_request) = u32_be_bytes(0);
    return request.encode();
  }
  if (mode == 3) return str("\r\n");
  return str("\0\0\0\0", 4);
}

void check_firewall_option(trunk& t, sip_message& response) {
  if (t.firewall_require) return;
  for (const str& value : response.get_header_list(str("Supported"), str("k"), true, ',')) {
    for (const str& word : split_to_vector(value, ' ')) {
      if (!word.field(0, ',').trim_set(str(" \t\r\n")).equals_cstring(firewall_option)) continue;
      t.firewall_require = true;
      t.keepalive_mode = 3;
      t.keepalive_interval = 10;
    }
  }
}

void setup_keep_alive(trunk& t) {
  uri proxy(t.outbound_proxy);
  const str kind = proxy.get_parameter(str("keepalive"));
  if (kind.equals_nocase_cstring("stun") || kind.equals_nocase_cstring("crlf")) {
    t.keepalive_mode = kind.equals_nocase_cstring("stun") ? 2 : 3;
    t.keepalive_interval = proxy.get_parameter(str("interval")).to_int();
    if (t.keepalive_interval == 0) t.keepalive_interval = stream_flow(t) ? 60 : 20;
  }
  if (t.keepalive_interval == 0 && stream_flow(t)) {
    t.keepalive_mode = 3;
    t.keepalive_interval = 30;
  }
  if (t.keepalive_interval > 0 && t.keepalive_mode != 0 && !t.keepalive_timer.is_pending()) arm(t);
}

void send_keep_alive(const str& trunk_id) {
  srv_run_mutex.must_own("send_keep_alive", 1);
  trunk* t = find_trunk_by_id(trunk_id);
  if (!t) return;
  // A trunk set up again with keep-alives off sends nothing more.
  if (t->keepalive_mode == 0) return;
  if (t->flow_connection.empty()) {
    trunk_log(log_cat_sip, 7, t->domain, [&] {
      return str::format("Cannot send keep alive on trunk %s because socket is not clear", fmt_str(t->name));
    });
  } else {
    out_sip_send(t->domain, no_leg_port, t->flow_connection, t->flow_address,
                 sip_verbatim_field(keep_alive_payload(t->keepalive_mode)), str(), 0, false);
  }
  if (t->keepalive_interval > 0 && t->keepalive_mode != 0) arm(*t);
}
