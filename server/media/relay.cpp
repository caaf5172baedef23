// Relay of a leg's accepted RTP to its destinations: re-headed packets for
// a destination in pass-through mode, 10 ms codec frames for one that
// transcodes, video forwarded as it came.
//
// Media thread, srv_run_mutex held.
#include "server/media/relay.h"

#include "foundation/str_util.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"
#include "server/media/comfort_noise.h"
#include "server/media/jitter_buffer.h"
#include "server/call_port/port_log.h"
#include "server/media/media_source.h"
#include "server/media/relay_frames.h"
#include "server/media/rtp_clock.h"
#include "server/media/rtp_packet.h"

namespace {

// Queued video of a leg whose destination cannot take it yet; beyond this
// the oldest is dropped, so a destination that never gets its keys cannot
// grow the queue without end.
constexpr size_t video_queue_limit = 256;

bool has_way_out(call_port& d) {
  return (d.rtp_via4 && !d.rtp_socket4.destination.empty()) ||
         (d.rtp_via6 && !d.rtp_socket6.destination.empty()) || d.rtp_multicast;
}

void log_destination(call_port& d, const char* what) {
  if (!port_should_log(log_cat_media, 8, d.domain_id)) return;
  if (d.rtp_via4)
    port_log(log_cat_media, 8, d.domain_id, str::format(what, fmt_int(d.port_index),
                                          fmt_str(d.rtp_socket4.destination.to_string())));
  if (d.rtp_via6)
    port_log(log_cat_media, 8, d.domain_id, str::format(what, fmt_int(d.port_index),
                                          fmt_str(d.rtp_socket6.destination.to_string())));
}

void send_video(call_port& source, call_port& d) {
  while (!source.video_queue.empty()) {
    const str datagram = source.video_queue.front();
    const str payload = source.video_payload_queue.front();
    source.video_queue.pop_front();
    source.video_payload_queue.pop_front();
    const int32_t header = datagram.length() - payload.length();
    const auto* b = reinterpret_cast<const unsigned char*>(datagram.data());
    str packet = datagram.left(header);
    if (!d.srtp_tx_key.empty()) {
      const uint16_t seq = read_be16(b + 2);
      if (d.video_seq_seen && static_cast<int32_t>(seq) < static_cast<int32_t>(d.video_last_seq) - 32768)
        d.srtp_tx.roc2 += 1;
      d.video_last_seq = seq;
      d.video_seq_seen = true;
      d.srtp_tx.rtp_iv2(seq);
      packet += d.srtp_tx.crypt_rtp(payload, datagram.substr(8, 4));
      packet += d.srtp_tx.rtp_tag2(packet);
    } else {
      packet += payload;
    }
    if (d.rtp_via4) d.rtp_socket4.send(packet);
    if (d.rtp_via6) d.rtp_socket6.send(packet);
  }
}

// False: processing of the packet ends.
bool relay_video(call_port& source, call_port& d, const received_packet& p) {
  if (!has_way_out(d)) return false;
  source.video_queue.push_back(*p.datagram);
  source.video_payload_queue.push_back(p.payload);
  if (source.video_queue.size() > video_queue_limit) {
    source.video_queue.pop_front();
    source.video_payload_queue.pop_front();
  }
  if (d.media_held_back()) return false;
  send_video(source, d);
  return false;
}

int32_t comfort_noise_codec() {
  static const int32_t id = codec_id_of_name(str("CN/8000"));
  return id;
}

bool fits(const call_port& d, int32_t codec, int32_t dpt) {
  if (dpt < 0) return false;
  return !d.codec_lock || codec == d.tx_codec || codec == codec_id_telephone_event ||
         codec == comfort_noise_codec() || codec == codec_id_internal;
}

void fall_back(call_port& d) {
  d.send_paused = 0;
  d.start_sending();
}

// True: the packet went to this destination and processing ends.
bool relay_passthrough(call_port& source, call_port& d, const received_packet& p, bool& transcode) {
  if (d.packet_size != source.packet_size) {
    if (port_should_log(log_cat_media, 6, source.domain_id))
      port_log(log_cat_media, 6, source.domain_id,
                str::format("Port %d: Different packet size (%d and %d), falling back to transcoding",
                            fmt_int(d.port_index), fmt_int(d.packet_size), fmt_int(source.packet_size)));
    fall_back(d);
    transcode = true;
    return false;
  }
  const int32_t dpt = d.payload_map.payload_type_of(p.codec);
  if (!fits(d, p.codec, dpt)) {
    if (d.tx_codec >= 0) {
      if (port_should_log(log_cat_media, 6, source.domain_id))
        port_log(log_cat_media, 6, source.domain_id,
                  str::format("Port %d: Different Codecs (local %s, remote %s), falling back to transcoding",
                              fmt_int(d.port_index),
                              fmt_str(p.codec < 0 ? str("Unknown") : codec_rtpmap_name(p.codec)),
                              fmt_str(codec_rtpmap_name(d.tx_codec))));
      fall_back(d);
    }
    transcode = true;
    return false;
  }
  if (!has_way_out(d) || d.media_held_back()) return true;
  int marker = p.marker ? 0x80 : 0;
  if (p.ssrc_changed) {
    unsigned char ssrc[4];
    for (unsigned char& b : ssrc) b = static_cast<unsigned char>(random_int());
    d.local_ssrc = str(ssrc, 4);
    if (!d.srtp_tx_key.empty()) d.rekey_srtp_tx();
    d.passthrough_active = true;
    d.passthrough_seq_offset = 0;
    d.passthrough_ts_offset = 0;
    marker = 0x80;
    log_destination(d, "Port %d: New SSRC to %s");
  } else if (!d.passthrough_active) {
    d.passthrough_active = true;
    d.passthrough_seq_offset = static_cast<int32_t>(static_cast<uint32_t>(d.tx_seq) -
                                                    static_cast<uint32_t>(source.rx_ext_seq));
    d.passthrough_ts_offset = static_cast<int32_t>(static_cast<uint32_t>(d.tx_timestamp) - p.timestamp);
    marker = 0x80;
    log_destination(d, "Port %d: Begin passthrough to %s");
  }
  d.tx_seq = static_cast<int32_t>(static_cast<uint32_t>(source.rx_ext_seq) +
                                  static_cast<uint32_t>(d.passthrough_seq_offset));
  d.tx_timestamp = static_cast<int32_t>(p.timestamp + static_cast<uint32_t>(d.passthrough_ts_offset));
  send_rtp_passthrough(d, p.payload, marker, dpt, p.now);
  return true;
}

// The frame cutting of a codec id, looked up by name once per id.
frame_codec frame_codec_of(int32_t codec) {
  static frame_codec known[256];
  static bool seen[256] = {};
  if (codec < 0 || codec >= 256) return frame_codec_of_name(codec_rtpmap_name(codec));
  if (!seen[codec]) {
    known[codec] = frame_codec_of_name(codec_rtpmap_name(codec));
    seen[codec] = true;
  }
  return known[codec];
}

void queue_frames(call_port& source, call_port& d, const received_packet& p) {
  cut_frames(frame_codec_of(p.codec), p.payload.length(), [&](frame_piece piece) {
    add_audio(d, source.port_index, 0, p.codec, static_cast<int32_t>(p.timestamp + piece.timestamp_delta),
              piece.length == 0 ? str() : p.payload.substr(piece.offset, piece.length));
  });
}

void transcode_to(call_port& source, call_port& d, const received_packet& p) {
  if (p.codec == codec_id_telephone_event) {
    if ((p.payload.at(1) & 0x80) != 0) {
      source.event_key = -1;
      d.end_sender_event(source.port_index, 0);
    } else {
      const int32_t ev = p.payload.at(0);
      if (ev < 16)
        queue_dtmf_event(d, source.port_index, 0, static_cast<int32_t>(p.timestamp),
                         str(p.timestamp_bytes, 4), ev);
    }
    return;
  }
  queue_frames(source, d, p);
}

}  // namespace

void relay_to_destinations(call_port& source, const received_packet& p) {
  for (int32_t index : source.rtp_destinations) {
    call_port* d = call_port_at(index);
    if (d == nullptr || d->is_free()) continue;
    if (p.video) {
      if (!relay_video(source, *d, p)) return;
      continue;
    }
    bool transcode = d->send_paused != 1;
    if (!transcode && relay_passthrough(source, *d, p, transcode)) return;
    transcode_to(source, *d, p);
  }
}
