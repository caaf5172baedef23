// The in-memory history of plug-and-play file requests, per domain id and
// within a domain per account id.
//
// Stand-in until phone provisioning exists: entries hold the request count
// only. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <map>

extern std::map<int32_t, std::map<int32_t, int>> provisioning_history;
