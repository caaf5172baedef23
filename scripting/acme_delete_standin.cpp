#include "scripting/acme_delete_standin.h"

std::vector<str> acme_deleted_names;

void acme_domain_delete(const std::vector<str>& names) {
  acme_deleted_names.insert(acme_deleted_names.end(), names.begin(), names.end());
}
