#include "server/registrar/reg_instance.h"

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/run_mutexes.h"
#include "server/core/registration.h"
#include "server/transport/known_callids.h"

std::map<str, reg_instance> reg_ins;
std::multimap<str, str> ipadr2regs;

namespace {

void log_sip_system(int level, const str& text) {
  if (should_log(log_cat_sip, level)) log_add_message_global(log_cat_sip, level, 0, text, empty_str);
}

str source_key(const transport_type& transport, const ip_endpoint& source) {
  return str::format("%s:%s", fmt_str(str(transport_type::name(transport))), fmt_str(source.to_string()));
}

str from_user(const name_addr& party) {
  name_addr copy = party;
  return copy.get_uri().user_or_number();
}

}  // namespace

void arm_registration_removal(reg_instance& record, int32_t seconds) {
  static const bool named = (set_callback_name(remove_registration, "remove_registration"), true);
  (void)named;
  record.timer.callback(sip_timer_queue, seconds_to_ns(seconds), callback_argument(remove_registration, record.call_id));
}

void remove_registration(const str& call_id_argument) {
  // The argument may live in the record's own timer, which goes with it.
  const str call_id = call_id_argument;
  auto found = reg_ins.find(call_id);
  if (found == reg_ins.end()) {
    log_sip_system(4, str::format("Cannot find registration %s", fmt_str(call_id)));
    return;
  }
  reg_instance& record = found->second;
  remove_known_callid(call_id, str());
  remove_known_callid(call_id, record.to.tag());
  out_registration_ended(record.call_id);
  auto range = ipadr2regs.equal_range(source_key(record.transport, record.source));
  for (auto it = range.first; it != range.second;) it = it->second == call_id ? ipadr2regs.erase(it) : std::next(it);
  reg_ins.erase(found);
}

str find_source_registration(const sip_message& request) {
  const str user = from_user(request.from);
  str result;
  int32_t matches = 0;
  auto range = ipadr2regs.equal_range(source_key(request.transport, request.source));
  for (auto it = range.first; it != range.second; ++it) {
    auto r = reg_ins.find(it->second);
    if (r == reg_ins.end() || !r->second.event.empty()) continue;
    if (from_user(r->second.from) == user) {
      result = it->second;
      matches++;
    }
  }
  if (matches > 1) log_sip_system(5, str("Cannot determine from what registration the request was sent"));
  return result;
}

bool authenticated_registration_flow(const str& connection, const transport_type& transport,
                                     const ip_endpoint& address) {
  // The connection key alone does not name a device: every UDP
  // registration of a listener shares it. The source does.
  (void)connection;
  auto range = ipadr2regs.equal_range(source_key(transport, address));
  for (auto it = range.first; it != range.second; ++it) {
    auto r = reg_ins.find(it->second);
    if (r != reg_ins.end() && r->second.answered) return true;
  }
  return false;
}

int32_t reg_ins_count() { return static_cast<int32_t>(reg_ins.size()); }

int32_t ipadr2regs_count() { return static_cast<int32_t>(ipadr2regs.size()); }

str reg_ins_info() {
  srv_run_mutex.lock("reg_ins_info", 1);
  str out;
  for (const auto& [call_id, r] : reg_ins)
    out += str::format("\r\nr=%d/n=%d/sp=%d/rp=%d", fmt_int(static_cast<int32_t>(r.route.size())),
                       fmt_int(static_cast<int32_t>(r.nonces.size())),
                       fmt_int(static_cast<int32_t>(r.security_pending.size())),
                       fmt_int(static_cast<int32_t>(r.register_pending.size())));
  srv_run_mutex.unlock("reg_ins_info", 2);
  return out;
}
