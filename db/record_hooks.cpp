// Record hooks: nothing to report to until the domain-data subsystem exists.
#include "db/record_hooks.h"

void record_change_hook(const str& table_name, int32_t id, const std::map<str, str>& row,
                        const str& record_id) {
  (void)table_name;
  (void)id;
  (void)row;
  (void)record_id;
}

void record_delete_hook(const str& table_name, int32_t id) {
  (void)table_name;
  (void)id;
}
