// Down messages of the media kinds on arbitrary bytes: the server's
// dispatcher and every media handler take them without crashing, with two
// legs in use (one named by Call-ID, one by index) so that the handlers get
// past their lookup. A reset message wipes the legs; they are made again
// before every input.
#include <cstdint>
#include <cstdlib>

#include "foundation/str.h"
#include "server/call_port/port_table.h"
#include "server/codecs/confmix.h"
#include "tests/server/call_port_wipe.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/kadmel_dispatch.h"

namespace {

void make_leg(int32_t index, const char* call_id) {
  if (!call_port_at(index)->is_free()) wipe_call_port(index);
  call_port& leg = *call_port_at(index);
  leg.port_index = index;
  leg.call_id = str(call_id);
  callid_ports.emplace(leg.call_id, index);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (install_down_handlers(), true);
  (void)installed;
  if (size > 8192) return 0;
  callid_ports.clear();
  make_leg(1, "a");
  make_leg(2, "b");
  conference_mixer(1, 0);
  kadmel_dispatch(str(data, static_cast<int32_t>(size)));
  for (int32_t index : {1, 2}) {
    const call_port* leg = call_port_at(index);
    for (int32_t dest : leg->rtp_destinations)
      if (dest < 0 || dest >= call_port_count) abort();
  }
  return 0;
}
