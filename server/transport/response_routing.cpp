#include "server/transport/response_routing.h"

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/call_events.h"
#include "server/core/sip_packet_messages.h"
#include "server/sip/sip_packet_log.h"
#include "server/transport/request_routing.h"
#include "server/transport/routing_log.h"
#include "server/trunks/trunk_lookup.h"
#include "server/trunks/trunk_responses.h"

namespace {

// A REGISTER or OPTIONS answer for the trunk whose dialog it belongs to.
bool to_trunk(sip_message& response) {
  const bool registering = response.cseq_method == method_register;
  if (!registering && response.cseq_method != method_options) return false;
  srv_run_mutex.must_own("travel_backward", 1);
  auto found = find_from_index(trunk_callids, response.call_id);
  if (found == trunk_table.end()) return false;
  trunk* t = &found->second;
  const bool matches = registering ? t->type.equals_cstring("register") : t->type.equals_cstring("options");
  if (!matches) return false;
  log_sip_rx(response, t->domain, response.port);
  process_trunk_response(*t, response);
  return true;
}

void take_ice_credentials(sip_message& response, call_port& leg) {
  const str ufrag = response.get_header(str("Local-Ice-Ufrag"), str());
  const str pwd = response.get_header(str("Local-Ice-Pwd"), str());
  if (response.bodies.empty() || response.bodies[0].sdps.empty()) return;
  const sdp& description = response.bodies[0].sdps[0];
  auto take = [&](const str& u, const str& w) {
    if (!u.empty()) {
      leg.ice_ufrag = u;
      leg.local_ice_ufrag = ufrag;
    }
    if (!w.empty()) {
      leg.ice_pwd = w;
      leg.local_ice_pwd = pwd;
    }
  };
  for (const sdp_media& m : description.media)
    take(m.get_attribute(str("ice-ufrag")), m.get_attribute(str("ice-pwd")));
  if (leg.local_ice_pwd.empty())
    take(description.get_attribute(str("ice-ufrag")), description.get_attribute(str("ice-pwd")));
}

void end_leg(int32_t index, call_port& leg, const str& reason) {
  out_hangup(index, reason, leg.vq_session_report());
  call_port::erase_call_port(index);
}

void to_call_leg(sip_message& response, int32_t index, call_port& leg) {
  if (response.header_value(str("Proxy-Mode")).equals_cstring("true") && from_trunk_trusted_address(response))
    leg.proxy_mode = true;
  leg.on_response(response);
  // A CANCEL that timed out has ended the leg through its INVITE already.
  if (leg.is_free()) return;
  if (response.webrtc) leg.is_webrtc = true;
  take_ice_credentials(response, leg);
  const int32_t status = response.status;
  const int32_t domain = leg.domain_id;
  if (response.cseq_method == method_invite && status >= 300 && leg.connect_time == 0) {
    log_for_domain(log_cat_sip, 5, domain, [&] {
      return str::format("INVITE Response %d %s: Terminate %s", fmt_int(status), fmt_str(response.reason),
                         fmt_str(response.call_id));
    });
    end_leg(index, leg, leg.get_end_reason());
  } else if (response.cseq_method == method_cancel && status >= 300 && response.no_rx_log) {
    log_for_domain(log_cat_sip, 5, domain,
                   [&] { return str::format("CANCEL Response: Terminate %s", fmt_str(response.call_id)); });
    end_leg(index, leg, str("timeout"));
  } else if (response.cseq_method == method_bye && status >= 200) {
    log_for_domain(log_cat_sip, 5, domain,
                   [&] { return str::format("BYE Response: Terminate %s", fmt_str(response.call_id)); });
    if (leg.connect_time != 0) leg.record_talk_time();
    leg.measure_disconnect_delay();
    end_leg(index, leg, leg.get_end_reason());
  }
}

}  // namespace

void (*travel_backward_observer)(const sip_message& response) = nullptr;

void travel_backward(sip_message& response) {
  if (travel_backward_observer) return travel_backward_observer(response);
  if (response.via.empty() || response.status == 100) return;
  if (to_trunk(response)) return;
  if (response.cseq_method == method_message) {
    out_im_response(response.call_id);
    return;
  }
  call_port* leg = call_port_at(response.port);
  if (leg && leg->port_index >= 0) to_call_leg(response, response.port, *leg);
}
