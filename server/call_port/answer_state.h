// The answer of a call leg and its local session description: connecting
// the leg, refreshing the description and SRTP material, sending it in the
// message the offer/answer state asks for (a response to the INVITE being
// answered, a re-INVITE or an UPDATE), hold detection from the remote
// description, the RTP inactivity time-outs, and the payload-type map
// taken from the local description.
//
// Offer/answer states (oa_state): 0 nothing exchanged, 1 remote offer
// waiting, 2 remote answer received, 3 local offer sent, 4 local answer
// sent in a provisional response, 5 local answer sent in a final response
// or request.
//
// Written once for any leg type with the fields and operations used here,
// so that it is tested on a double of the leg; the call_port members apply
// it (answer_state.cpp). The few steps the record has no member for
// (report_media_direction, resume_sending, forget_linked_receive_state,
// supported_list) are free functions of the leg, found by argument-
// dependent lookup. Server side, srv_run_mutex held.
#pragma once

#include <cstdint>

#include "bus/setting_numbers.h"
#include "foundation/clock.h"
#include "foundation/str.h"
#include "foundation/str_util.h"
#include "server/call_port/leg_log.h"
#include "server/call_port/signalling.h"
#include "server/codecs/codec_state.h"
#include "server/core/server_settings.h"
#include "server/sip/sdp.h"
#include "server/sip/sip_message.h"
#include "server/transport/send_path.h"

namespace answer_steps {

constexpr int32_t least_rtp_timeout_s = 10;

inline int32_t rtp_timeout_setting(int index) {
  const int32_t seconds = srv_read_registry(index).to_int();
  return seconds < least_rtp_timeout_s ? least_rtp_timeout_s : seconds;
}

inline bool is_hold_mode(const str& mode) {
  return mode.equals_cstring("recvonly") || mode.equals_cstring("sendonly") || mode.equals_cstring("inactive");
}

inline void next_version(sdp& description) {
  description.session_version = increment_decimal_text(description.session_version);
}

inline bool carries_description(const sip_message& message) {
  return !message.bodies.empty() && !message.bodies.front().sdps.empty();
}

// "a=rtpmap:<pt> <name>/<rate>": the payload type and the codec, -1 when
// the line is something else.
inline int32_t rtpmap_codec(const str& line, int32_t& payload_type) {
  if (line.at(0) != 'a') return -1;
  const int32_t colon = line.find_char(':');
  if (colon < 2 || !line.substr(2, colon - 2).equals_nocase_cstring("rtpmap")) return -1;
  str value = line.substr_from(colon + 1);
  str number = value.field(0, ' ');
  if (!number.is_decimal()) return -1;
  payload_type = number.to_int();
  return codec_id_of_name(value.field(1, ' '));
}

template <class Leg>
void set_sdp_role(Leg& leg) {
  if (leg.oa_state == 4 || leg.oa_state == 5) leg.local_sdp.type = sdp_type_answer;
  else if (leg.oa_state == 3) leg.local_sdp.type = sdp_type_offer;
  else leg.local_sdp.type = str();
}

// The description goes in a request of its own: UPDATE where the remote
// side allows it and the setting does not forbid it, else a re-INVITE, and
// that only for an answer code of 200 or more.
template <class Leg>
void send_session_request(Leg& leg) {
  const bool update = leg.update_supported && !srv_read_registry(reg_support_update).equals_cstring("false");
  if (!update && leg.state_code < 200) return;
  if (!update) leg.answer_applied = true;
  const str& method = update ? method_update : method_invite;
  sip_message request(method, leg.local_party, leg.remote_party, leg.call_id, method);
  if (leg.transparent_state == 0) {
    set_sdp_role(leg);
    request.bodies.emplace_back(leg.local_sdp);
  } else {
    request.bodies.emplace_back(leg.transparent_offer());
  }
  supported_list(leg, request);
  request.add_header(str("Allow-Events"), str("refer"));
  request.add_header(str("Accept"), str("application/sdp"));
  str agent = user_agent_value();
  if (!agent.empty()) request.add_header(str("User-Agent"), agent);
  leg.send_request(request);
}

// A 2xx answer code on a leg that has answered already: its media changed.
template <class Leg>
void refresh_media(Leg& leg) {
  leg.update_available_codecs();
  if (leg.held && !leg.srtp_tx_key.empty()) {
    leg.srtp_tx_key = random_bytes(30);
    leg.update_crypto_attribute();
    next_version(leg.local_sdp);
    leg.rekey_srtp_tx();
  }
  const sdp before = leg.local_sdp;
  leg.write_media_attributes();
  if (leg.local_sdp != before) next_version(leg.local_sdp);
  leg.update_session();
  const str mode = leg.remote_sdp.get_audio_direction();
  report_media_direction(leg, mode);
  if (is_hold_mode(mode)) {
    leg.held = true;
    leg.inactive_packets = 0;
    leg.set_rtp_timeout(rtp_timeout_setting(reg_timeout_hold));
    leg.determine_pt_mode();
    return;
  }
  if (leg.held && !leg.srtp_tx_key.empty()) {
    // Back from hold with SRTP: a new stream, so a new SSRC and sequence.
    leg.local_ssrc = random_bytes(4);
    leg.tx_seq = (random_int() & 0x7fff) + 16384;
    leg.rekey_srtp_tx();
  }
  leg.held = false;
  resume_sending(leg);
  forget_linked_receive_state(leg);
  leg.set_rtp_timeout(rtp_timeout_setting(reg_timeout_connected));
  leg.determine_pt_mode();
}

}  // namespace answer_steps

