// Requests are taken and dropped until the NTP server exists.
#include "integrations/ntp_server_standin.h"

void ntp_receive(const str& data, const ip_endpoint& sender) {
  (void)data;
  (void)sender;
}
