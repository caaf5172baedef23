#include "server/access_list_standin.h"

std::map<int32_t, accesslist_entry> accesslist_entries;

void accesslist_add_entry(const ip_endpoint& endpoint, int32_t bits, bool flag, int32_t row) {
  accesslist_entry& entry = accesslist_entries[row];
  entry.endpoint = endpoint;
  entry.bits = bits;
  entry.flag = flag;
}
