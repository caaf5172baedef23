#include "server/registrar/reg_instance_standin.h"

#include <vector>

#include "foundation/log.h"
#include "server/standin_observer_standin.h"
#include "server/transport/send_path.h"
#include "server/transport/pending_packet.h"

std::map<str, reg_instance> reg_ins;
std::multimap<str, str> ipadr2regs;
bool (*digest_check_test)(const sip_message& request) = nullptr;

void remove_registration(const str& call_id) {
  if (!reg_ins.count(call_id)) {
    if (should_log(log_cat_sip, 4))
      log_add_message_global(log_cat_sip, 4, 0, str::format("Cannot find registration %s", fmt_str(call_id)),
                             empty_str);
    return;
  }
  for (auto it = ipadr2regs.begin(); it != ipadr2regs.end();)
    it = it->second == call_id ? ipadr2regs.erase(it) : std::next(it);
  reg_ins.erase(call_id);
  standin_report("remove_registration", {call_id});
}

namespace {

// Without the digest code nothing can be verified, so everything is refused.
bool refuse_unchecked(sip_message& request) {
  if (digest_check_test) return digest_check_test(request);
  send_packet(sip_message(403, str("Forbidden"), request));
  return true;
}

}  // namespace

bool trunk_check_credentials(trunk& t, sip_message& request) {
  (void)t;
  if (request.authenticated) return false;
  return refuse_unchecked(request);
}

bool check_register_request(reg_instance& record, sip_message& request) {
  (void)record;
  return refuse_unchecked(request);
}

str find_sending_registration(const sip_message& request) {
  str key = transport_endpoint_to_string(request.transport, request.source);
  name_addr from = request.from;
  str user = from.get_uri().user_or_number();
  auto range = ipadr2regs.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) {
    auto r = reg_ins.find(it->second);
    if (r != reg_ins.end() && r->second.address_of_record.get_uri().user_or_number() == user)
      return it->second;
  }
  if (should_log(log_cat_sip, 5))
    log_add_message_global(log_cat_sip, 5, 0, str("Cannot determine from what registration the request was sent"),
                           empty_str);
  return str();
}

str find_source_registration(const sip_message& request) { return find_sending_registration(request); }
