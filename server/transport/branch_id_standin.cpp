#include "server/transport/branch_id_standin.h"

#include "crypto/digest.h"

str branch_id(const sip_message& message) {
  return md5_hex(message.call_id + str(" ") + str::str_unsigned(message.cseq) + str(" ") + message.cseq_method);
}
