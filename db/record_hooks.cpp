// The hooks return at once: the system builds no copy of its records.
#include "db/record_hooks.h"

bool replication_enabled = false;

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

void notify_file_written(int32_t domain, const str& path) {
  (void)domain;
  (void)path;
}

void notify_file_deleted(int32_t domain, const str& path) {
  (void)domain;
  (void)path;
}
