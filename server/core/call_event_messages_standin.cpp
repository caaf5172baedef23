#include "server/core/call_event_messages_standin.h"

#include "server/standin_observer_standin.h"

void out_hangup(int32_t port, const str& reason, const str& report) {
  standin_report("out_hangup", {str::str_int(port), reason, report});
}
