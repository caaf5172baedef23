#include "server/core/recording_handlers_standin.h"

void soap_pcap_sip_packet(const str&) {}
void soap_change_record_filename(const str&) {}
void soap_set_mute_recording(const str&) {}
void soap_set_pcap(const str&) {}
void soap_set_recording(const str&) {}
void soap_set_conf_recording(const str&) {}
void soap_end_conf_recording(const str&) {}
