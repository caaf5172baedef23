#include "server/call_port/signalling_standin.h"

void (*call_port_action_observer)(int32_t port, const str& action) = nullptr;
void (*call_port_hangup_observer)(int32_t index, const str& reason) = nullptr;
void (*call_port_release_observer)(int32_t index) = nullptr;
void (*on_call_port_hangup)(int32_t port, const str& reason) = nullptr;
void (*send_invite_observer)(int32_t index) = nullptr;
