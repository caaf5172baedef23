#include "server/core/kadmel_dispatch_standin.h"

#include "bus/soap_message.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "server/call_port_standin.h"
#include "server/core/down_handlers.h"

bool kadmel_dispatch(const str& message) {
  str rest = message;
  bool start_dialog = false;
  int32_t tag = 0;
  str payload;
  while (soap_next_tlv(rest, tag, payload)) {
    if (tag == 78) start_dialog = true;
    for (size_t i = 0; i < down_handler_row_count; ++i)
      if (down_handler_rows[i].kind == tag) down_handler_rows[i].handler(payload);
  }
  return start_dialog;
}

int32_t lookup_index(const str& name) {
  srv_run_mutex.must_own("lookup_index", 1);
  int32_t index = name.is_number() ? name.to_int() : -1;
  auto entry = port_by_callid.find(name);
  if (entry != port_by_callid.end()) index = entry->second;
  call_port* leg = call_port_at(index);
  if (leg != nullptr && !leg->is_free()) return index;
  if (should_log(log_cat_sip, 7))
    log_add_message_global(log_cat_sip, 7, 0,
                           str::format("lookup_index error: Call port index is %d", fmt_int(index)),
                           str());
  return -1;
}
