#include "server/core/kadmel_dispatch_standin.h"

#include <cstdint>

#include "bus/soap_message.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "server/call_port_standin.h"
#include "server/core/down_handlers.h"

std::map<str, int32_t> port_by_callid;

bool kadmel_dispatch(const str& message) {
  str rest = message;
  bool start_dialog = false;
  int32_t kind = 0;
  str payload;
  while (soap_next_tlv(rest, kind, payload)) {
    for (int32_t i = 0; i < down_handler_count; ++i) {
      if (down_handlers[i].kind != kind) continue;
      down_handlers[i].handler(payload);
      if (kind == 78) start_dialog = true;
    }
  }
  return start_dialog;
}

int32_t lookup_index(const str& name) {
  srv_run_mutex.must_own("lookup_index", 1);
  int32_t index = -1;
  if (name.is_number()) {
    int64_t value = name.to_int64();
    if (value >= INT32_MIN && value <= INT32_MAX && name.trim_set(white_space).length() < 19)
      index = static_cast<int32_t>(value);
  }
  auto found = port_by_callid.find(name);
  if (found != port_by_callid.end()) index = found->second;
  call_port* port = call_port_at(index);
  if (port && port->port_number >= 0) return index;
  if (should_log(log_cat_sip, 7))
    log_add_message_global(log_cat_sip, 7, 0,
                           str::format("lookup_index error: Call port index is %d", fmt_int(index)), empty_str);
  return -1;
}

void zip_pairs(std::vector<std::pair<str, str>>& pairs, const std::vector<str>& names,
               const std::vector<str>& values) {
  pairs.clear();
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) pairs.emplace_back(names[i], values[i]);
}
