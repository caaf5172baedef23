#include "foundation/clock.h"
#include "server/call_port/call_port.h"

// Stand-in until the leg's request sender lands: the BYE with the leg's
// Reason, addressed to the given remote tag, through send_request.
void call_port::send_bye(const str& tag) {
  sip_message bye(str("BYE"), local_party, remote_party, call_id, str("BYE"));
  if (!reason_header.empty()) bye.add_header(str("Reason"), reason_header);
  remote_party.set_tag(tag);
  bye_time = now_ns();
  send_request(bye);
}
