#include "server/call_port/signalling_standin.h"

void (*call_port_action_observer)(int32_t port, const str& action) = nullptr;
void (*call_port_release_observer)(int32_t index) = nullptr;
