#include "bus/post_recording.h"

#include "bus/post_sip.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "bus/soap_tags.h"
#include "foundation/ip_address.h"

namespace {

str duration_field(const str& target, int32_t max_duration) {
  if (target.empty() || max_duration <= 0) return str();
  return soap_tlv_int(soap_tag_max_duration, max_duration);
}

}  // namespace

str build_set_recording(const str& call_id, const str& name, const str& target, const str& format,
                        int32_t max_duration, bool append, const str& prompt_list) {
  str fields = soap_tlv(soap_tag_call_id, call_id) + soap_tlv(soap_tag_recording_name, name) +
               soap_tlv(soap_tag_record_format, format) + soap_tlv(soap_tag_record_target, target) +
               duration_field(target, max_duration) + soap_tlv_bool(soap_tag_append, append);
  if (!prompt_list.empty()) fields += soap_tlv(soap_tag_prompt_list, prompt_list);
  return soap_tlv(soap_kind_set_recording, fields);
}

str build_set_conf_recording(int32_t conference, const str& name, const str& target, const str& format,
                             int32_t max_duration, bool append) {
  return soap_tlv(soap_kind_set_conf_recording,
                  soap_tlv_int(soap_tag_call_id, conference) + soap_tlv(soap_tag_recording_name, name) +
                      soap_tlv(soap_tag_record_format, format) + soap_tlv(soap_tag_record_target, target) +
                      duration_field(target, max_duration) + soap_tlv_bool(soap_tag_append, append));
}

str build_end_conf_recording(int32_t conference) {
  return soap_tlv(soap_kind_end_conf_recording, soap_tlv_int(soap_tag_call_id, conference));
}

str build_set_mute_recording(const str& call_id, bool muted) {
  return soap_tlv(soap_kind_set_mute_recording,
                  soap_tlv(soap_tag_call_id, call_id) + soap_tlv_bool(soap_tag_muted, muted));
}

str build_change_record_filename(const str& call_id, const str& name, const str& target) {
  return soap_tlv(soap_kind_change_record_filename, soap_tlv(soap_tag_call_id, call_id) +
                                                        soap_tlv(soap_tag_recording_name, name) +
                                                        soap_tlv(soap_tag_record_target, target));
}

str build_set_pcap(const str& call_id, int32_t cobj_id, const str& directory) {
  str fields = soap_tlv(soap_tag_call_id, call_id) + soap_tlv_int(soap_tag_cobj_id, cobj_id);
  if (cobj_id > 0) fields += soap_tlv(soap_tag_capture_dir, directory);
  return soap_tlv(soap_kind_set_pcap, fields);
}

str build_pcap_sip_packet(int32_t port_index, const str& packet, const ip_endpoint& source,
                          const ip_endpoint& destination) {
  return soap_tlv(soap_kind_pcap_sip_packet,
                  soap_tlv_int(soap_tag_port_index, port_index) + soap_tlv(soap_tag_packet, packet) +
                      soap_tlv(soap_tag_source, endpoint_fields(source)) +
                      soap_tlv(soap_tag_destination, endpoint_fields(destination)));
}

void post_set_mute_recording(const str& call_id, bool muted) {
  kadmel_post(build_set_mute_recording(call_id, muted));
}

void post_change_record_filename(const str& call_id, const str& name, const str& target) {
  kadmel_post(build_change_record_filename(call_id, name, target));
}

void post_pcap_sip_packet(int32_t port_index, const str& packet, const ip_endpoint& source,
                          const ip_endpoint& destination) {
  kadmel_post(build_pcap_sip_packet(port_index, packet, source, destination));
}
