#include "pbx/soap/sip_packet_handlers.h"

#include "bus/sip_packet_fields.h"
#include "bus/soap_message.h"
#include "db/accounts/lookup.h"
#include "foundation/name_addr.h"
#include "mail/instant_message_standin.h"
#include "web/http_connection_standin.h"

namespace {

// The local account a From or To text names; 0 when there is none.
int32_t local_account(const str& text) {
  name_addr address(text);
  uri& u = address.get_uri();
  int32_t domain = find_domain(u.get_host());
  if (domain == 0) return 0;
  return find_account(domain, u.user_or_number());
}

}  // namespace

void process_extend_connection(const str& payload) {
  str rest = payload, value, connection;
  int32_t tag = 0, seconds = 0;
  while (soap_next_tlv(rest, tag, value)) {
    if (tag == tag_connection_name) connection = value;
    else if (tag == tag_max_duration) seconds = value.to_int();
  }
  str kind = connection.field(0, ':');
  if (!kind.equals_cstring("tcp") && !kind.equals_cstring("tls")) return;
  str id = connection.field(1, ':');
  if (!id.is_number()) return;
  auto it = connection_table.find(static_cast<uint32_t>(id.to_unsigned()));
  if (it == connection_table.end()) return;
  set_connection_timeout(it->second, seconds * 1000, false);
}

void process_incoming_im(const str& payload) {
  str rest = payload, value, from, to, content_type, body, subject;
  int32_t tag = 0;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case tag_from: from = value; break;
      case tag_to: to = value; break;
      case tag_content_type: content_type = value; break;
      case tag_body: body = value; break;
      case tag_subject: subject = value; break;
      default: break;
    }
  }
  int32_t sender = local_account(from);
  int32_t receiver = local_account(to);
  if (sender == 0 || receiver == 0) return;
  send_im(sender, receiver, 0, content_type, body, subject, 0);
}

void process_im_response(const str& payload) {
  str rest = payload, value, call_id;
  int32_t tag = 0;
  while (soap_next_tlv(rest, tag, value))
    if (tag == tag_call_id) call_id = value;
  im_queue_remove(call_id);
}
