// Which request carries a caller-identity update to a device, chosen by its
// user agent from the setting no_cid_update: rules "method:prefix" separated
// by ";", the prefix "*" matching every user agent. The rule list is rebuilt
// whenever the setting's text changes. Server side, srv_run_mutex held.
#pragma once

#include <utility>
#include <vector>

#include "foundation/str.h"

// (method word, lower-case user-agent prefix) pairs of a setting text, in
// order; rules without ':' or with an empty side are left out.
std::vector<std::pair<str, str>> parse_cid_update_rules(const str& text);
// The method of the first rule matching the user agent, "update" when none
// does; an empty user agent always gets "update".
str cid_update_method(const str& user_agent);
