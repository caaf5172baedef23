// What the control side has posted down: the messages waiting in the down
// queue, taken off it through the queue's own drain with a collecting
// dispatcher in place of the server's, and a plain text form of a message
// for comparisons.
//
// Header-only and for tests alone; called on the test's own thread while no
// SIP timer thread runs.
#pragma once

#include <string>
#include <vector>

#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "foundation/run_mutexes.h"
#include "foundation/str.h"

// Every waiting down message, oldest first; the queue is empty afterwards.
inline std::vector<str> take_down_messages() {
  static std::vector<str>* taken = nullptr;
  std::vector<str> out;
  taken = &out;
  bool (*saved)(const str&) = down_dispatcher;
  down_dispatcher = [](const str& message) {
    taken->push_back(message);
    return false;
  };
  srv_run_mutex.lock("take_down_messages", 1);
  kadmel_soap();
  srv_run_mutex.unlock("take_down_messages", 2);
  down_dispatcher = saved;
  taken = nullptr;
  return out;
}

// Each top-level field as its kind followed by the values of its inner
// fields, all separated by tabs: "60\tlog_keep\t7", "41".
inline std::string soap_text(const str& message) {
  std::string out;
  str rest = message;
  int32_t kind = 0;
  str payload;
  while (soap_next_tlv(rest, kind, payload)) {
    if (!out.empty()) out += '\n';
    out += std::to_string(kind);
    int32_t tag = 0;
    str value;
    while (soap_next_tlv(payload, tag, value)) {
      out += '\t';
      out.append(value.data(), static_cast<size_t>(value.length()));
    }
  }
  return out;
}
