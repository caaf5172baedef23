#include "bus/file_delete_standin.h"

#include "db/record_hooks.h"

std::vector<posted_file_deletion> posted_file_deletions;
std::vector<str> posted_trunk_deletions;

void post_delete_file(int32_t domain, const str& file, bool) {
  posted_file_deletions.push_back({domain, file});
  notify_file_deleted(domain, file);
}

void post_delete_trunk(const str& trunk_id) { posted_trunk_deletions.push_back(trunk_id); }
