// Until connect handling exists: nothing happens; tests see the calls.
#include "pbx/call_connect.h"
#include "pbx/call_connect_standin.h"

void (*call_connect_observer)(const char* op, int32_t cobj, int32_t a, int32_t b) = nullptr;

void disconnect_other_legs(int32_t cobj, int32_t keep, int32_t, const str&) {
  if (call_connect_observer) call_connect_observer("disconnect", cobj, keep, 0);
}

void drop_call_after_connect(int32_t cobj, int32_t joining, int32_t target) {
  if (call_connect_observer) call_connect_observer("drop", cobj, joining, target);
}
