// Refreshing the certificates of a domain's names after they changed.
//
// Stand-in until system maintenance exists: there is no certificate script
// to run, so the refresh only counts the requests. Control side
// (ctrl_run_mutex held).
#pragma once

#include <cstdint>

void domain_acme(int32_t domain_id);

// Requests seen so far, for tests.
extern int32_t domain_acme_requests;
