// No client resolves names yet, so there is nobody to hand an answer to.
#include "server/dns_answer_standin.h"

#include "foundation/profiler.h"

void dns_response_input(const str& data) {
  static const str scope_name("DNS response");
  { profiling_scope scope(scope_name); }
  // Shorter than 2 bytes is the wake-up "X"; anything longer is an answer
  // whose client cannot exist yet. Either way nothing is left to do.
  (void)data;
}
