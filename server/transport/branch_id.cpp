#include "server/transport/branch_id.h"

#include "crypto/digest.h"
#include "foundation/quoted.h"

const str branch_prefix(";branch=z9hG4bK-");

str via_parameter(const str& via, const str& name) {
  int32_t semi = via.find_char(';');
  if (semi < 0) return str();
  return get_list_parameter(via.substr_from(semi + 1), name, ';');
}

str branch_id(const sip_message& message) {
  str key = message.call_id;
  key.append_char(' ');
  if (!message.via.empty()) {
    str top_branch = via_parameter(message.via[0], str("branch"));
    if (!top_branch.empty()) {
      key += top_branch;
      key.append_char(' ');
    }
  }
  key += str::str_unsigned(message.cseq);
  key += message.invite_branch ? method_invite : message.method;
  return md5_hex(key);
}
