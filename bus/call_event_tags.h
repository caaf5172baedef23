// Kinds and inner tag numbers of the call-event and start-dialog messages.
//
// Constants only; any thread.
#pragma once

#include <cstdint>

// Call events of the legs and the start of outgoing legs.
namespace soap_kind {
constexpr int32_t client_code = 14;
constexpr int32_t dtmf = 15;
constexpr int32_t terminate_call = 16;
constexpr int32_t end_of_play_list = 17;
constexpr int32_t hangup = 18;
constexpr int32_t media_direction = 19;
constexpr int32_t refer = 21;
constexpr int32_t call_response = 22;
constexpr int32_t call_leg_policy_request = 31;
constexpr int32_t incoming_call = 32;
constexpr int32_t codec_change = 50;
constexpr int32_t start_dialog = 78;
constexpr int32_t port_allocated = 83;
}  // namespace soap_kind

namespace soap_tag {
constexpr int32_t follow_redirect = 0;
constexpr int32_t address = 4;
constexpr int32_t ring_melody = 5;  // kind 32 uses the number for auto_answer
constexpr int32_t auto_answer = 5;
constexpr int32_t body = 15;
constexpr int32_t call_id = 19;
constexpr int32_t client_code = 25;
constexpr int32_t code = 26;
constexpr int32_t codecs = 27;  // kinds 32 and 50 use the number for one codec
constexpr int32_t codec = 27;
constexpr int32_t codec_lock = 28;
constexpr int32_t codec_count = 29;
constexpr int32_t contact = 34;
constexpr int32_t cseq = 36;
constexpr int32_t diversion = 42;
constexpr int32_t domain_id = 43;
constexpr int32_t dtmf = 46;
constexpr int32_t dtmf_mode = 47;
constexpr int32_t max_duration = 48;
constexpr int32_t reason = 51;
constexpr int32_t file_name = 53;
constexpr int32_t from = 57;
constexpr int32_t has_sdp = 58;
constexpr int32_t history_info = 62;
constexpr int32_t web_addresses = 63;
constexpr int32_t registration = 64;
constexpr int32_t preferred_identity = 65;
constexpr int32_t media_target = 72;
constexpr int32_t method = 75;
constexpr int32_t allocated_port = 86;
constexpr int32_t sip_call_id = 87;
constexpr int32_t proxy_peer = 90;
constexpr int32_t outbound_proxy = 92;
constexpr int32_t p_asserted_identity = 93;
constexpr int32_t password = 95;
constexpr int32_t charging_vector = 97;
constexpr int32_t port = 101;
constexpr int32_t p_preferred_identity = 102;
constexpr int32_t privacy = 103;
constexpr int32_t hangup_type = 107;
constexpr int32_t response_contact = 110;
constexpr int32_t referred_by = 112;
constexpr int32_t refer_to = 113;
constexpr int32_t registration_call_id = 115;
constexpr int32_t replaces = 116;
constexpr int32_t quality_report = 117;
constexpr int32_t remote_party_id = 122;
constexpr int32_t secure_media = 127;
constexpr int32_t incoming_call_id = 131;
constexpr int32_t connection = 132;
constexpr int32_t media_direction = 135;
constexpr int32_t to = 144;
constexpr int32_t transport = 145;
constexpr int32_t trunk = 146;
constexpr int32_t request_target = 150;
constexpr int32_t user_name = 153;
constexpr int32_t user_agent = 154;
constexpr int32_t extra_headers = 155;
constexpr int32_t geolocation = 164;
constexpr int32_t spam_score = 169;
constexpr int32_t p_early_media = 170;
}  // namespace soap_tag
