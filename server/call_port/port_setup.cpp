// Set-up of a slot for a new call, clearing at its end, conference
// membership and the sender links between legs.
#include <vector>

#include "bus/setting_numbers.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "server/call_port/port_log.h"
#include "server/call_port/port_table.h"
#include "server/codecs/confmix.h"
#include "server/core/server_settings.h"
#include "server/core/wrtc_dtls.h"
#include "server/transport/pending_packet.h"

namespace {

int32_t setting_number(int32_t setting) { return srv_read_registry(setting).to_int(); }

bool setting_true(int32_t setting) { return srv_read_registry(setting).equals_cstring("true"); }

void log_general(const char* format, const str& call_id) {
  if (should_log(log_cat_general, 1))
    log_add_message_global(log_cat_general, 1, 0, str::format(format, fmt_str(call_id)), empty_str);
}

// Drops the sender links a previous call left on this leg; the other legs
// are not touched.
void repair_links(call_port& port) {
  if (!port.rtp_destinations.empty()) {
    log_general("Dangling connection for call %s, cleaning up", port.call_id);
    port.rtp_destinations.clear();
  }
  if (!port.listeners.empty()) {
    log_general("Still other ports listening into call call %s, cleaning up", port.call_id);
    port.listeners.clear();
  }
  for (sender_queue& queue : port.senders) {
    if (queue.source_port >= 0 && queue.source_port < call_port_count)
      log_general("Still other ports sending into call call %s, cleaning up", port.call_id);
    queue.reset();
  }
}

// The working fields that take their At-set-up value: the signalling,
// media and statistics state of a new call.
void reset_working_fields(call_port& p) {
  p.reset_request_state();
  p.zrtp_relay = false;
  p.rtp_via4 = true;
  p.rtp_via6 = true;
  p.rtp_multicast = false;
  p.rtp_port = 0;
  p.audit_pending = false;
  p.sig_int_1 = 0;
  p.trying_sent = false;
  p.failed_requests = 0;
  p.info_dtmf = false;
  p.peer_100rel = false;
  p.update_supported = false;
  p.sig_text_1 = str();
  p.incoming = false;
  p.auth_nc = 1;
  p.use_outbound_proxy = false;
  p.peer_address.clear();
  p.sig_int_2 = 0;
  p.early_dialog = false;
  p.ice_ufrag = str();
  p.ice_pwd = str();
  p.local_ice_ufrag = str();
  p.local_ice_pwd = str();
  p.is_webrtc = false;
  p.dtls_start_sent = true;
  p.last_final_code = 0;
  p.last_final_cseq = 0;
  p.sig_flag_3 = false;
  p.trunk_call_reported = false;
  p.challenge_cancel = false;
  p.challenge_bye = false;
  p.challenge_answered = false;
  p.sig_flag_5 = false;
  p.sig_flag_6 = false;
  p.user_call_reported = false;
  p.media_watch = true;
  p.play_loop = false;
  p.play_report_end = false;
  p.play_open_flag = false;
  p.play_pending = false;
  p.force_savp = false;
  p.moh_gain = 0;
  p.moh_gain_step = 0;
  p.moh_gain_target = 0;
  p.recording_muted = false;
  p.rec_read = 0;
  p.rec_write = 0;
  p.state_code = 0;
  p.established = false;
  p.cancel_elsewhere = false;
  p.no_early_media = false;
  p.invite_outstanding = false;
  p.hangup_sent = false;
  p.end_reported = false;
  p.held = false;
  p.tone_detect = false;
  p.rx_packets = 0;
  p.tx_packets = 0;
  p.rx_octets = 0;
  p.tx_octets = 0;
  p.rx_ext_seq = 32768;
  p.rx_codec = -1;
  p.rx_lost = 0;
  p.rtcp_rx.reset();
  p.suppressed_packets = 0;
  p.xr_stats.reset();
  p.pcap_id = 0;
  p.pcap_pending.clear();
  p.playback_ready = false;
  p.talkspurt_started = false;
  p.event_started = false;
  p.srtp_mac_errors = 0;
  p.send_paused = 0;
  p.codec_lock = false;
  p.codec_limit = 256;
  p.inband_dtmf_mode = str();
  p.dtmf_to_rfc4733 = false;
  p.gen_event_duration = 0;
  p.gen_event_code = -1;
  p.gen_event_timestamp = 0;
  p.media_inactive = false;
  p.inactive_packets = 0;
  p.report_dtmf = true;
  p.rfc4733_pt = -1;
  p.jitter_count = 0;
  p.jitter_played_count = 0;
  p.last_dtmf_timestamp = 0;
  p.rtp_destinations.clear();
  p.connected_port = -1;
  p.conference_id = 0;
  p.conference_speaker = false;
  p.call_muted = false;
  p.rtcp_bye_pending = false;
  p.rtcp_cname = str();
  p.rtcp_lsr = str();
  p.rtcp_sr_time = 0;
  p.xr_remote_metrics = str();
  p.xr_local_metrics = str();
  p.rtcp_remote_jitter = 0;
  p.listeners.clear();
  p.oa_state = 0;
  p.use_inband_dtmf = false;
  p.fax_detection = false;
  p.tx_codec = -1;
  p.tx_payload_size = 0;
  p.transparent_state = 0;
  p.crypto_tag = 1;
  p.srtcp_tx_index = 0;
  p.passthrough_active = false;
  p.passthrough_time = 0;
  p.passthrough_seq_offset = 0;
  p.passthrough_ts_offset = 0;
  p.invite_time = 0;
  p.post_dial_delay = -1;
  p.bye_time = 0;
  p.talk_time_ms = 0;
  p.disconnect_delay_ms = -1;
  p.progress_state = str();
  p.disconnect_reason_code = str();
  p.trunk_fail_count = -1;
  p.sending = false;
  p.tick_ms = 0;
  p.event_timestamp = 0;
  p.event_key = -1;
  p.event_duration = 0;
  p.codec_preferences.assign(default_payload_map.preference.begin(), default_payload_map.preference.end());
}

void read_media_settings(call_port& p) {
  p.tos_rtp = srv_read_registry(reg_tos_rtp);
  p.rtp_port_begin = setting_number(reg_port_begin);
  p.rtp_port_end = setting_number(reg_port_end);
  p.keep_alive_threshold = setting_number(reg_keep_alive_threshold);
  p.symmetrical_rtp = srv_read_registry(reg_symmetrical_rtp).equals_nocase_cstring("true");
  p.packet_size = setting_number(reg_packet_size);
  p.xr_loss_rle = setting_true(reg_rtcp_loss_rle);
  p.xr_dup_rle = setting_true(reg_rtcp_dup_rle);
  p.xr_rcpt_times = setting_true(reg_rtcp_rcpt_times);
  p.xr_rcvr_rtt = setting_true(reg_rtcp_rcvr_rtt);
  p.xr_stat_summary = setting_true(reg_rtcp_stat_summary);
  p.xr_voip_metrics = setting_true(reg_rtcp_voip_metrics);
  p.xr_enabled = true;
  p.crypto_option = str();
}

// The skeleton of the local description: fresh origin, address
// placeholders and one audio media whose attributes are written later.
void build_local_sdp(call_port& p) {
  p.local_sdp.reset();
  p.remote_sdp.reset();
  p.media_sdp_text = str();
  p.proxy_mode = false;
  const str session = str::str_int(random_int());
  p.local_sdp.session_id = session;
  p.local_sdp.session_version = session;
  p.local_sdp.origin_address = sdp_address_placeholder;
  p.local_sdp.connection = sdp_address_placeholder;
}

int32_t at_least_10(int32_t seconds) { return seconds < 10 ? 10 : seconds; }

}  // namespace

