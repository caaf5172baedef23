#include "scripting/acme_delete_standin.h"

void (*on_acme_domain_delete)(const std::vector<str>& names) = nullptr;

void acme_domain_delete(const std::vector<str>& names) {
  if (!names.empty() && on_acme_domain_delete) on_acme_domain_delete(names);
}
