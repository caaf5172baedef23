// Certificate refresh requests: counted only until the script runner exists.
#include "system/acme_standin.h"

int32_t domain_acme_requests = 0;

void domain_acme(int32_t) { ++domain_acme_requests; }
