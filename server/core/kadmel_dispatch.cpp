#include "server/core/kadmel_dispatch.h"

#include "bus/soap_message.h"
#include "bus/soap_tags.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"

down_handler down_handlers[256] = {};


bool kadmel_dispatch(const str& message) {
  str rest = message;
  int32_t kind = 0;
  str payload;
  bool start_dialog = false;
  while (soap_next_tlv(rest, kind, payload)) {
    if (soap_kind_goes_down(kind) && down_handlers[kind]) down_handlers[kind](payload);
    if (kind == soap_kind_start_dialog_set) start_dialog = true;
  }
  return start_dialog;
}

namespace {

// A decimal port index; -1 for any other text. Longer digit strings than a
// port index can hold are refused rather than wrapped into range.
int32_t numeric_index(const str& name) {
  if (!name.is_number()) return -1;
  int64_t value = name.to_int64();
  if (name.trim_set(str(" \t")).length() > 11 || value < INT32_MIN || value > INT32_MAX) return -1;
  return static_cast<int32_t>(value);
}

}  // namespace

int32_t lookup_index(const str& name) {
  srv_run_mutex.must_own("lookup_index", 1);
  int32_t index = numeric_index(name);
  auto found = callid_ports.find(name);
  if (found != callid_ports.end()) index = found->second;
  const call_port* leg = call_port_at(index);
  if (leg && leg->port_index >= 0) return index;
  if (should_log(log_cat_sip, 7))
    log_add_message_global(log_cat_sip, 7, 0,
                           str::format("lookup_index error: Call port index is %d", fmt_int(index)),
                           empty_str);
  return -1;
}

void zip_pairs(str_pairs& pairs, const std::vector<str>& names, const std::vector<str>& values) {
  pairs.clear();
  for (size_t i = 0; i < names.size() && i < values.size(); i++) pairs.emplace_back(names[i], values[i]);
}
