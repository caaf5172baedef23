#include "pbx/soap/registration.h"

#include <cstdint>

#include "bus/soap_message.h"
#include "db/accounts/registrations.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/registration_credentials.h"
#include "pbx/registration_permissions.h"
#include "pbx/registration_refresh.h"
#include "pbx/registration_requests.h"
#include "provisioning/ua_profile_standin.h"
#include "server/access_list.h"

using namespace reg_msg;

namespace {

// Unsigned decimal text of a CSeq; 0 when it does not parse or does not fit.
uint32_t read_cseq(const str& value) {
  int64_t n = value.to_int64();
  return n >= 0 && n <= UINT32_MAX ? static_cast<uint32_t>(n) : 0;
}

// Raw address bytes of tag 4: only an IPv4 or IPv6 address is taken.
str read_address(const str& value) {
  return value.length() == 4 || value.length() == 16 ? value : str();
}

}  // namespace

struct register_policy_request read_register_policy_request(const str& payload) {
  struct register_policy_request r;
  str rest = payload;
  int32_t tag;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case tag_call_id: r.call_id = value; break;
      case tag_from: r.from = value; break;
      case tag_to: r.to = value; break;
      case tag_transport: r.transport = value; break;
      case tag_connection: r.connection = value; break;
      default: break;
    }
  }
  return r;
}

registration_request_data read_register_request(const str& payload) {
  registration_request_data r;
  str rest = payload;
  int32_t tag;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case tag_connection: r.connection = value; break;
      case tag_event: r.event = value; break;
      case tag_from: r.from = value; break;
      case tag_to: r.to = value; break;
      case tag_call_id: r.call_id = value; break;
      case tag_cseq: r.cseq = read_cseq(value); break;
      case tag_expires: r.expires = value; break;
      case tag_contact: r.contact = value; break;
      case tag_address: r.source.address = read_address(value); break;
      case tag_port: r.source.port = value.to_int(); break;
      case tag_transport: r.transport = value; break;
      case tag_instance: r.instance = value; break;
      case tag_www_contact: r.www_contact = value; break;
      case tag_user_agent: r.user_agent = value; break;
      case tag_supported: r.supported = value; break;
      case tag_proxy_require: r.proxy_require = value; break;
      case tag_body: r.body = value; break;
      case tag_user_name: r.user_name = value; break;
      default: break;  // tag 94 travels but is not read
    }
  }
  return r;
}

void process_register_policy_request(const str& payload) {
  register_policy_request(read_register_policy_request(payload));
}

void process_register_request(const str& payload) {
  registration_request(read_register_request(payload));
}

void process_register_refresh(const str& payload) {
  str call_id, expires, body, transport;
  ip_endpoint source;
  str rest = payload;
  int32_t tag;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case tag_call_id: call_id = value; break;
      case tag_expires: expires = value; break;
      case tag_body: body = value; break;
      case tag_address: source.address = read_address(value); break;
      case tag_port: source.port = value.to_int(); break;
      case tag_transport: transport = value; break;
      default: break;
    }
  }
  registration_request_update(call_id, expires, body);
  // The refreshed device stays reachable through the access list for as
  // long as its registration lasts: an entry for exactly its address and
  // port. A refresh always has a positive expiry; anything else adds none.
  if (source.port == 0 || source.address.empty() || !expires.is_number() || expires.to_int() <= 0)
    return;
  int32_t bits = 8 * source.address.length() + 16;
  int32_t list = transport.equals_cstring("udp") ? access_sip_udp : access_sip_tcp;
  access_list_add(source, bits, true, list, expires.to_int(), str());
}

void process_registration_ended(const str& payload) {
  str call_id;
  str rest = payload;
  int32_t tag;
  str value;
  while (soap_next_tlv(rest, tag, value))
    if (tag == tag_call_id) call_id = value;
  delete_registration_by_callid(call_id);
}

void process_ua_profile(const str& payload) {
  str ip, mac, vendor, model, version;
  str rest = payload;
  int32_t tag;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case tag_address: mac = value; break;
      case tag_ip: ip = value; break;
      case tag_vendor: vendor = value; break;
      case tag_model: model = value; break;
      case tag_version: version = value; break;
      default: break;
    }
  }
  provisioning_ua_profile(ip, mac, vendor, model, version);
}
