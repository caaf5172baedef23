#include "bus/soap_queues_standin.h"

void (*kadmel_post_observer)(const str& message) = nullptr;
void (*out_post_observer)(const str& message) = nullptr;

void kadmel_post(const str& message) {
  if (kadmel_post_observer) kadmel_post_observer(message);
}

void out_post(const str& message) {
  if (out_post_observer) out_post_observer(message);
}
