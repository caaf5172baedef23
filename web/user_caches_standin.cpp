#include "web/user_caches_standin.h"

void (*adrbook_cache_drop_observer)(int32_t account) = nullptr;
void (*adrbook_domain_cache_drop_observer)(int32_t domain) = nullptr;

namespace {
std::map<uint32_t, int32_t> login_by_connection;
}

void adrbook_cache_invalidate(int32_t account) {
  if (adrbook_cache_drop_observer) adrbook_cache_drop_observer(account);
}

void adrbook_cache_invalidate_domain(int32_t domain) {
  if (adrbook_domain_cache_drop_observer) adrbook_domain_cache_drop_observer(domain);
}

int32_t connection_login_account(uint32_t connection) {
  auto it = login_by_connection.find(connection);
  return it == login_by_connection.end() ? 0 : it->second;
}

void set_connection_login_account(uint32_t connection, int32_t account) {
  if (account == 0)
    login_by_connection.erase(connection);
  else
    login_by_connection[connection] = account;
}
