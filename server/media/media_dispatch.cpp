// The received media dispatch: an accepted RTP packet's media goes to what
// consumes it on the leg (RFC 4733 detection, the audio fax, the jitter
// buffer and its decoded audio, received DTMF, recording and listeners, the
// conference), then to the relay. Audio is decoded only when something on
// the leg needs it, so a leg that only relays decodes nothing.
#include "server/media/media_dispatch.h"

#include "server/call_port/call_port.h"
#include "bus/setting_numbers.h"
#include "server/core/server_settings.h"
#include "server/media/comfort_noise.h"
#include "server/media/jitter_buffer.h"
#include "server/media/media_timeouts.h"
#include "server/call_port/port_log.h"
#include "server/call_port/port_table.h"
#include "server/codecs/confmix.h"
#include "server/media/relay.h"
#include "server/media/sample_ops.h"

namespace {

void detect_rfc4733(call_port& leg, const received_packet& p) {
  if (leg.rfc4733_pt >= 0 || p.payload.length() != 4 || p.payload.at(0) > 11) return;
  if (port_should_log(log_cat_media, 7, leg.domain_id))
    port_log(log_cat_media, 7, leg.domain_id, str::format("Port %d: Received RFC4733 DTMF on codec %d",
                                            fmt_int(leg.port_index), fmt_int(p.payload_type)));
  leg.rfc4733_pt = p.payload_type;
}

bool dtmf_gate_open(const call_port& leg) {
  return leg.report_dtmf &&
         srv_read_registry(reg_time_before_dtmf).to_int() <= leg.rx_packets * leg.packet_size;
}

// False: the packet was echoed back and processing ends.
bool take_event(call_port& leg, const received_packet& p) {
  const int32_t ev = p.payload.at(0);
  if (ev == 192 && leg.rtp_destinations.empty()) {
    send_rtp_passthrough(leg, p.payload, 0, leg.rfc4733_pt, p.now);
    return false;
  }
  if (static_cast<int32_t>(p.timestamp) != leg.last_dtmf_timestamp) {
    if (dtmf_gate_open(leg)) leg.handle_dtmf(ev);
    leg.last_dtmf_timestamp = static_cast<int32_t>(p.timestamp);
    leg.forward_dtmf_info(ev);
  }
  return true;
}

// Key characters as RFC 4733 event codes; other characters keep their value.
int32_t key_event_code(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c == '*') return 10;
  if (c == '#') return 11;
  if (c >= 'A' && c <= 'D') return 12 + (c - 'A');
  return static_cast<unsigned char>(c);
}

// The detector also collects the silence after a key (a blank) and blocks
// it could not read ("?"): they are no keys and go nowhere, else every key
// would be followed by an INFO of its own.
void take_inband_keys(call_port& leg, const str& audio) {
  leg.inband_dtmf.feed(audio);
  const str keys = take_detected_digits(leg.inband_dtmf);
  for (int32_t i = 0; i < keys.length(); ++i) {
    const char c = static_cast<char>(keys.at(i));
    if (leg.fax_detection && c == 'F') {
      leg.handle_dtmf('F');
    } else if (leg.use_inband_dtmf) {
      const int32_t ev = key_event_code(c);
      if (ev < 0 || ev > 15) continue;
      if (dtmf_gate_open(leg)) leg.handle_dtmf(ev);
      leg.forward_dtmf_info(ev);
    }
  }
}

bool wants_rfc4733(const call_port& leg) {
  for (int32_t index : leg.rtp_destinations) {
    const call_port* d = call_port_at(index);
    if (d != nullptr && !d->is_free() && d->dtmf_to_rfc4733) return true;
  }
  return false;
}

void put_event_payload(received_packet& p, int32_t code, int32_t flags, int32_t duration) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(code), static_cast<unsigned char>(flags),
                                  static_cast<unsigned char>(duration >> 8),
                                  static_cast<unsigned char>(duration)};
  p.payload = str(bytes, 4);
  p.codec = codec_id_telephone_event;
}

void put_event_timestamp(received_packet& p, int32_t timestamp) {
  p.timestamp = static_cast<uint32_t>(timestamp);
  for (int i = 0; i < 4; ++i) p.timestamp_bytes[i] = static_cast<unsigned char>(p.timestamp >> (24 - 8 * i));
}

constexpr int32_t event_volume = 0x0A;  // -10 dBm0
constexpr int32_t event_end = 0x80;

