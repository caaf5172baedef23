// Registration statistics: the new-registration ("radd") and removal
// counters ("rsub") of the system, of
// each domain and of each account, and the registration/subscription counts
// recorded at a time.
//
// Stand-in until system maintenance keeps time-slotted statistics: a counter
// keeps its total only, and the recorded counts keep their last values.
// Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <map>

struct slotted_counter {
  int64_t total = 0;
};

struct registration_counts {
  int32_t rows = 0;
  int32_t registrations = 0;
};

// New registrations: the system's, each domain's and each account's.
extern slotted_counter reg_add_global;
extern std::map<int32_t, slotted_counter> domain_radd;
extern std::map<int32_t, slotted_counter> account_radd;
extern slotted_counter system_rsub;
extern std::map<int32_t, slotted_counter> domain_rsub;
extern std::map<int32_t, slotted_counter> account_rsub;
extern registration_counts system_registration_counts;
extern std::map<int32_t, registration_counts> domain_registration_counts;
extern std::map<int32_t, registration_counts> account_registration_counts;

void add_max(slotted_counter& counter, int32_t amount, uint64_t now);
void record_registrations_subscriptions(uint64_t now, int32_t rows, int32_t registrations);
void record_domain_registrations_subscriptions(uint64_t now, int32_t domain, int32_t rows,
                                               int32_t registrations);
void record_account_registrations_subscriptions(uint64_t now, int32_t account, int32_t rows,
                                                int32_t registrations);
