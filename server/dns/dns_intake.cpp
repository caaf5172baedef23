#include "server/dns/dns_intake.h"

#include "bus/soap_message.h"
#include "bus/soap_tags.h"
#include "foundation/ip_address.h"
#include "foundation/profiler.h"

udp_socket dns_loopback_in;
udp_socket dns_loopback_out;

bool (*email_dns_result_hook)(const str& key, const str& type, const str& name, const str& result) = nullptr;
bool (*imap_dns_result_hook)(int32_t number, const str& type, const str& result) = nullptr;
bool (*webclient_dns_result_hook)(const str& key, const str& type, const str& name, const str& result) = nullptr;
bool (*plain_client_dns_result_hook)(const str& key, const str& type, const str& name,
                                     const str& result) = nullptr;

void open_loopback_sockets() {
  const char loopback[4] = {127, 0, 0, 1};
  str address(loopback, 4);
  dns_loopback_out.open(0, address, true);
  dns_loopback_in.open(0, address, true);
  dns_loopback_out.set_destination(ip_endpoint(address, dns_loopback_in.local_port()));
  dns_loopback_in.set_destination(ip_endpoint(address, dns_loopback_out.local_port()));
}

void process_dns_result(const str& payload) { dns_loopback_out.send(payload); }

void dns_response_input(const str& data) {
  static const str scope_name("DNS response");
  { profiling_scope scope(scope_name); }
  if (data.length() < 2) return;  // the wake-up

  str name, result, type, token;
  str rest = data;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    if (tag == soap_tag_address) name = value;
    else if (tag == soap_tag_dns_result) result = value;
    else if (tag == soap_tag_record_type) type = value;
    else if (tag == soap_tag_dns_client) token = value;
  }

  int32_t blank = token.find_char(' ');
  str kind = blank < 0 ? token : token.left(blank);
  str key = blank < 0 ? str() : token.substr_from(blank + 1);
  if (kind.equals_cstring("email")) {
    if (email_dns_result_hook) email_dns_result_hook(key, type, name, result);
  } else if (kind.equals_cstring("imap")) {
    // The second word as a decimal number; 0 when it is none.
    str word = key.field(0, ' ');
    int32_t number = word.is_number() ? word.to_int() : 0;
    if (imap_dns_result_hook) imap_dns_result_hook(number, type, result);
  } else if (kind.equals_cstring("wc")) {
    if (webclient_dns_result_hook) webclient_dns_result_hook(key, type, name, result);
  } else if (kind.equals_cstring("pc")) {
    if (plain_client_dns_result_hook) plain_client_dns_result_hook(key, type, name, result);
  }
}
