#include "server/core/recording_handlers_standin.h"

void soap_pcap_sip_packet(const str&) {}
void soap_set_pcap(const str&) {}
