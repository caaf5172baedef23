// A call leg's request processing on arbitrary request text, in each of the
// leg's phases (waiting for the policy, admitted without state, steered by
// a state): no input crashes it, the held lists stay within their bounds
// and the slot keeps its own index.
#include <cstdint>
#include <cstdlib>

#include "foundation/str.h"
#include "server/call_port/call_port.h"
#include "server/call_port/incoming_requests.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/sip/sip_message.h"
#include "server/transport/send_path.h"

namespace {

constexpr int32_t slot = 7;

void set_up(int phase) {
  call_port& leg = *call_port_at(slot);
  leg.clear();
  leg.setup(str("fuzz@host"));
  leg.port_index = slot;
  leg.incoming = true;
  leg.call_admitted = phase > 0;
  leg.state_given = phase > 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    reserve_call_ports();
    send_packet_observer = [](const sip_message&) {};
    return true;
  }();
  (void)ready;
  if (size == 0 || size > 8192) return 0;
  const int phase = data[0] % 3;
  set_up(phase);
  sip_message request(str(data + 1, static_cast<int32_t>(size - 1)));
  if (!request.is_request) return 0;
  call_port& leg = *call_port_at(slot);
  for (int round = 0; round < 12; ++round) {
    request.cseq += static_cast<uint32_t>(round);
    process_port_request(leg, request, round % 2 == 1);
  }
  if (leg.auth_held_requests.size() > 10) abort();
  if (leg.port_index != slot) abort();
  return 0;
}