void call_port::setup(const str& id) {
  call_id = id;
  repair_links(*this);
  reset_working_fields(*this);
  read_media_settings(*this);
  tx_seq = (random_int() & 0x7fff) + 16384;
  tx_timestamp = static_cast<int32_t>(static_cast<uint32_t>(random_int()) * 80u);
  reset_local_contact();
  reset_session_metrics();
  sdp_profile = setting_true(reg_sdp_savp) ? sdp_transport_savp : sdp_transport_avp;
  build_local_sdp(*this);
  sdp_media audio;
  audio.media_type = sdp_media_audio;
  audio.port = str("{x-pre-lport}");
  audio.transport = sdp_profile;
  // The master key must be unpredictable: the secure random source.
  srtp_tx_key = random_bytes(30);
  srtp_suite = srv_read_registry(reg_sdp_taglen).equals_cstring("80") ? str("AES_CM_128_HMAC_SHA1_80")
                                                                     : str("AES_CM_128_HMAC_SHA1_32");
  local_ssrc = random_bytes(4);
  rekey_srtp_tx();
  audio.direction = sdp_line_sendrecv;
  local_sdp.media.push_back(audio);
  for (sender_queue& queue : senders) queue.reset();
  codec.reset();
  tone_detector.reset();
  tone_detector.min_power = setting_number(reg_tone_thres);
  tone_detector.repeat_limit = setting_number(reg_tone_repeat);
  set_rtp_timeout(at_least_10(setting_number(reg_timeout_connected)));
  domain_id = 0;
}

