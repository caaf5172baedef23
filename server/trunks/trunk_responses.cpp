#include "server/trunks/trunk_responses.h"

#include <climits>

#include "foundation/clock.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"
#include "server/core/trunks.h"
#include "server/transport/known_callids.h"
#include "server/trunks/trunk.h"
#include "server/trunks/trunk_keepalive.h"

namespace {

const bool refresh_named = (set_callback_name(&refresh_procedure, "trunk::refresh_procedure"), true);

constexpr int32_t retry_seconds = 60;

const std::set<str>& reported_set(const trunk& t) { return t.aadr.empty() ? t.trusted : t.inbound; }

str status_text(const sip_message& response) {
  return str::format("%d %s", fmt_int(response.status), fmt_str(response.reason));
}

void arm_refresh(trunk& t, int32_t seconds) {
  t.refresh_timer.callback(sip_timer_queue, seconds_to_ns(seconds), callback_argument(&refresh_procedure, t.id));
}

void clear_flow(trunk& t) {
  t.flow_transport = transport_type();
  t.flow_address.clear();
  t.flow_connection = str();
}

void learn_flow(trunk& t, sip_message& response) {
  if (response.status < 300 && !t.reregister_dns) {
    if (transport_type::is_set(t.flow_transport)) return;
    t.flow_transport = response.transport;
    t.flow_address = response.source;
    t.flow_connection = response.connection;
    return;
  }
  if (!transport_type::is_set(t.flow_transport)) return;
  trunk_log(log_cat_register, 5, t.domain, [&] {
    return str::format("Clearing outbound proxy for trunk %s (%s)", fmt_str(t.id), fmt_str(t.name));
  });
  clear_flow(t);
  if (response.no_rx_log) drop_trunk_connections(t.id);
}

// "nextnonce" of the Authentication-Info list, unquoted.
void take_next_nonce(trunk& t, sip_message& response) {
  const str info = response.get_header(str("Authentication-Info"), str());
  for (const str& item : split_to_vector(info, ',')) {
    const int32_t eq = item.find_char('=');
    if (eq < 0) continue;
    if (!item.left(eq).trim_set(str(" \t")).equals_nocase_cstring("nextnonce")) continue;
    const str value = item.substr_from(eq + 1).trim_set(str(" \t\""));
    if (!value.empty()) t.answer.nonce = value;
  }
}

int64_t expires_of(name_addr& contact) { return contact.get_parameter(str("expires")).to_int64(); }

void success(trunk& t, sip_message& response) {
  int64_t interval = granted_interval(t, response);
  if (interval <= 0) {
    const str report = t.reg_metrics.response(response.status, 0);
    out_trunk_status(t.id, status_text(response), str("No refresh interval"), report, reported_set(t));
    t.registered = false;
    arm_refresh(t, retry_seconds);
    return;
  }
  if (t.keepalive_interval > 0 && t.keepalive_mode == 0) interval = 2 * static_cast<int64_t>(t.keepalive_interval);
  const int32_t delay = refresh_delay(interval, t.fraction, t.minimum);
  const int32_t booked = interval > INT32_MAX ? INT32_MAX : static_cast<int32_t>(interval);
  const str report = t.reg_metrics.response(response.status, booked);
  out_trunk_status(t.id, status_text(response), str::format("%d s", fmt_int(delay)), report, reported_set(t));
  arm_refresh(t, delay);
  t.registered = true;
  trunk_log(log_cat_trunk, 8, t.domain, [&] {
    return str::format("Trunk %s: setup callback to send re-registration after %d seconds", fmt_str(t.id),
                       fmt_int(delay));
  });
  setup_keep_alive(t);
}

void failure(trunk& t, sip_message& response) {
  t.registered = false;
  trunk_log(log_cat_trunk, 5, t.domain, [&] {
    return str::format("Registration on trunk %s (%s) failed with code %d. Retry in 60 seconds", fmt_str(t.id),
                       fmt_str(t.name), fmt_int(response.status));
  });
  const str report = t.reg_metrics.response(response.status, 0);
  out_trunk_status(t.id, status_text(response), str("Registration failed, retry after 60 seconds"), report,
                   reported_set(t));
  t.keepalive_timer.clear();
  arm_refresh(t, retry_seconds);
}

}  // namespace

