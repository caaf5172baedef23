#include "bus/post_configuration.h"

#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "bus/soap_tags.h"

namespace {

void append_head(str& out, int32_t tag, int32_t length) {
  const unsigned char head[4] = {static_cast<unsigned char>(tag), static_cast<unsigned char>(length >> 16),
                                 static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
  out.append_bytes(head, 4);
}

}  // namespace

// Written into one buffer: at start-up every setting goes down, and the
// nested fields would otherwise cost four buffers per message.
str build_setting(const str& name, const str& value) {
  const int64_t inner = int64_t{8} + name.length() + value.length();
  if (inner > soap_max_payload)  // soap_tlv logs the field it has to empty
    return soap_tlv(soap_kind_setting, soap_tlv(soap_tag_name, name) + soap_tlv(soap_tag_value, value));
  str out;
  out.reserve(static_cast<int32_t>(inner) + 4);
  append_head(out, soap_kind_setting, static_cast<int32_t>(inner));
  append_head(out, soap_tag_name, name.length());
  out += name;
  append_head(out, soap_tag_value, value.length());
  out += value;
  return out;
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