namespace {

// Every pending SIP packet of this leg leaves the table with its timers.
void drop_pending_packets(const str& call_id, int32_t index) {
  std::vector<pending_packet_ref> mine;
  auto range = pending_packets.equal_range(call_id);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second.get()->message.port == index) mine.push_back(it->second);
  for (const pending_packet_ref& packet : mine) erase_pending_packet(packet, call_id);
}

void clear_signalling(call_port& p) {
  p.call_id = str();
  p.local_party.clear();
  p.remote_party.clear();
  for (str* text : {&p.response_pai, &p.ppi, &p.rpid, &p.privacy, &p.charging_vector, &p.referred_by,
                    &p.extra_header_lines, &p.sig_text_1, &p.trunk_id, &p.auth_qop, &p.auth_realm,
                    &p.next_nonce, &p.auth_username, &p.auth_password, &p.auth_opaque,
                    &p.auth_header_name, &p.outbound_proxy, &p.contact_transport, &p.ice_ufrag,
                    &p.ice_pwd, &p.local_ice_ufrag, &p.local_ice_pwd, &p.auth_networks, &p.media_sdp_text,
                    &p.connection_key, &p.codec_list_text, &p.registration_call_id})
    *text = str();
  p.video_payload_types.clear();
  p.dialog_records.clear();
  p.sig_list_1.clear();
  p.auth_credentials.clear();
  p.auth_nonces.clear();
  p.history_info.clear();
  p.route_set.clear();
  p.auth_held_requests.clear();
  p.call_admitted = false;
  p.controlled = false;
  p.max_duration = 0;
  p.proxy_peer = -1;
  p.follow_redirects = false;
  p.websocket_leg = false;
  p.tx_payload_type = -1;
  for (sip_message* message : {&p.last_invite, &p.last_request, &p.received_invite, &p.sig_message_4})
    message->clear();
  p.sig_messages_1.clear();
}

void clear_sources(call_port& p, int32_t index) {
  p.connect_time = 0;
  p.play_spec = str();
  p.play_queue.clear();
  p.player.close();
  moh_last_position.erase(index);
  p.moh_reader.clear();
  p.moh_spec = str();
  for (auto& [name, entry] : p.record_files) entry.file.close();
}

// The sender queues fed by other legs lose this leg on the feeding side too.
void unlink_senders(call_port& p, int32_t index) {
  for (str& frame : p.rec_ring) frame = str();
  for (sender_queue& queue : p.senders) {
    if (call_port* source = call_port_at(queue.source_port)) {
      if (queue.kind == 1) source->listeners.erase(index);
      if (queue.kind == 0) source->rtp_destinations.erase(index);
    }
    queue.reset();
  }
  p.record_files.clear();
  p.siprec_metadata.clear();
  for (str* text : {&p.ring_tone, &p.call_info_urls, &p.callee_user_agent, &p.diversion, &p.in_reply_to,
                    &p.geolocation, &p.spam_score, &p.answer_reason, &p.reason_header, &p.end_reason})
    *text = str();
  p.extra_headers.clear();
  p.dtmf_send_tone.reset();
  p.dtmf_render_tone.reset();
  p.dtmf_rendered = 0;
  p.inband_dtmf.reset();
  p.codec.reset();
  for (int32_t destination : p.rtp_destinations)
    if (call_port* leg = call_port_at(destination)) leg->drop_source(index, 0);
  p.rtp_destinations.clear();
  for (int32_t listener : p.listeners)
    if (call_port* leg = call_port_at(listener)) leg->drop_source(index, 1);
  p.listeners.clear();
}

