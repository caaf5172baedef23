// Message kinds and field tags of the media messages: playback, music on
// hold, media routing, mute, conference, fax and the ICE notice of the media
// loop. Numbers are fixed by the message format of both halves.
#pragma once

#include <cstdint>

namespace media_kind {
constexpr int32_t audio_flush = 2;
constexpr int32_t call_mute = 4;
constexpr int32_t change_rtp_dest = 6;
constexpr int32_t clear_rtp_dest = 7;
constexpr int32_t conference_announcement = 8;
constexpr int32_t conf_mute = 9;
constexpr int32_t connect_calls = 10;
constexpr int32_t delete_file = 12;
constexpr int32_t wrtc_dtls = 25;         // up: a browser leg's DTLS event
constexpr int32_t wrtc_dtls_output = 26;  // down: DTLS records to send, SRTP keys, reset
constexpr int32_t reset = 49;
constexpr int32_t fax_detection = 66;
constexpr int32_t set_mohfile = 69;
constexpr int32_t playback_speed = 73;
constexpr int32_t set_playfile = 74;
constexpr int32_t start_t38 = 79;
constexpr int32_t add_fax_page = 85;  // down; kind 85 up is another message
}  // namespace media_kind

namespace media_tag {
constexpr int32_t add_listener = 2;
constexpr int32_t body = 15;
constexpr int32_t cache = 16;
constexpr int32_t call_id = 19;
constexpr int32_t conference_number = 30;
constexpr int32_t dtls_role = 33;  // kind 26 "keys": "client" or "server", this system's role
constexpr int32_t enabled = 52;
constexpr int32_t file_name = 53;
constexpr int32_t dtls_data = 73;
constexpr int32_t dtls_action = 74;
constexpr int32_t dtls_mki = 78;  // kind 26 "keys": "value:length" in decimal, empty for none
constexpr int32_t moh_gain_step = 80;
constexpr int32_t moh_gain_target = 81;
constexpr int32_t moh_source = 82;
constexpr int32_t moh_gain = 83;
constexpr int32_t muted = 84;
constexpr int32_t name = 85;
constexpr int32_t end_notice = 98;
constexpr int32_t prompt_list = 99;
constexpr int32_t loop = 100;
constexpr int32_t fax_file = 109;
constexpr int32_t page_count = 117;
constexpr int32_t srtp_profile = 104;  // kind 26 "keys": 2 bytes, most significant first
constexpr int32_t speed = 133;
constexpr int32_t ced = 135;
constexpr int32_t remove_listener = 139;
constexpr int32_t moh_seek = 165;
}  // namespace media_tag
