// Stand-in of the queues between the halves until they exist: a post goes
// straight to the receiving side's dispatcher, on the posting thread, and is
// dropped while no dispatcher is installed (as in the program, which
// installs none yet). Nothing waits, so the server's drain does nothing; the
// control side's drain and the down flush are the program threads' own.
#include "bus/soap_queues.h"

bool (*down_dispatcher)(const str& message) = nullptr;
void (*up_dispatcher)(const str& message) = nullptr;

void kadmel_post(const str& message) {
  if (down_dispatcher) down_dispatcher(message);
}

void out_post(const str& message) {
  if (up_dispatcher) up_dispatcher(message);
}

void out_flush() {}

void kadmel_soap() {}

size_t down_queue_length() { return 0; }

size_t up_queue_length() { return 0; }
