// The end of a call leg as the control side and the administrator see it:
// the answered BYE, the talk time and the voice-quality report.
#include "server/call_port/end_report.h"

#include "foundation/clock.h"
#include "foundation/ip_address.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"
#include "server/codecs/codec_registry.h"
#include "server/codecs/vq_metrics.h"
#include "server/core/call_events.h"
#include "server/core/trunks.h"

void call_port::receive_bye(const sip_message& bye) {
  receive_bye_on(*this, bye);
  end_reported = true;
}

void call_port::record_talk_time() {
  if (connect_time != 0) talk_time_ms = static_cast<int64_t>((now_ns() - connect_time) / 1000000);
}

call_port* call_port::linked_leg(int32_t port) const {
  call_port* other = call_port_at(port);
  return other != nullptr && !other->is_free() ? other : nullptr;
}

void call_port::mail_administrator(const str& type, const str& subject, const str& body) {
  out_admin_email(domain_id, type, subject, body, str());
}

void call_port::report_hangup(const str& word) { out_hangup(port_index, word, vq_session_report()); }

leg_media_summary call_port::media_summary() const {
  leg_media_summary m;
  m.packets_sent = tx_packets;
  m.packets_received = rx_packets;
  if (tx_codec >= 0) m.send_codec = codec_rtpmap_name(tx_codec);
  if (rx_codec >= 0) m.receive_codec = codec_rtpmap_name(rx_codec);
  if (!peer_address.address.empty()) m.address = ip_adr_to_string(peer_address.address, true);
  m.local_mode = local_sdp.get_audio_direction();
  m.remote_mode = remote_sdp.get_audio_direction();
  m.sequence_sent = (tx_seq - 1) & 0xffff;  // tx_seq is the next one
  m.sequence_received = rx_ext_seq & 0xffff;
  m.user_agent = callee_user_agent;
  m.quality_report = vq_session_report();
  return m;
}

str call_port::vq_session_report() const {
  quality_report_fields f;
  const uint64_t now = now_ns();
  f.stop_seconds = now_ms() / 1000;
  f.connected = connect_time != 0;
  if (f.connected && now > connect_time) f.talk_seconds = (now - connect_time) / 1000000000;
  f.call_id = call_id;
  f.from_id = name_addr(remote_party).to_string();
  f.to_id = name_addr(local_party).to_string();
  if (tx_codec >= 0) {
    f.payload_type = payload_map.payload_type_of(tx_codec);
    f.codec_name = codec_rtpmap_name(tx_codec);
  }
  f.packet_ms = packet_size;
  f.frame_octets = tx_payload_size;
  f.remote_media = rtp_dest;
  f.local_address = local_media_endpoint().address;
  f.local_port = rtp_socket4.is_open() ? rtp_socket4.local_port() : rtp_socket6.local_port();
  f.local_ssrc = local_ssrc;
  f.remote_ssrc = remote_ssrc;
  f.user_agent = user_agent_value();
  f.incoming = incoming;
  f.sip_metrics = session_setup_metrics();
  f.sip_term = session_end_metrics();
  f.local_metrics = vq_metrics_lines(xr_local_metrics, xr_stats.jitter_ms());
  f.remote_metrics = vq_metrics_lines(xr_remote_metrics, rtcp_remote_jitter);
  f.remote_user_agent = callee_user_agent;
  return quality_report_text(f);
}
