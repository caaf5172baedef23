#include "server/sip_packet_log_standin.h"

void forget_domain_sip_log_settings(int32_t domain) { (void)domain; }
