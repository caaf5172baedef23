#include "server/sip_packet_log_standin.h"

std::vector<int32_t> forgotten_sip_log_domains;

void forget_domain_sip_log_settings(int32_t domain) { forgotten_sip_log_domains.push_back(domain); }