int64_t granted_interval(const trunk& t, sip_message& response) {
  if (t.type.equals_cstring("options")) return 60;
  std::vector<name_addr>& contacts = response.contact;
  if (contacts.empty()) return 0;
  if (contacts.size() == 1) {
    const str expires = contacts[0].get_parameter(str("expires"));
    return !expires.empty() ? expires.to_int64() : response.expires.to_int64();
  }
  if (!t.line.empty())
    for (name_addr& c : contacts)
      if (c.get_uri().get_parameter(str("line")) == t.line) return expires_of(c);
  if (should_log(log_cat_sip, 4))
    log_add_message_global(log_cat_sip, 4, t.domain,
                           str::format("Registrar returned %d bindings, but line parameter has been erased",
                                       fmt_int(static_cast<int32_t>(contacts.size()))),
                           empty_str);
  int64_t running = 0;
  for (name_addr& c : contacts) {
    const int64_t value = expires_of(c);
    if (running == 0 || value < running) running = value;
  }
  return running;
}

int32_t refresh_delay(int64_t interval, const str& fraction, const str& minimum) {
  int64_t delay;
  if (!fraction.empty()) {
    // Both factors fit 32 bits, so their product cannot overflow 64.
    const int64_t clamped = interval > INT32_MAX ? INT32_MAX : interval < INT32_MIN ? INT32_MIN : interval;
    delay = clamped * fraction.to_int() / 256;
    const int64_t least = minimum.to_int();
    if (delay < least) delay = least;
  } else {
    delay = interval / 2;
  }
  if (delay < 1) return 1;
  if (delay > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(delay);
}

void process_trunk_response(trunk& t, sip_message& response) {
  if (response.status < 200) return;
  const uint32_t counter = peek_cseq(response.cseq_method, response.call_id, response.from.tag());
  if (counter != 0 && counter != response.cseq + 1) {
    trunk_log(log_cat_register, 5, t.domain, [&] {
      return str::format("Received out of sequence response on trunk %s (%s)", fmt_str(t.id), fmt_str(t.name));
    });
    return;
  }
  learn_flow(t, response);
  if (response.status >= 300) {
    t.answer.qop = str();
    t.answer.nc = 0;
  }
  check_firewall_option(t, response);
  take_next_nonce(t, response);
  if (response.status < 300)
    success(t, response);
  else
    failure(t, response);
}

void refresh_procedure(const str& trunk_id) {
  srv_run_mutex.must_own("trunk::refresh_procedure", 1);
  trunk* t = find_trunk_by_id(trunk_id);
  if (!t) {
    if (should_log(log_cat_trunk, 1))
      log_add_message_global(log_cat_trunk, 1, 0,
                             str::format("Refresh Procedure: could not find the trunk %s", fmt_str(trunk_id)),
                             empty_str);
    return;
  }
  trunk_log(log_cat_trunk, 8, t->domain,
            [&] { return str::format("Trunk %s: Preparing for re-registration", fmt_str(t->id)); });
  if (t->registered && transport_type::is_set(t->flow_transport))
    t->send_register_request();
  else
    t->send_register();
}

void refresh_trunk_registration() {
  srv_run_mutex.must_own("refresh_trunk_registration", 1);
  std::vector<str> due;
  for (auto& [id, t] : trunk_table)
    if (!t.reg_account.empty() && !t.dis && !t.registered && t.reg_state == 4) due.push_back(id);
  // Collected first: a refresh may send, and nothing it does may disturb the walk.
  for (const str& id : due) {
    trunk* t = find_trunk_by_id(id);
    if (!t) continue;
    trunk_log(log_cat_trunk, 1, t->domain,
              [&] { return str::format("Re-Register after timeout on trunk %s", fmt_str(id)); });
    refresh_procedure(id);
  }
}

bool set_trunk_reg_state(const str& trunk_id, int32_t state) {
  trunk* t = find_trunk_by_id(trunk_id);
  if (!t) return false;
  t->reg_state = state;
  return true;
}
