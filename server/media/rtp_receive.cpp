// RTP reception of a call leg: what a datagram on the leg's RTP socket is,
// which RTP packets the leg takes (version, SSRC, SRTP tag), its receive
// counters, and the hand-over of an accepted packet to the dispatch.
//
// Only RTP accepted by the SSRC rule moves the leg's learned RTP source
// (and with symmetric RTP its destination): DTLS records, ZRTP and the
// datagrams relayed in proxy mode are not authenticated media and would let
// anyone who can reach the port steer the leg's RTP elsewhere.
#include <cstring>

#include "foundation/profiler.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"
#include "server/codecs/codec_registry.h"
#include "server/media/rtp_clock.h"
#include "server/media/comfort_noise.h"
#include "server/media/media_dispatch.h"
#include "server/call_port/port_log.h"
#include "server/media/rtp_packet.h"

namespace {

// The roll-over trials of a received SRTP tag, in order; 255 is the counter 0.
constexpr int roc_trials[] = {0, 1, -1, 2, 3, 255};

// Hands every datagram unchanged to the leg's destinations (proxy mode and
// the ZRTP relay): each destination sends it as it came under this SSRC.
void relay_raw(call_port& leg, const str& datagram, uint64_t now) {
  const str ssrc = datagram.substr(8, 4);
  for (int32_t index : leg.rtp_destinations) {
    call_port* to = call_port_at(index);
    if (to == nullptr || to->is_free()) continue;
    to->local_ssrc = ssrc;
    send_rtp_passthrough(*to, datagram, now);
  }
}

void capture(call_port& leg, const str& packet, const ip_endpoint& source, uint64_t now) {
  if (leg.capturing()) pcap_add_rtp(leg, packet, source, leg.local_rtp_endpoint, now);
}

void log_ssrc(call_port& leg, ssrc_verdict verdict, const ip_endpoint& source, uint32_t ssrc) {
  if (!port_should_log(log_cat_media, 5, leg.domain_id)) return;
  if (verdict == ssrc_verdict::tuned_source)
    port_log(log_cat_media, 5, leg.domain_id, str::format("Port %d: Tuning to new SSRC", fmt_int(leg.port_index)));
  else if (verdict == ssrc_verdict::tuned_quiet)
    port_log(log_cat_media, 5, leg.domain_id,
              str::format("Port %d: Tuning to new SSRC from %s", fmt_int(leg.port_index),
                          fmt_str(source.to_string())));
  else if (verdict == ssrc_verdict::ignored_log)
    port_log(log_cat_media, 5, leg.domain_id,
              str::format("Port %d: Ignoring media from %s (0x%x)", fmt_int(leg.port_index),
                          fmt_str(source.to_string()), fmt_int(static_cast<int32_t>(ssrc))));
}

// The SSRC rule on the leg's fields. False: the packet is dropped.
bool take_ssrc(call_port& leg, uint32_t ssrc, bool video, const ip_endpoint& source, uint64_t now,
               bool& changed) {
  ssrc_tracker tracker;
  tracker.known = leg.remote_ssrc.length() == 4;
  if (tracker.known) tracker.ssrc = read_be32(reinterpret_cast<const unsigned char*>(leg.remote_ssrc.data()));
  tracker.ignore_count = leg.ssrc_ignore_count;
  const bool from_source = !leg.rtp_source.empty() && !(source != leg.rtp_source);
  const ssrc_verdict verdict =
      apply_ssrc_rule(tracker, ssrc, video, from_source, leg.last_media_time, now);
  leg.ssrc_ignore_count = tracker.ignore_count;
  log_ssrc(leg, verdict, source, ssrc);
  if (!ssrc_accepted(verdict)) return false;
  if (verdict == ssrc_verdict::first || ssrc_switched(verdict)) {
    unsigned char bytes[4];
    write_be32(bytes, ssrc);
    leg.remote_ssrc = str(bytes, 4);
    if (ssrc_switched(verdict)) {
      changed = true;
      leg.rx_ext_seq = initial_extended_sequence;
    }
    if (!video) leg.rtcp_rx.reset();  // a new stream for the report block
    if (!leg.srtp_rx_key.empty()) leg.rekey_srtp_rx();
  }
  return true;
}

// Checks and strips the SRTP tag and decrypts the payload. False: dropped.
bool unprotect(call_port& leg, const str& datagram, const rtp_header_fields& h, bool video,
               received_packet& packet) {
  srtp_context& rx = leg.srtp_rx;
  const int32_t tag_length = rx.tag_length;
  if (tag_length < 1) {
    if (!video) leg.rx_ext_seq = extend_sequence(leg.rx_ext_seq, h.sequence);
  } else {
    const int32_t body = datagram.length() - tag_length;
    if (body < h.header_length) return false;  // the tag would overlap the header
    const str authenticated = datagram.left(body);
    const str tag = datagram.substr(body, tag_length);
    bool match = false;
    for (int delta : roc_trials) {
      match = video ? rx.check_rtp_tag2(authenticated, tag, delta)
                    : rx.check_rtp_tag(authenticated, tag, delta);
      if (match) break;
    }
    if (!match) {
      leg.srtp_mac_errors += 1;
      const int32_t n = leg.srtp_mac_errors;
      if ((n == 10 || n == 100 || n == 1000) && port_should_log(log_cat_media, 4, leg.domain_id))
        port_log(log_cat_media, 4, leg.domain_id,
                  str::format("Port %d: Dropped %d SRTP packets with wrong MAC",
                              fmt_int(leg.port_index), fmt_int(n)));
      return false;
    }
    packet.payload = authenticated.substr_from(h.header_length);
    if (!video) leg.rx_ext_seq = static_cast<int32_t>((rx.roc << 16) | h.sequence);
  }
  if (video)
    rx.rtp_iv2(h.sequence);
  else
    rx.rtp_iv(h.sequence);
  packet.payload = rx.crypt_rtp(packet.payload, datagram.substr(8, 4));
  return true;
}

}  // namespace

