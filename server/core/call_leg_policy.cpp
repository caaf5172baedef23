#include "server/core/call_leg_policy.h"

#include <cstdint>
#include <vector>

#include "bus/dialog_tags.h"
#include "foundation/log.h"
#include "server/call_port/port_table.h"
#include "server/call_port/incoming_requests.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/dialog_fields.h"
#include "server/core/kadmel_dispatch.h"

namespace t = dialog_tag;

namespace {

// A refusal ends the leg whatever its requests claim: none of them is
// processed, so none can reach the call routing.
void refuse_leg(call_port& port, int32_t index) {
  if (should_log(log_cat_sip, 5))
    log_add_message_global(log_cat_sip, 5, 0, str::format("Port %d: Call refused by policy", fmt_int(index)),
                           empty_str);
  port.auth_held_requests.clear();
  port.call_admitted = true;
  set_port_state(port, 403, str("Forbidden"));
  call_port::erase_call_port(port.port_index);
}

void store_policy(call_port& port, const field_set& f) {
  port.auth_networks = f.get(t::auth_addresses);
  port.auth_realm = f.get(t::realm);
  zip_pairs(port.auth_credentials, f.list(t::user_name), f.list(t::password));
  port.challenge_cancel = field_true(f.get(t::check_cancel));
  port.challenge_bye = field_true(f.get(t::check_bye));
  port.challenge_answered = field_true(f.get(t::check_in_dialog));
  port.call_admitted = true;
  if (!field_true(f.get(t::from_trunk))) port.set_trunk(str());
  port.domain_id = f.get(t::domain_id).to_int();
  int32_t max_duration = f.get(t::max_duration).to_int();
  if (max_duration > 0) set_abs_timeout(port, max_duration, str("Maximum call duration"));
}

void replay_held_requests(call_port& port) {
  std::vector<sip_message> held;
  held.swap(port.auth_held_requests);
  for (sip_message& request : held) {
    port.pcap_add_sip(request.text, request.source, request.local);
    process_port_request(port, request, true);
  }
}

}  // namespace

void soap_call_leg_policy(const str& payload) {
  field_set f(payload);
  int32_t index = lookup_index(f.get(t::call_id));
  call_port* port = call_port_at(index);
  if (!port) return;
  if (!field_true(f.get(t::accept))) {
    refuse_leg(*port, index);
    return;
  }
  store_policy(*port, f);
  replay_held_requests(*port);
}
