#include "server/sip/sip_rx_log_standin.h"

void log_sip_rx(sip_message& message, int32_t domain, int32_t port) {
  (void)message;
  (void)domain;
  (void)port;
}