void call_port::on_rtp(const str& datagram, const ip_endpoint& source, const uint64_t& now) {
  static const profiler entry("on_rtp");
  profiler_stack_guard in_rtp(entry);
  if (datagram.empty()) return;
  if (local_rtp_endpoint.empty()) set_local_media_address(source.address);
  if (proxy_mode) {
    relay_raw(*this, datagram, now);
    return;
  }
  switch (classify_datagram(datagram, zrtp_relay)) {
    case datagram_kind::empty:
      return;
    case datagram_kind::too_short:
      capture(*this, datagram, source, now);
      return;
    case datagram_kind::stun:
      last_media_time = now;
      capture(*this, datagram, source, now);
      return;  // the media loop answers the STUN this leg takes part in
    case datagram_kind::dtls:
      capture(*this, datagram, source, now);
      post_dtls_record(datagram, source);
      return;
    case datagram_kind::rtcp:
      on_rtcp(datagram, source, now);
      return;
    case datagram_kind::zrtp:
      inspect_zrtp(datagram, source);
      relay_raw(*this, datagram, now);
      return;
    case datagram_kind::other_version:
      last_media_time = now;
      capture(*this, datagram, source, now);
      return;
    case datagram_kind::rtp:
      break;
  }
  const rtp_header_fields h = read_rtp_header(datagram);
  if (!h.valid) {
    capture(*this, datagram, source, now);
    return;
  }
  received_packet packet;
  packet.payload_type = h.payload_type;
  packet.codec = payload_map.codec_of(h.payload_type);
  packet.video = video_payload_types.count(h.payload_type) != 0 ||
                 is_default_video_payload_type(h.payload_type);
  packet.marker = h.marker;
  packet.timestamp = h.timestamp;
  std::memcpy(packet.timestamp_bytes, datagram.data() + 4, 4);
  packet.datagram = &datagram;
  packet.header_length = h.header_length;
  packet.now = now;

  if (!take_ssrc(*this, h.ssrc, packet.video, source, now, packet.ssrc_changed)) {
    capture(*this, datagram, source, now);
    return;
  }
  const int32_t seq_before = rx_ext_seq;
  if (!srtp_rx_key.empty()) {
    if (!unprotect(*this, datagram, h, packet.video, packet)) {
      capture(*this, datagram, source, now);
      return;
    }
  } else {
    packet.payload = datagram.substr_from(h.header_length);
    if (!packet.video) rx_ext_seq = extend_sequence(rx_ext_seq, h.sequence);
  }
  if (capturing()) ::pcap_add_rtp(*this, datagram.left(h.header_length) + packet.payload, source,
                                local_rtp_endpoint, now);
  if (!local_ice_pwd.empty() && srtp_rx_key.empty()) return;  // DTLS-SRTP keys not in place yet
  learn_rtp_source(source);
  if (rx_packets == 0 && port_should_log(log_cat_media, 9, domain_id))
    port_log(log_cat_media, 9, domain_id, str::format("Port %d: Received first RTP packet", fmt_int(port_index)));
  rx_packets += 1;
  rx_octets += datagram.length();
  playback_ready = true;
  rx_codec = packet.codec;
  const uint32_t arrival = static_cast<uint32_t>(now / 125000);
  if (!packet.video) {
    // Jitter is measured in the stream's own time-stamp units; event
    // packets repeat one time stamp and would read as jitter.
    const bool opus = packet.codec == codec_id_opus;
    const uint32_t stream_arrival = opus ? static_cast<uint32_t>(now * 48 / 1000000) : arrival;
    const bool timed = packet.codec != codec_id_telephone_event;
    rtcp_rx.add(h.sequence, h.timestamp, stream_arrival, timed);
    if (timed) xr_stats.add_jitter_sample(h.timestamp, stream_arrival, opus ? 48 : 8);
  }
  last_media_time = now;
  if (xr_stats.enabled) xr_stats.add_packet(static_cast<uint32_t>(rx_ext_seq), h.timestamp, arrival);
  if (rx_ext_seq == seq_before && !packet.video && !packet.ssrc_changed && rx_packets > 1) return;
  dispatch_received_media(*this, packet);
}
