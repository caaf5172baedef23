#include "server/call_port/signalling_standin.h"

void (*call_port_action_observer)(int32_t port, const str& action) = nullptr;
void (*call_port_release_observer)(int32_t index) = nullptr;
void (*send_request_observer)(const call_port& port, const sip_message& request) = nullptr;
