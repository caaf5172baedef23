#include "scripting/acme_standin.h"

void acme_domain_create(const std::vector<str>&) {}
