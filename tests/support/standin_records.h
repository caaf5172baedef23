// What the stand-ins were asked to do, recorded for the tests.
//
// The stand-ins record nothing themselves: each offers an observer hook,
// null in the program. This header gives every test program that includes
// it one record per hook, under the name the tests check, and installs the
// recorders before main runs (record_standin_calls), so no fixture can
// forget to. Fixtures still empty the records between tests.
//
// Header-only, for the tests alone; everything runs on the test's thread.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "foundation/str.h"
#include "mail/email_index_standin.h"
#include "pbx/acd_upgrade_standin.h"
#include "pbx/cdr_lastcall_standin.h"
#include "pbx/mailbox_standin.h"
#include "pbx/presence_standin.h"
#include "pbx/registration_events_standin.h"
#include "pbx/registration_history.h"
#include "provisioning/phone_redirect_standin.h"
#include "web/user_caches_standin.h"

inline std::vector<sent_registration_event> sent_registration_events;  // in order
inline std::vector<rps_request> rps_requests;                          // in order
inline std::vector<std::pair<int32_t, int32_t>> pickup_group_updates;  // (domain, account), in order
inline std::map<int32_t, int> mwi_updates;                  // calls per account
inline std::map<int32_t, int> lastcall_touches;             // calls per account
inline std::map<int32_t, int> acd_settings_upgrades;        // calls per ACD account
inline std::map<int32_t, int> adrbook_cache_drops;          // calls per account
inline std::map<int32_t, int> adrbook_domain_cache_drops;   // calls per domain
inline std::map<int32_t, str> unregistered_email_addresses;  // account -> list of its last call

inline void record_standin_calls() {
  registration_event_observer = [](const sent_registration_event& e) { sent_registration_events.push_back(e); };
  rps_update_observer = [](const rps_request& r) { rps_requests.push_back(r); };
  pickup_group_update_observer = [](int32_t domain, int32_t account) {
    pickup_group_updates.emplace_back(domain, account);
  };
  mwi_update_observer = [](int32_t account) { ++mwi_updates[account]; };
  lastcall_touch_observer = [](int32_t account) { ++lastcall_touches[account]; };
  acd_settings_upgrade_observer = [](int32_t, int32_t acd) { ++acd_settings_upgrades[acd]; };
  adrbook_cache_drop_observer = [](int32_t account) { ++adrbook_cache_drops[account]; };
  adrbook_domain_cache_drop_observer = [](int32_t domain) { ++adrbook_domain_cache_drops[domain]; };
  email_unregister_observer = [](int32_t account, const str& list) {
    unregistered_email_addresses[account] = list;
  };
}

namespace standin_records_detail {
inline const bool installed = (record_standin_calls(), true);
}  // namespace standin_records_detail
