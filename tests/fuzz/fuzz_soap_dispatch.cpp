// Arbitrary bytes as a down message to the server's dispatcher with the
// program's handlers installed, and as an up message to the control side's
// dispatcher: nothing may crash, every setting read stays within the copy,
// and every listener stays a port index.
#include <cstdint>
#include <cstdlib>

#include "app/hooks.h"
#include "bus/soap_dispatch.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/configuration_handlers.h"
#include "server/core/kadmel_dispatch.h"
#include "server/core/server_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  static const bool configured = [] {
    install_hooks();
    for (int32_t i : {0, 1, 2, 1023}) call_port_at(i)->port_index = i;
    callid_ports.emplace(str("a@pbx"), 1);
    return true;
  }();
  (void)configured;
  const str message(data, static_cast<int32_t>(size));
  srv_run_mutex.lock("fuzz_soap_dispatch", 1);
  kadmel_dispatch(message);
  for (int32_t i : {0, 1, 2, 1023})
    for (int32_t listener : call_port_at(i)->listeners)
      if (listener < 0 || listener > 1023) abort();
  if (!srv_read_registry(-1).empty() || !srv_read_registry(423).empty()) abort();
  srv_run_mutex.unlock("fuzz_soap_dispatch", 2);
  process_soap(message);
  return 0;
}
