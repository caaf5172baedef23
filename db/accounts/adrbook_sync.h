// Taking one contact of a user's synchronised outside address book
// (ActiveSync or CardDAV) into the account's own address book.
//
// A contact is known by its exact first and last name within the account's
// book; the entry is created or its numbers brought up to date, and nothing
// is ever removed here. No state of its own. Control side only: callers
// hold ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// Domain and account are the ids as decimal text, as they stand in the
// cells `domain` and `user`. Only the office and mobile numbers are stored.
void adrbook_sync_contact(const str& domain, const str& account, const str& first,
                          const str& last, const str& office_number,
                          const str& mobile_number);
