#include "pbx/paging_standin.h"

void (*paging_queue_observer)(int32_t account) = nullptr;

void paging_queue_step(int32_t account, int32_t) {
  if (paging_queue_observer) paging_queue_observer(account);
}
