// Finishing an imported extension: restoring the files its row refers to
// (recorded name, personal greetings, picture), writing the extension row,
// and importing its mailbox messages, phones (MAC addresses), personal
// address book and web pages, then recomputing its message-waiting
// indicator and applying the settings with side effects (cell-phone numbers,
// wake-up time, e-mail addresses).
//
// Called by import_account on the control side with ctrl_run_mutex held;
// keeps no state between calls. Files are written only under paths built
// from the new account and message ids.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/str.h"

// row: the extension's columns from the document (changed here as the
// restored files require); messages, adrbook and webpages: raw contents of
// those elements in document order; files: archive entry name to bytes.
void import_extension(int32_t domain_id, int32_t account_id, int32_t extension_row,
                      std::map<str, str>& row, const std::vector<str>& messages,
                      const std::vector<str>& adrbook, const std::vector<str>& webpages,
                      const std::map<str, str>& files);
