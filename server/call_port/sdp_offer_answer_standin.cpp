#include "server/call_port/call_port.h"
#include "server/standin_observer_standin.h"

// Accepts every description and keeps it as the remote one.
bool call_port::process_sdp(const sdp& received, bool from_tls) {
  standin_report("call_port::process_sdp", {str::str_int(port_index), str(from_tls ? "true" : "false")});
  remote_sdp = received;
  return true;
}
