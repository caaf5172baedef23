#include "pbx/feature_events.h"

#include "bus/soap_message.h"
#include "db/accounts/account_actions.h"
#include "db/accounts/account_settings.h"
#include "foundation/xml.h"
#include "pbx/acd_agents_standin.h"
#include "pbx/attendant_support_standin.h"
#include "pbx/registration_permissions.h"

namespace {

struct feature_request {
  bool forwarding = false;
  bool dnd = false;
  bool agent_state = false;
  str forwarding_type;  // lower-cased
  str activate;         // lower-cased
  str destination;      // as written
  str ring_count;       // as written
  str dnd_on;           // lower-cased
  str agent;            // lower-cased
};

// Cuts the next element off the buffer; its name without namespace prefix,
// lower-cased, and the node itself.
str next_element(str& buffer, xml_node& node) {
  node = xml_node(xml_take_element(buffer), true);
  return after_colon(node.name()).to_lower();
}

void read_children(const xml_node& parent, feature_request& r) {
  str rest = parent.raw_content();
  xml_node child(false);
  while (!rest.empty()) {
    const str name = next_element(rest, child);
    if (name.equals_cstring("forwardingtype")) r.forwarding_type = child.text().to_lower();
    else if (name.equals_cstring("activateforward")) r.activate = child.text().to_lower();
    else if (name.equals_cstring("forwarddn")) r.destination = child.text();
    else if (name.equals_cstring("ringcount")) r.ring_count = child.text();
    else if (name.equals_cstring("donotdisturbon")) r.dnd_on = child.text().to_lower();
    else if (name.equals_cstring("requestedagentstate")) r.agent = child.text().to_lower();
  }
}

feature_request read_request(const str& body) {
  feature_request r;
  str rest = body;
  xml_node node(false);
  while (!rest.empty()) {
    const str name = next_element(rest, node);
    bool* flag = name.equals_cstring("setforwarding")     ? &r.forwarding
                 : name.equals_cstring("setdonotdisturb") ? &r.dnd
                 : name.equals_cstring("setagentstate")   ? &r.agent_state
                                                          : nullptr;
    if (!flag) continue;
    *flag = true;
    read_children(node, r);
  }
  return r;
}

void apply_forwarding(int32_t account, int32_t registration, const feature_request& r) {
  const web_session origin = extlog_session_for_registration(registration);
  const bool on = r.activate.equals_cstring("true");
  const str& to = r.destination;
  if (r.forwarding_type.equals_cstring("forwardimmediate")) {
    extlog_add(account, origin,
               on ? str::format("Call forward to %s set from phone", fmt_str(to)) : str("Call forward cleared from phone"));
    set_account_setting(account, str("cfa"), on ? to : str());
  } else if (r.forwarding_type.equals_cstring("forwardbusy")) {
    extlog_add(account, origin,
               on ? str::format("Call forward on busy to %s set from phone", fmt_str(to))
                  : str("Call forward on busy cleared from phone"));
    set_account_setting(account, str("cfb"), on ? to : str());
  } else if (r.forwarding_type.equals_cstring("forwardnoans")) {
    if (!on) {
      extlog_add(account, origin, str("Call forward on no answer cleared from phone"));
      set_account_setting(account, str("cfn"), str());
      return;
    }
    set_account_setting(account, str("cfn"), to);
    if (r.ring_count.empty()) {
      extlog_add(account, origin, str::format("Call forward on no answer to %s set from phone", fmt_str(to)));
      return;
    }
    // A phone's ring is counted as five seconds; a huge count is capped so
    // the product stays a valid number of seconds.
    const int64_t seconds = static_cast<int64_t>(r.ring_count.to_int()) * 5;
    const int32_t capped = seconds > INT32_MAX ? INT32_MAX : seconds < INT32_MIN ? INT32_MIN : static_cast<int32_t>(seconds);
    extlog_add(account, origin,
               str::format("Call forward on no answer to %s after %d seconds set from phone", fmt_str(to),
                           fmt_int(capped)));
    set_account_setting(account, str("cfn_timeout"), str::str_int(capped));
  }
}

}  // namespace

void apply_feature_request(int32_t account, int32_t registration, const str& body) {
  const feature_request r = read_request(body);
  if (r.forwarding) {
    apply_forwarding(account, registration, r);
  } else if (r.dnd) {
    extlog_add(account, extlog_session_for_registration(registration),
               str::format("DND set to %s set from phone", fmt_str(r.dnd_on)));
    set_dnd(account, r.dnd_on.equals_cstring("true") ? str("true") : str("false"));
  } else if (r.agent_state) {
    if (r.agent.equals_cstring("loggedon")) acd_login_all(account);
    else if (r.agent.equals_cstring("loggedoff")) acd_logout_all(account, true);
  }
}
