// A BYE received on a call leg: answered at once; when the other side of
// the call had heard nothing for a while (more than 5 s, less than 300 s),
// the administrator is told, on the assumption that the user hung up
// because of the silence; then the RTCP BYE, the disconnect reason code
// "AN" and the hang-up report with the leg's quality report.
//
// Written once for any leg type with the fields and operations used here,
// so that it is tested on a double of the leg; call_port::receive_bye
// applies it. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/clock.h"
#include "foundation/str.h"
#include "server/call_port/leg_log.h"
#include "server/call_port/quality_report.h"
#include "server/call_port/signalling.h"
#include "server/sip/sip_message.h"
#include "server/transport/send_path.h"

namespace end_report_steps {

constexpr int64_t silence_floor_ms = 5000;      // a shorter silence is not the cause
constexpr int64_t silence_ceiling_ms = 300000;  // a longer one is a call that never had media

// Only a leg that had media and whose RTP goes to exactly one other leg,
// whose media stopped long enough ago.
template <class Leg>
void check_media_loss(Leg& leg) {
  if (leg.rx_packets <= 0 || leg.rtp_destinations.size() != 1) return;
  Leg* other = leg.linked_leg(*leg.rtp_destinations.begin());
  if (!other || other->last_media_time == 0) return;
  const int64_t silence_ms = static_cast<int64_t>((now_ns() - other->last_media_time) / 1000000);
  if (silence_ms <= silence_floor_ms || silence_ms >= silence_ceiling_ms) return;
  log_leg(log_cat_app, 6, leg.domain_id, [&] {
    return str::format(
        "The call port %d local sdp mode %s, remote sdp mode %s, other port %d local sdp mode %s, remote sdp mode %s",
        fmt_int(leg.port_index), fmt_str(leg.local_sdp.get_audio_direction()),
        fmt_str(leg.remote_sdp.get_audio_direction()), fmt_int(other->port_index),
        fmt_str(other->local_sdp.get_audio_direction()), fmt_str(other->remote_sdp.get_audio_direction()));
  });
  str body = media_loss_mail_body(leg.local_party.get_uri().to_string(), leg.remote_party.get_uri().to_string(),
                                  silence_ms, leg.media_summary(), other->media_summary());
  leg.mail_administrator(str("email_bye_no_media"), str("User disconnects call "), body);
}

}  // namespace end_report_steps

template <class Leg>
void receive_bye_on(Leg& leg, const sip_message& bye) {
  sip_message ok(200, str("Ok"), bye);
  leg.set_response_contact(ok, bye);
  str agent = user_agent_value();
  if (!agent.empty()) ok.add_header(str("User-Agent"), agent);
  ok.port = leg.port_index;  // the transport keeps it with the leg's packets
  send_packet(ok);
  end_report_steps::check_media_loss(leg);
  leg.send_rtcp_bye(str("Call Disconnected"));
  leg.disconnect_reason_code = str("AN");
  leg.report_hangup(str("bye"));
}
