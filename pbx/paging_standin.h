// The queue of pages of a paging (hoot) group.
//
// Stand-in until paging exists: no page waits; the request goes to an
// observer that tests install (null in the program). Control side,
// ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

extern void (*paging_queue_observer)(int32_t account);

// Starts the next queued page of the group when one waits.
void paging_queue_step(int32_t account, int32_t flag);

// Asks the paging group to play the file; here only the observer hears of
// it ("<hoot> <domain> <requester> <file>").
void hoot_play_request(int32_t hoot, int32_t domain, const str& requester, const str& file, int32_t flag);
extern void (*hoot_play_observer)(int32_t hoot, int32_t domain, const str& requester, const str& file);
