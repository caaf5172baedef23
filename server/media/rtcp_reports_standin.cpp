#include "server/media/rtcp_reports_standin.h"

void send_rtcp_sr(call_port&) {}
