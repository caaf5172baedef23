// No NAPTR or SRV lookups yet: the step yields nothing.
#include "server/transport/naptr_srv_standin.h"

#include "server/transport/pending_packet.h"

namespace {

bool drop_step(const pending_packet_ref& ref) {
  if (ref && !ref.get()->resolve_queue.empty()) ref.get()->resolve_queue.pop_front();
  return false;
}

}  // namespace

bool resolve_naptr(const pending_packet_ref& ref, const str&) { return drop_step(ref); }
bool resolve_srv(const pending_packet_ref& ref, const str&) { return drop_step(ref); }
