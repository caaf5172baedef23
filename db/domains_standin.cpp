// Domain lookup by name, kept in a map until the domain tables exist.
#include "db/domains_standin.h"

#include "app/threads.h"

std::map<str, int32_t> domain_aliases;

int32_t find_domain(const str& name) {
  ctrl_run_mutex.must_own("find_domain", 1);
  if (name.empty()) return 0;
  auto found = domain_aliases.find(name.to_lower());
  if (found != domain_aliases.end()) return found->second;
  found = domain_aliases.find(str("localhost"));
  return found != domain_aliases.end() ? found->second : 0;
}
