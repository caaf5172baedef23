#include "system/registration_statistics_standin.h"

slotted_counter reg_add_global;
std::map<int32_t, slotted_counter> domain_radd;
std::map<int32_t, slotted_counter> account_radd;
slotted_counter system_rsub;
std::map<int32_t, slotted_counter> domain_rsub;
std::map<int32_t, slotted_counter> account_rsub;
registration_counts system_registration_counts;
std::map<int32_t, registration_counts> domain_registration_counts;
std::map<int32_t, registration_counts> account_registration_counts;

void add_max(slotted_counter& counter, int32_t amount, uint64_t) { counter.total += amount; }

void record_registrations_subscriptions(uint64_t, int32_t rows, int32_t registrations) {
  system_registration_counts = {rows, registrations};
}

void record_domain_registrations_subscriptions(uint64_t, int32_t domain, int32_t rows,
                                               int32_t registrations) {
  domain_registration_counts[domain] = {rows, registrations};
}

void record_account_registrations_subscriptions(uint64_t, int32_t account, int32_t rows,
                                                int32_t registrations) {
  account_registration_counts[account] = {rows, registrations};
}
