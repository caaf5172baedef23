#include "server/core/recording_messages.h"

#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "bus/soap_tags.h"

str build_record_switch(int32_t port, const str& value) {
  return soap_tlv(soap_kind_record_switch,
                  soap_tlv_int(soap_tag_call_id, port) + soap_tlv(soap_tag_record_switch, value));
}

str build_media_file_written(int32_t domain, const str& port_text, const str& file) {
  return soap_tlv(soap_kind_media_file_written, soap_tlv_int(soap_tag_domain_id, domain) +
                                                    soap_tlv(soap_tag_packet, port_text) +
                                                    soap_tlv(soap_tag_file_name, file));
}

str build_fax_progress(int32_t port, const str& body) {
  return soap_tlv(soap_kind_fax_progress, soap_tlv_int(soap_tag_call_id, port) + soap_tlv(soap_tag_body, body));
}

void out_record_switch(int32_t port, const str& value) { out_post(build_record_switch(port, value)); }

void out_media_file_written(int32_t domain, const str& port_text, const str& file) {
  out_post(build_media_file_written(domain, port_text, file));
}

void out_fax_progress(int32_t port, const str& body) { out_post(build_fax_progress(port, body)); }
