#include "server/media/rtp_clock.h"

#include <cstring>
#include <vector>

#include "foundation/clock.h"
#include "foundation/net_info.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"
#include "server/media/comfort_noise.h"
#include "server/media/rtcp.h"
#include "server/media/media_source.h"
#include "server/media/rtp_destination.h"
#include "server/media/rtp_packet.h"
#include "server/media/sender_ring.h"

timer media_clock;
uint64_t media_clock_due = 0;

namespace {

void arm_clock(uint64_t at) {
  media_clock.callback(media_timer_queue, timer_due{at}, callback_argument(next_rtp_batch));
}

void write_frames_to_recordings(call_port& leg, const str& frame) {
  if (leg.recording_muted) return;
  for (auto& [name, entry] : leg.record_files)
    if (!name.empty() && entry.file.is_open()) entry.file.write(frame);
}

// Media inactive: the time stamp runs on, comfort noise keeps the path
// open, and what is received still reaches recordings and listeners.
void send_inactive(call_port& leg) {
  leg.tx_timestamp = static_cast<int32_t>(static_cast<uint32_t>(leg.tx_timestamp) + 80u);
  leg.inactive_packets += 1;
  if (leg.keep_alive_threshold > 0 && leg.inactive_packets >= leg.keep_alive_threshold) {
    leg.inactive_packets = 0;
    if (leg.other_media.empty()) send_comfort_noise(leg);
  }
  if ((leg.record_files.empty() && leg.listeners.empty()) || leg.trunk_id.empty()) return;
  for (int32_t t = 0; t < leg.packet_size; t += 10) {
    const str frame = leg.get_recording();
    if (frame.empty()) continue;
    write_frames_to_recordings(leg, frame);
    if (!leg.listeners.empty()) leg.send_to_listeners(frame);
  }
}

void send_t38(call_port& leg) {
  if (leg.t38_dest.empty()) return;
  const str packet = leg.t38.next_packet();
  if (packet.empty()) {
    if (leg.t38.state == 19) leg.send_hangup(str("bye"));
    return;
  }
  if (leg.capturing()) {
    ip_endpoint from = leg.t38_local;
    if (from.address.empty()) from.address = get_ip_adr(leg.t38_dest.address);
    pcap_add_rtp(leg, packet, from, leg.t38_dest, clock_ns());
  }
  if (leg.t38_socket4.is_open()) leg.t38_socket4.send(packet);
  if (leg.t38_socket6.is_open()) leg.t38_socket6.send(packet);
}

}  // namespace

void next_rtp_batch() {
  srv_run_mutex.must_own("next_rtp_batch", 1);
  bool active = false;
  // The slots are taken first: sending may end a leg and change the map.
  static thread_local std::vector<int32_t> slots;
  slots.clear();
  for (const auto& entry : callid_ports) slots.push_back(entry.second);
  for (int32_t index : slots) {
    call_port* leg = call_port_at(index);
    if (leg == nullptr || leg->is_free() || !leg->sending || leg->send_paused != 0) continue;
    active = true;
    leg->tick_ms += 10;
    if (leg->tick_ms >= leg->packet_size) {
      leg->tick_ms = 0;
      send_rtp(*leg);
    }
  }
  if (!active) {
    media_clock_due = 0;
    return;
  }
  arm_clock(next_clock_arm_time(media_clock_due, clock_ns()));
}

void restart_rtp_clock() {
  if (media_clock.is_armed()) return;
  srv_run_mutex.must_own("restart_rtp_clock", 1);
  media_clock_due = clock_ns() + media_clock_period_ns;
  arm_clock(media_clock_due);
}

void call_port::start_sending() {
  srv_run_mutex.must_own("start_sending", 1);
  if (state_code >= 300) return;
  if (!sending) {
    sending = true;
    rtcp_bye_pending = true;
    if (rtcp_cname.empty()) {
      const str user = local_party.uri.user;
      const str host = local_party.uri.host;
      if (!user.empty() && !host.empty())
        rtcp_cname = str::format("%s@%s", fmt_str(user), fmt_str(host));
      else if (!host.empty())
        rtcp_cname = host;
      else
        rtcp_cname = str("PBX");
    }
    tick_ms = 0;
    if (!srtp_tx_key.empty()) rekey_srtp_tx();
    rtcp_timer.callback(media_timer_queue, ms_to_ns(100),
                        callback_argument(send_rtcp_update, port_index));
    const int32_t keep = packet_size / 10;
    for (sender_queue& q : senders) ring_keep_newest(q, keep);
  }
  if (!media_clock.is_armed()) next_rtp_batch();
}

void pcap_add_rtp(call_port& leg, const str& packet, const ip_endpoint& from, const ip_endpoint& to) {
  pcap_add_rtp(leg, packet, from, to, clock_ns());
}

