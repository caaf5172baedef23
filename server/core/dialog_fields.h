// Readings of message fields that the dialog-state and in-dialog handlers
// share. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/str.h"

// The inner fields of one message: the last value of each tag, and every
// value of each tag in order for the repeated ones.
class field_set {
 public:
  explicit field_set(const str& payload);
  bool has(int32_t tag) const { return all_.count(tag) > 0; }
  str get(int32_t tag) const;  // empty when absent
  const std::vector<str>& list(int32_t tag) const;

 private:
  std::map<int32_t, std::vector<str>> all_;
};

// "true" in any letter case.
bool field_true(const str& value);

// The port index 0-1023 that a decimal text names; -1 for any other text,
// also for numbers too long to read.
int32_t field_port_index(const str& value);

// Logs the handler's message as malformed once (SOAP, level 3).
void log_bad_field(const char* handler, const char* what, const str& call_id);
