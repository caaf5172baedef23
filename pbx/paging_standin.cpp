#include "pbx/paging_standin.h"

void (*paging_queue_observer)(int32_t account) = nullptr;

void paging_queue_step(int32_t account, int32_t) {
  if (paging_queue_observer) paging_queue_observer(account);
}

void (*hoot_play_observer)(int32_t hoot, int32_t domain, const str& requester, const str& file) = nullptr;

void hoot_play_request(int32_t hoot, int32_t domain, const str& requester, const str& file, int32_t) {
  if (hoot_play_observer) hoot_play_observer(hoot, domain, requester, file);
}
