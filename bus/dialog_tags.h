// Kind and tag numbers of the dialog-state and in-dialog messages, shared by
// their control-side senders and the server side's handlers.
//
// A tag's meaning depends on the kind it travels in (tag 64 is a
// registration's Call-ID here, tag 66 a port index in kind 11 and a
// publication key in kind 55). Constants only; any thread.
#pragma once

#include <cstdint>

namespace dialog_kind {
enum : int32_t {
  delete_callport = 11,
  hangup = 18,  // up: a leg ended
  move_ivr = 36,
  set_dialog_credentials = 37,
  refer_response = 39,
  refer_notify = 40,
  send_aoc = 51,
  send_message = 52,
  send_notify = 53,
  send_notify_talk = 54,
  send_password = 55,
  send_refer = 56,
  send_reinvite = 57,
  send_info = 59,
  dialog_cid_set = 62,
  set_codecs = 63,
  call_leg_policy = 64,
  dialog_state_set = 65,
  set_registration_credentials = 71,
  ua_profile_answer = 81,
};
}  // namespace dialog_kind

namespace dialog_tag {
enum : int32_t {
  aoc_body = 8,
  body = 15,
  cache = 16,
  identity = 17,
  call_id = 19,
  check_cancel = 21,     // kind 64: CANCEL passes the digest check too
  check_bye = 22,        // kind 64: BYE passes the digest check too
  check_in_dialog = 23,  // kind 64: requests after the dialogue is set up too
  code = 26,
  codecs = 27,
  codec_lock = 28,
  codec_count = 29,
  conference = 31,
  conference_chair = 32,
  to_contact = 34,
  cseq = 36,
  domain_id = 43,
  dtmf_mode = 47,
  max_duration = 48,
  event = 49,
  reason = 51,
  accept = 55,
  from = 57,
  registration = 64,
  port_index = 66,       // kind 11
  publication_key = 66,  // kind 55
  mac = 71,
  method = 75,
  header_name = 85,
  header = 89,
  proxy_peer = 90,
  outbound_proxy = 91,
  password = 95,
  cobj_id = 96,
  end_notice = 98,
  prompt_list = 99,
  loop = 100,
  realm = 106,
  hangup_type = 107,
  capture_dir = 111,
  registration_call_id = 115,
  quality_report = 117,
  plain_ringing = 121,
  response_code = 136,
  response_reason = 137,
  to = 144,
  from_trunk = 146,
  auth_addresses = 148,
  content_type = 149,
  request_target = 150,
  profile_url = 151,
  user_name = 153,
  header_value = 159,
};
}  // namespace dialog_tag
