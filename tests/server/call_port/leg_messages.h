// The SIP messages call legs send, as their peers would get them: every
// request and response that reaches the send path, in the order they left.
// Tests start() it in their set-up and stop() it in their tear-down. Header-only, for the tests alone.
#pragma once

#include <string>
#include <vector>

#include "server/call_port/call_port.h"
#include "server/call_port/signalling_standin.h"
#include "server/sip/sip_message.h"
#include "server/transport/send_path.h"

namespace leg_messages {

inline std::vector<sip_message> sent;

inline void start() {
  sent.clear();
  send_packet_observer = [](const sip_message& m) { sent.push_back(m); };
}

inline void stop() {
  send_packet_observer = nullptr;
  sent.clear();
}

// "INVITE c1" for a request, "183 c1" for a response: what and on which
// Call-ID, for each message sent.
inline std::vector<std::string> summary() {
  std::vector<std::string> out;
  for (const sip_message& m : sent) {
    std::string what = m.is_request ? std::string(m.method.data(), static_cast<size_t>(m.method.length()))
                                    : std::to_string(m.status);
    out.push_back(what + " " + std::string(m.call_id.data(), static_cast<size_t>(m.call_id.length())));
  }
  return out;
}

// Whether a message carries a session description.
inline bool has_description(const sip_message& m) { return !m.bodies.empty() && !m.bodies.front().sdps.empty(); }

}  // namespace leg_messages