void clear_endpoints(call_port& p) {
  p.remote_ssrc = str();
  for (ip_endpoint* endpoint : {&p.rtp_source, &p.ice_source, &p.rtp_dest, &p.local_rtp_endpoint,
                                &p.rtcp_source, &p.rtcp_destination, &p.local_rtcp_endpoint,
                                &p.trunk_outbound, &p.sdp_rtp_dest, &p.sdp_rtcp_dest})
    endpoint->clear();
  p.rtcp_timer.clear();
  p.ssrc_ignore_count = 0;
  p.last_media_time = 0;
  p.last_passthrough_time = 0;
  p.conference_id = 0;
  p.conference_speaker = false;
  p.call_muted = false;
  p.rtcp_bye_pending = false;
  p.rtcp_remote_jitter = 0;
  p.rtcp_cname = str();
  p.rtcp_lsr = str();
  p.rtcp_sr_time = 0;
  p.xr_remote_metrics = str();
  p.xr_local_metrics = str();
  p.local_contact.clear();
  p.local_sdp.reset();
  p.remote_sdp.reset();
  p.media_sdp_text = str();
  p.proxy_mode = false;
  p.available_codecs.clear();
  p.payload_map.clear();
  p.transparent_sdp.reset();
  p.other_media.clear();
}

void clear_media(call_port& p) {
  p.fax.reset();
  p.t38.reset();
  p.t38_socket4.close();
  p.t38_socket6.close();
  p.t38_dest.clear();
  p.t38_local.clear();
  for (str* text : {&p.srtp_suite, &p.srtp_rx_key, &p.srtp_tx_key, &p.sdp_profile, &p.ptime_text,
                    &p.local_ssrc, &p.event_id})
    *text = str();
  p.sending = false;
  p.tick_ms = 0;
  p.tx_codec_state.reset();
  p.rtp_timeout_timer.clear();
  p.abs_timer.clear();
  p.cleanup_timer.clear();
  p.abs_reason = str();
  p.ring_timer.clear();
  p.codec_preferences.clear();
}

}  // namespace

void call_port::clear() {
  if (port_index < 0 || port_index >= call_port_count) return;
  set_conference(0);
  drop_file_stream(port_index);
  if (port_should_log(log_cat_media, 8, domain_id))
    port_log(log_cat_media, 8, domain_id,
             str::format("Port %d: Clearing port with SIP Call-ID %s", fmt_int(port_index), fmt_str(call_id)));
  srv_run_mutex.must_own("clear", 1);
  drop_pending_packets(call_id, port_index);
  pcap_close();
  const int32_t index = port_index;
  port_index = -1;
  for (udp_socket* socket : {&rtp_socket4, &rtcp_socket4, &rtp_socket6, &rtcp_socket6}) socket->close();
  video_payload_types.clear();
  video_queue.clear();
  video_payload_queue.clear();
  rtp_port = 0;
  out_wrtc_dtls(str(), call_id, str("dtlsclean"));
  clear_signalling(*this);
  clear_sources(*this, index);
  unlink_senders(*this, index);
  clear_endpoints(*this);
  clear_media(*this);
}

namespace {

// Takes the leg out of its room; the room, its recordings ended, goes with
// its last member.
void leave_room(const call_port& port) {
  if (port.conference_id == 0) return;
  auto room = conference_mixers.find(port.conference_id);
  if (room == conference_mixers.end()) return;
  room->second.leave(port.port_index);
  if (room->second.participants.empty()) {
    room->second.end_recordings();
    conference_mixers.erase(room);
  }
}

}  // namespace

// A record is destroyed only when the process ends: it leaves its room, but
// arms no timer for a leg that no longer exists.
call_port::~call_port() { leave_room(*this); }

void call_port::set_conference(int32_t number) {
  if (number == conference_id) return;
  leave_room(*this);
  conference_id = number;
  if (number != 0) {
    conference_mixer(number, domain_id).join(port_index);
  }
  set_rtp_timeout(at_least_10(setting_number(reg_timeout_conference)));
}

void call_port::add_source(int32_t port, int32_t kind) {
  for (sender_queue& queue : senders)
    if (queue.source_port < 0) {
      queue.read = 0;
      queue.write = 0;
      queue.source_port = port;
      queue.kind = kind;
      return;
    }
}

void call_port::drop_source(int32_t port, int32_t kind) {
  for (sender_queue& queue : senders)
    if (queue.source_port == port && queue.kind == kind) {
      queue.reset();
      return;
    }
}
