#include "server/media/rtcp_reports_standin.h"

#include "server/call_port/call_port.h"
#include "server/standin_observer_standin.h"

void send_rtcp_sr(call_port&) {}

// Stand-in: nothing is sent; the BYE is due once per period of sending.
void call_port::send_rtcp_bye(const str& reason) {
  if (!rtcp_bye_pending) return;
  rtcp_bye_pending = false;
  standin_report("call_port::send_rtcp_bye", {str::str_int(port_index), reason});
}