void pcap_add_rtp(call_port& leg, const str& packet, const ip_endpoint& from, const ip_endpoint& to,
                  const uint64_t& time_ns) {
  if (leg.pcap_id > 0) leg.pcap_add_rtp(packet, from, to, time_ns);
}

bool call_port::media_held_back() const {
  if (local_ice_pwd.empty()) return false;
  return srtp_rx_key.empty() || srtp_tx_key.empty() || rx_packets == 0;
}

void send_rtcp_update(int32_t port_index) {
  call_port* leg = call_port_at(port_index);
  if (leg == nullptr) return;
  send_rtcp_sr(*leg);
  if (leg->passthrough_active && leg->passthrough_time != 0 &&
      ns_diff_s(clock_ns(), leg->passthrough_time) > 5 && leg->other_media.empty()) {
    send_comfort_noise(*leg);
    leg->passthrough_active = true;
  }
  leg->rtcp_timer.callback(media_timer_queue, seconds_to_ns(5),
                           callback_argument(send_rtcp_update, port_index));
}

void send_rtp(call_port& leg) {
  if (!leg.t38.idle()) {
    send_t38(leg);
    return;
  }
  if (leg.rtp_dest.empty()) return;
  if (leg.media_inactive) {
    send_inactive(leg);
    return;
  }
  for (const sender_queue& q : leg.senders)
    if (q.source_port >= 0 && !q.audio_mode) {
      leg.send_rtp_event();
      return;
    }
  send_rtp_inband(leg);
}

void send_rtp_inband(call_port& leg) {
  if (leg.tx_codec < 0) return;
  if (!leg.talkspurt_started) leg.tx_codec_state.reset_codec(leg.tx_codec);
  int32_t filled = leg.rx_lost;
  str payload;
  for (int32_t t = 0; t < leg.packet_size; t += 10) {
    for (sender_queue& q : leg.senders) {
      if (ring_count(q) > 0 && q.codecs[q.read] == codec_id_telephone_event) {
        q.audio_mode = false;
        leg.send_rtp_event();
        return;
      }
    }
    payload += leg.get_10ms(leg.tx_codec);
    filled += 1;
  }
  if (leg.rx_lost == filled && leg.suppressed_packets < 50) {
    leg.suppressed_packets += 1;
    return;
  }
  const int32_t pt = leg.payload_map.payload_type_of(leg.tx_codec);
  if (pt < 0) return;
  leg.tx_payload_size = payload.length();
  send_rtp_inband_payload(leg, payload, pt);
  leg.suppressed_packets = 0;
}

void send_rtp_datagram(call_port& leg, const str& packet, const str& unprotected, uint64_t capture_time) {
  const bool capturing = leg.capturing();
  if (leg.rtp_via4) {
    leg.rtp_socket4.send(packet);
    if (capturing) pcap_add_rtp(leg, unprotected, leg.local_rtp_endpoint, leg.rtp_dest, capture_time);
  }
  if (leg.rtp_via6) {
    leg.rtp_socket6.send(packet);
    if (capturing) pcap_add_rtp(leg, unprotected, leg.local_rtp_endpoint, leg.rtp_dest, capture_time);
  }
  if (leg.rtp_multicast) send_multicast(leg, packet);
}

void send_rtp_inband_payload(call_port& leg, const str& payload, int payload_type) {
  if (payload.empty() || leg.media_held_back()) return;
  leg.passthrough_active = false;
  const int marker = leg.talkspurt_started ? 0 : 0x80;
  leg.talkspurt_started = true;
  leg.event_started = false;
  unsigned char header[rtp_header_size];
  write_rtp_header(header, marker, payload_type, static_cast<uint32_t>(leg.tx_seq),
                   static_cast<uint32_t>(leg.tx_timestamp),
                   reinterpret_cast<const unsigned char*>(leg.local_ssrc.data()));
  str packet(header, rtp_header_size);
  const bool capturing = leg.capturing();
  const uint64_t capture_time = capturing ? clock_ns() : 0;
  str unprotected;
  if (!leg.srtp_tx_key.empty()) {
    if (capturing) unprotected = packet + payload;
    packet += leg.srtp_tx.protect_rtp(payload, static_cast<uint32_t>(leg.tx_seq));
    packet += leg.srtp_tx.rtp_tag(packet);
  } else {
    packet += payload;
    unprotected = packet;
  }
  send_rtp_datagram(leg, packet, unprotected, capture_time);
  leg.tx_packets += 1;
  leg.tx_octets += packet.length() - rtp_header_size;
  leg.tx_seq += 1;
  const uint32_t per_ms = timestamp_units_per_ms(leg.tx_codec == codec_id_opus);
  leg.tx_timestamp = static_cast<int32_t>(static_cast<uint32_t>(leg.tx_timestamp) +
                                          static_cast<uint32_t>(leg.packet_size) * per_ms);
}
