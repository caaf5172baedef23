// The control side's sender of the domain list (kind 46): every domain's row
// id with its alias names, read from the tables domains and domain_alias.
//
// Control side, ctrl_run_mutex held: after the threads start and after every
// change of the domains or their aliases.
#pragma once

#include <vector>

#include "bus/post_configuration.h"

// The domains in row order, each with the names of its alias rows.
std::vector<domain_names> read_domain_names();

void post_replicate_domains();
