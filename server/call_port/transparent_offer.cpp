// A new offer to a leg whose descriptions are passed through: what the
// bridged leg last received, under this leg's own origin (its session id
// and a raised version) and with this leg's addresses and ports, so that
// the peer sees one continuing session from the system.
#include "foundation/str_util.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"

namespace {

const str dash("-");

}  // namespace

sdp call_port::transparent_offer() {
  if (rtp_destinations.empty()) return sdp();
  const call_port* other = call_port_at(*rtp_destinations.begin());
  if (other == nullptr) return sdp();
  local_sdp.session_version = increment_decimal_text(local_sdp.session_version);
  sdp offer = other->transparent_sdp;
  offer.session_id = local_sdp.session_id;
  offer.session_version = local_sdp.session_version;
  offer.origin_user = dash;
  offer.session_name = dash;
  localize_sdp(offer);
  return offer;
}
