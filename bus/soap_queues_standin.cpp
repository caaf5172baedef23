#include "bus/soap_queues_standin.h"

#include "bus/soap_queues.h"

void (*on_kadmel_post)(const str& message) = nullptr;
void (*on_out_post)(const str& message) = nullptr;

void kadmel_post(const str& message) {
  if (on_kadmel_post) on_kadmel_post(message);
}

void out_post(const str& message) {
  if (on_out_post) on_out_post(message);
}

void out_flush() {}
