// The control handler of each up message kind.
#include "bus/up_handlers.h"

#include "pbx/soap/call_events.h"

const std::array<up_handler, 256> up_handlers = [] {
  std::array<up_handler, 256> t{};
  t[14] = process_client_code;
  t[15] = process_dtmf;
  t[16] = process_terminate_call;
  t[17] = process_end_of_play_list;
  t[18] = process_call_hangup;
  t[19] = process_media_direction;
  t[21] = process_refer;
  t[22] = process_call_response;
  t[31] = process_call_leg_policy_request;
  t[32] = process_incoming_call;
  t[50] = process_codec_change;
  t[83] = process_port_allocated;
  return t;
}();
