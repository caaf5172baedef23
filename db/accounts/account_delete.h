// Deleting an account with everything that belongs to it, deleting a group
// with its members and permissions, and the one checked way in which the
// account and domain code asks the server side to remove a file named by a
// table cell.
//
// delete_account is the only path that removes an account. A cell that
// names a file is outside input (uploads, imports, REST writes), so every
// such name goes through delete_media_file, which accepts only a relative
// path inside the media directories ("recordings/", "pcap/", "audio_*/")
// without "..", and logs and refuses anything else.
//
// No state of its own. Control side only, with ctrl_run_mutex held (or at
// start-up before the other threads run).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// True for a relative path of at least two parts whose first part is
// "recordings", "pcap" or starts with "audio_", with no empty, "." or ".."
// part and no backslash or control byte.
bool is_media_file_name(const str& name);
// Posts the deletion of the file when its name passes is_media_file_name.
// An empty name is skipped silently (an unset cell); any other refused name
// is logged. True when the deletion was posted.
bool delete_media_file(int32_t domain, const str& name);

void delete_account(int32_t account);
void delete_group(int32_t group);
