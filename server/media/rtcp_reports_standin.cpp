#include "server/media/rtcp_reports_standin.h"

void send_rtcp_sr(call_port&) {}

void send_rtcp_bye(call_port&, const str&) {}
