#include "server/transport/send_path_standin.h"

#include "server/standin_observer_standin.h"

void (*send_packet_observer)(const sip_message& message) = nullptr;
bool (*message_repetition_test)(const sip_message& message) = nullptr;

void send_packet(const sip_message& message) {
  if (send_packet_observer) send_packet_observer(message);
  standin_report("send_packet", {message.is_request ? message.method : str::str_int(message.status)});
}

bool message_repetition(sip_message& message) {
  return message_repetition_test != nullptr && message_repetition_test(message);
}
