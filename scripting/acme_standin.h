// Certificate requests for new host names, handed to the certificate script.
//
// Stand-in until scripting exists: no request is made. Control side only.
#pragma once

#include <vector>

#include "foundation/str.h"

void acme_domain_create(const std::vector<str>& names);