// Turns the packet into the RFC 4733 event of the key the detector hears,
// for destinations that take in-band keys as events. The event state lives
// in the source leg, so it advances once per packet however many
// destinations want it. A different key while one is running is sent at
// once as a short ended event and becomes the running one, with no end
// packet for the previous key: the receiver takes the new time stamp as a
// new key either way.
void convert_key_to_event(call_port& leg, received_packet& p, const str& audio) {
  const int32_t k = key_event_code(leg.inband_dtmf.steady_key());
  const int32_t step = (audio.length() / 160) * 80;  // bytes of 16-bit audio: 80 time-stamp units per 160
  if ((k < 0 || k > 15) && leg.gen_event_duration > 0) {
    put_event_payload(p, leg.gen_event_code, event_end | event_volume, leg.gen_event_duration);
    leg.gen_event_duration = 0;
    leg.gen_event_code = -1;
    put_event_timestamp(p, leg.gen_event_timestamp);
  } else if (k < 0 || k > 15) {
    return;
  } else if (k == leg.gen_event_code) {
    leg.gen_event_duration += step;
    put_event_payload(p, k, event_volume, leg.gen_event_duration);
    put_event_timestamp(p, leg.gen_event_timestamp);
  } else if (leg.gen_event_code < 0) {
    leg.gen_event_code = k;
    leg.gen_event_duration = step;
    put_event_payload(p, k, event_volume, leg.gen_event_duration);
    leg.gen_event_timestamp = static_cast<int32_t>(p.timestamp);
  } else {
    leg.gen_event_code = k;
    leg.gen_event_duration = step;
    put_event_payload(p, k, event_end | event_volume, leg.gen_event_duration);
    leg.gen_event_timestamp = static_cast<int32_t>(p.timestamp);
  }
}

constexpr int64_t tone_hangup_delay_ns = 10000000;  // 10 ms

// Audio is 16-bit samples at 8000 Hz. Only the block that finds the tone
// arms the timer: later packets must not keep moving it.
void detect_hangup_tone(call_port& leg, const str& audio) {
  if (!leg.tone_detect || audio.empty() || leg.tone_detector.done) return;
  leg.tone_detector.feed(reinterpret_cast<const int16_t*>(audio.data()), audio.length() / 2);
  if (!leg.tone_detector.done) return;
  leg.rtp_timeout = 0;
  leg.rtp_timeout_timer.callback(sip_timer_queue, tone_hangup_delay_ns,
                                 callback_argument(&rtp_hangup, leg.port_index));
}

void keep_for_recording(call_port& leg, const str& audio) {
  for (int32_t at = 0; at < audio.length(); at += frame_bytes)
    leg.add_recording(audio.substr(at, frame_bytes));
}

void feed_conference(call_port& leg, const received_packet& p, const str& audio, bool event) {
  auto room = conference_mixers.find(leg.conference_id);
  if (room == conference_mixers.end()) return;
  if (conference_is_muted(room->second) && !leg.conference_speaker) return;
  if (!event) {
    for (int32_t at = 0; at + frame_bytes <= audio.length(); at += frame_bytes)
      room->second.put_frame(leg.port_index, audio.substr(at, frame_bytes));
  } else if ((p.payload.at(1) & 0x80) != 0) {
    // The end bit of the event: what was queued during the key press goes.
    room->second.reset_participant(leg.port_index);
  }
}

}  // namespace

void dispatch_received_media(call_port& leg, received_packet& p) {
  detect_rfc4733(leg, p);
  str audio;
  bool gap = false;
  const bool event = leg.rfc4733_pt >= 0 && p.payload_type == leg.rfc4733_pt;
  if (fax_takes_audio(leg.fax)) {
    run_through_jitter_buffer(leg, leg.rx_ext_seq, p.codec, p.payload, p.ssrc_changed, audio, gap);
    if (!audio.empty()) {
      fax_receive_audio(leg.fax, audio, gap);
      if (fax_page_gap(leg.fax)) {
        if (port_should_log(log_cat_media, 5, leg.domain_id))
          port_log(log_cat_media, 5, leg.domain_id, str::format("Port %d: Gap detected in page", fmt_int(leg.port_index)));
        leg.send_hangup(str("bye"));
      }
    }
    return;
  }
  const bool inband = leg.fax_detection || (leg.rfc4733_pt < 0 && leg.use_inband_dtmf);
  if (inband || leg.tone_detect || !leg.record_files.empty() || !leg.listeners.empty() ||
      leg.conference_id != 0)
    run_through_jitter_buffer(leg, leg.rx_ext_seq, p.codec, p.payload, p.ssrc_changed, audio, gap);
  if (event && !take_event(leg, p)) return;
  if (inband && !audio.empty()) {
    take_inband_keys(leg, audio);
    if (wants_rfc4733(leg)) convert_key_to_event(leg, p, audio);
  }
  detect_hangup_tone(leg, audio);
  if (!audio.empty() && (!leg.record_files.empty() || !leg.listeners.empty()))
    keep_for_recording(leg, audio);
  if (leg.conference_id != 0 && !leg.call_muted && !audio.empty()) feed_conference(leg, p, audio, event);
  relay_to_destinations(leg, p);
}
