#include "foundation/str_util.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"

// Stand-in until the transparent re-offer lands: the description passed
// through on the first bridged leg under this leg's origin, without putting
// this leg's own addresses in.
sdp call_port::transparent_offer() {
  if (rtp_destinations.empty()) return sdp();
  const call_port* other = call_port_at(*rtp_destinations.begin());
  if (other == nullptr) return sdp();
  local_sdp.session_version = increment_decimal_text(local_sdp.session_version);
  sdp offer = other->transparent_sdp;
  offer.session_id = local_sdp.session_id;
  offer.session_version = local_sdp.session_version;
  offer.origin_user = str("-");
  offer.session_name = str("-");
  return offer;
}
