#include "bus/soap_dispatch.h"

#include "bus/soap_message.h"
#include "bus/soap_tags.h"
#include "foundation/profiler.h"

up_handler up_handlers[256] = {};

void process_soap(const str& message) {
  str rest = message;
  int32_t kind = 0;
  str payload;
  while (soap_next_tlv(rest, kind, payload)) {
    // Every field gets its scope, also one without a handler, so that a slow
    // or flooding kind shows in the resource-usage log lines.
    profiling_scope scope(str::format("Process SOAP %d", fmt_int(kind)));
    if (soap_kind_goes_up(kind) && up_handlers[kind]) up_handlers[kind](payload);
  }
}
