// Whether the caller of a call counts as SPAM: the score word that routing
// stored in the call object's `score` against the threshold of the owning
// account, else its domain, else the system. "black" always is, "white" and
// "adrbook" never are; "anonymous" takes the anonymous score of the same
// chain. A score at or above the threshold is SPAM and logged.
//
// Control side, ctrl_run_mutex held; reads only.
#pragma once

#include <cstdint>

bool caller_spam_score(uint32_t cobj, uint32_t user, uint32_t domain);
