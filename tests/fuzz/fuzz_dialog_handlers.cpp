// The server's handlers of the dialog-state and in-dialog kinds on
// arbitrary payloads: the first byte picks the kind, the rest is its inner
// fields. No input crashes a handler, and no slot of the call-port table is
// left naming another index than its own.
#include <cstdint>
#include <cstdlib>

#include "bus/soap_message.h"
#include "foundation/str.h"
#include "server/call_port/port_table.h"
#include "tests/server/call_port_wipe.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/kadmel_dispatch.h"
#include "server/registrar/reg_instance.h"

namespace {

constexpr int32_t kinds[] = {11, 36, 37, 39, 40, 51, 52, 53, 54, 55, 56, 57, 59, 62, 63, 64, 65, 71, 81};
constexpr int32_t slots = 16;

void set_up() {
  callid_ports.clear();
  reg_ins.clear();
  for (int32_t i = 0; i < slots; ++i) wipe_call_port(i);
  for (int32_t i : {1, 5, 9}) {
    call_port& p = *call_port_at(i);
    p.port_index = i;
    if (i != 9) p.route_set.push_back(str("<sip:peer@10.0.0.1>"));
    p.auth_held_requests.push_back(sip_message(str("INVITE sip:1@x SIP/2.0")));
  }
  call_port_at(1)->rtp_destinations.insert(5);
  call_port_at(1)->state_code = 200;
  call_port_at(5)->state_code = 200;
  callid_ports.emplace(str("leg@host"), 5);
  reg_ins[str("r")].call_id = str("r");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (install_down_handlers(), true);
  (void)installed;
  if (size == 0 || size > 4096) return 0;
  set_up();
  const str payload(data + 1, static_cast<int32_t>(size - 1));
  kadmel_dispatch(soap_tlv(kinds[data[0] % (sizeof(kinds) / sizeof(kinds[0]))], payload));
  kadmel_dispatch(str(data, static_cast<int32_t>(size)));
  for (int32_t i = 0; i < call_port_count; ++i) {
    int32_t n = call_port_at(i)->port_index;
    if (n != -1 && n != i) abort();
  }
  return 0;
}
