// No account log is captured until the maintenance subsystem exists.
#include "system/syslog_intake_standin.h"

void syslog_capture_input(const ip_endpoint& sender, const str& data) {
  (void)sender;
  (void)data;
}
