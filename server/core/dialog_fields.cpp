#include "server/core/dialog_fields.h"

#include "bus/soap_message.h"
#include "foundation/log.h"

field_set::field_set(const str& payload) {
  str rest = payload;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value)) all_[tag].push_back(value);
}

str field_set::get(int32_t tag) const {
  auto found = all_.find(tag);
  return found == all_.end() ? str() : found->second.back();
}

const std::vector<str>& field_set::list(int32_t tag) const {
  static const std::vector<str> none;
  auto found = all_.find(tag);
  return found == all_.end() ? none : found->second;
}

bool field_true(const str& value) { return value.equals_nocase_cstring("true"); }

int32_t field_port_index(const str& value) {
  if (!value.is_number() || value.trim_set(white_space).length() > 5) return -1;
  int32_t index = value.to_int();
  return index >= 0 && index <= 1023 ? index : -1;
}

void log_bad_field(const char* handler, const char* what, const str& call_id) {
  if (should_log(log_cat_soap, 3))
    log_add_message_global(log_cat_soap, 3, 0,
                           str::format("%s: %s (call-id=%s)", fmt_cstring(handler), fmt_cstring(what),
                                       fmt_str(call_id)),
                           empty_str);
}
