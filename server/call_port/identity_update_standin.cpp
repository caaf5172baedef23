#include "server/call_port/standin_tell.h"

void call_port::send_cid(const str& identity, bool announce) {
  response_pai = identity;
  if (announce) standin_tell(*this, str("cid ") + identity);
}
