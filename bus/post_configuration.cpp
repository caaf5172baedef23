#include "bus/post_configuration.h"

#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "bus/soap_tags.h"

str build_setting(const str& name, const str& value) {
  return soap_tlv(soap_kind_setting, soap_tlv(soap_tag_name, name) + soap_tlv(soap_tag_value, value));
}

void post_setting(const str& name, const str& value) { kadmel_post(build_setting(name, value)); }

str build_replicate_domains(const std::vector<domain_names>& domains) {
  str payload;
  for (const domain_names& domain : domains) {
    str record = soap_tlv_int(soap_tag_port_index, domain.id);
    for (const str& name : domain.names) record += soap_tlv(soap_tag_domain_name, name);
    payload += soap_tlv(soap_tag_domain_id, record);
  }
  return soap_tlv(soap_kind_replicate_domains, payload);
}

str build_sip_filter(int32_t domain, const str& filter) {
  return soap_tlv(soap_kind_sip_filter,
                  soap_tlv_int(soap_tag_domain_id, domain) + soap_tlv(soap_tag_value, filter));
}

void post_sip_filter(int32_t domain, const str& filter) { kadmel_post(build_sip_filter(domain, filter)); }

str build_set_listener(const str& call_id, const str& add, const str& remove) {
  str payload = soap_tlv(soap_tag_call_id, call_id);
  if (!add.empty()) payload += soap_tlv(soap_tag_add_listener, add);
  if (!remove.empty()) payload += soap_tlv(soap_tag_remove_listener, remove);
  return soap_tlv(soap_kind_set_listener, payload);
}

void post_set_listener(const str& call_id, const str& add, const str& remove) {
  kadmel_post(build_set_listener(call_id, add, remove));
}

str build_update_socket(const str& call_id, const str& connection) {
  return soap_tlv(soap_kind_update_socket,
                  soap_tlv(soap_tag_call_id, call_id) + soap_tlv(soap_tag_connection, connection));
}

void post_update_socket(const str& call_id, const str& connection) {
  kadmel_post(build_update_socket(call_id, connection));
}
