// DNS answers reach no client until the control-side clients resolve names.
#include "server/dns_answer_standin.h"

#include "foundation/profiler.h"

void dns_response_input(const str& data) {
  static const str scope_name("DNS response");
  { profiling_scope scope(scope_name); }
  if (data.length() < 2) return;
}