// The send codec and the payload map from the local audio descriptions;
// with several, the last decides. The first payload type listed for a codec
// wins, a static one over a dynamic one.
template <class Leg>
void apply_local_codecs_on(Leg& leg) {
  for (const sdp_media& media : leg.local_sdp.media) {
    if (media.media_type != sdp_media_audio) continue;
    if (!media.formats.empty() && media.formats.front().is_decimal()) {
      const int32_t codec = leg.payload_map.codec_of(media.formats.front().to_int());
      leg.set_tx_codec(codec);
      log_leg(log_cat_media, 6, leg.domain_id, [&] {
        return str::format("Port %d: Choose codec %s", fmt_int(leg.port_index), fmt_str(codec_rtpmap_name(codec)));
      });
    }
    leg.payload_map.clear();
    for (const str& format : media.formats) {
      if (!format.is_decimal() || format.length() > 2 || format.to_int() > 95) continue;
      const int32_t codec = default_codec_of_payload_type(format.to_int());
      if (codec >= 0) leg.payload_map.set(format.to_int(), codec);
    }
    for (const str& line : media.attributes) {
      int32_t payload_type = -1;
      const int32_t codec = answer_steps::rtpmap_codec(line, payload_type);
      if (codec >= 0 && payload_type >= 0 && payload_type <= 127 && leg.payload_map.payload_type_of(codec) < 0)
        leg.payload_map.set(payload_type, codec);
    }
  }
}

template <class Leg>
void update_session_on(Leg& leg) {
  using namespace answer_steps;
  const int32_t code = leg.state_code;
  if (code <= 100) return;
  if (code >= 300) {
    log_leg(log_cat_sip, 8, leg.domain_id, [&] {
      return str::format("Update: Don't update codecs because call is in state %d", fmt_int(code));
    });
    return;
  }
  if (is_ringing_code(code) && leg.no_early_media) {
    leg.send_invite_response(180, str("Ringing"));
    return;
  }
  if (leg.transparent_state == 0 && leg.available_codecs.empty()) return;
  const bool answering = !leg.received_invite.method.empty();
  switch (leg.oa_state) {
    case 1:
      leg.oa_state = code < 200 ? 4 : 5;
      break;
    case 4:
      if (code < 200) break;
      leg.oa_state = 5;
      // The final answer repeats the description already sent: at once.
      if (answering) {
        set_sdp_role(leg);
        leg.send_invite_response(code, leg.answer_reason, leg.local_sdp);
        return;
      }
      break;
    case 5:
      break;
    default:
      leg.oa_state = 3;
      break;
  }
  if (leg.transparent_state == 0 && (leg.oa_state == 4 || leg.oa_state == 5)) apply_local_codecs_on(leg);
  if (answering && leg.transparent_state == 0) {
    set_sdp_role(leg);
    leg.send_invite_response(code, leg.answer_reason, leg.local_sdp);
    return;
  }
  if (answering && (leg.transparent_state == 2 || leg.transparent_state == 3)) {
    leg.send_invite_response(code, leg.answer_reason, leg.transparent_offer());
    return;
  }
  send_session_request(leg);
}

template <class Leg>
void prepare_answer_codecs_on(Leg& leg) {
  if (leg.available_codecs.empty()) leg.update_available_codecs();
  if (leg.available_codecs.empty()) return;
  if (leg.local_sdp.is_empty()) leg.write_media_attributes();
  leg.update_session();
}

template <class Leg>
void connect_on(Leg& leg) {
  leg.prepare_answer_codecs();
  if (!leg.available_codecs.empty()) {
    leg.connect_time = now_ns();
    return;
  }
  leg.state_code = 415;
  leg.answer_reason = str("Unsupported Media Type");
  log_leg(log_cat_media, 5, leg.domain_id, [&] {
    return str::format("Port %d: Available codec list is empty when trying to connect", fmt_int(leg.port_index));
  });
  leg.send_hangup(str("bye"));
}

template <class Leg>
void apply_answer_on(Leg& leg) {
  if (is_success_code(leg.state_code)) {
    if (!leg.answer_applied) leg.connect();
    else if (leg.transparent_state == 0) answer_steps::refresh_media(leg);
    else leg.set_rtp_timeout(answer_steps::rtp_timeout_setting(reg_timeout_hold));
  } else if (is_failure_code(leg.state_code)) {
    leg.send_invite_response(leg.state_code, leg.answer_reason);
  }
  leg.answer_applied = true;
}

// A request in the dialog that may carry an offer (an UPDATE, say) is
// answered with 200 and, for an offer, the local description.
template <class Leg>
void answer_with_sdp_on(Leg& leg, const sip_message& request) {
  using namespace answer_steps;
  const bool offer = carries_description(request);
  if (offer) {
    leg.update_available_codecs();
    next_version(leg.local_sdp);
    leg.write_media_attributes();
    set_sdp_role(leg);
    leg.oa_state = 5;
    apply_local_codecs_on(leg);
  }
  sip_message response(200, str("Ok"), leg.received_request);
  leg.set_response_contact(response, leg.received_request);
  if (offer) {
    set_sdp_role(leg);
    response.bodies.emplace_back(leg.local_sdp);
  }
  response.port = leg.port_index;
  response.domain = leg.domain_id;
  send_packet(response);
  leg.received_request = sip_message();
}
