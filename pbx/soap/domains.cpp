#include "pbx/soap/domains.h"

#include "bus/soap_queues.h"
#include "db/schema/tables.h"

std::vector<domain_names> read_domain_names() {
  std::vector<domain_names> list;
  for (int32_t id = domains.first(); id > 0; id = domains.next(id)) {
    domain_names domain;
    domain.id = id;
    for (int32_t row : domain_alias.select(col_domain_alias_domain, str::str_int(id)))
      domain.names.push_back(domain_alias.get(row, col_domain_alias_name));
    list.push_back(std::move(domain));
  }
  return list;
}

void post_replicate_domains() { kadmel_post(build_replicate_domains(read_domain_names())); }
