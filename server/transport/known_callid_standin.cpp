#include "server/transport/known_callid_standin.h"

void (*remove_known_callid_observer)(const str& call_id, const str& tag) = nullptr;

void remove_known_callid(const str& call_id, const str& tag) {
  if (remove_known_callid_observer) remove_known_callid_observer(call_id, tag);
}
