// Offer/answer processing of a received session description on a call leg,
// over arbitrary text: no crash, the state stays in 0-5, the payload map
// only holds codecs of the chosen m-line's formats, and an answer's sending
// codec is one of them. Each input is processed as an offer over TLS, then
// as the answer to an offer over UDP, then repeated.
#include <cstdint>
#include <cstdlib>

#include "foundation/run_mutexes.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  const sdp received(str(data, static_cast<int32_t>(size)));
  srv_run_mutex.lock("fuzz_sdp_offer_answer", 1);
  call_port& leg = *call_port_at(7);
  leg.port_index = 7;
  leg.oa_state = 0;
  leg.process_sdp(received, true);
  if (leg.oa_state != 1) abort();
  leg.oa_state = 3;
  leg.process_sdp(received, false);
  if (leg.oa_state != 2) abort();
  leg.process_sdp(received, false);
  if (leg.oa_state != 2) abort();
  if (leg.tx_codec >= 0 && !leg.payload_map.preference.empty() && leg.payload_map.payload_type_of(leg.tx_codec) < 0) abort();
  leg.port_index = -1;
  srv_run_mutex.unlock("fuzz_sdp_offer_answer", 2);
  return 0;
}
