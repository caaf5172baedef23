// One page of an address book as a JSON array, and the search test it
// filters with. The table `adrbook` holds the shared book of each domain
// (rows with an empty `user`) and the personal book of each account (`user`
// = the account id).
//
// Read-only over the tables; the entries collected for one listing live for
// that call. Control side only: callers hold ctrl_run_mutex.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// One listed row; `last` is the cell `name`.
struct adrbook_entry {
  int32_t id = 0;
  str number;
  str mobile;
  str fax;
  str first;
  str last;
  str company;
  str position;
  str cmc;
  str speed;
  str email;
  str type;
  bool dnc = false;  // the cell `dnc` is exactly "true"
  str melody;
  str category;
};

// True for an empty term; otherwise whether the term occurs in the
// lower-cased text. The term is expected in lower case already.
bool matches_search(const str& term, const str& text);

// The entries of page `page` (from 0; below 0 means 0) with `length` entries
// per page (below 1 means 10), sorted by "first last" bytewise and then by
// row id, filtered by the search text in any case. With domain_book the
// domain's shared book is listed, otherwise the account's own book.
str adrbook_to_json(int32_t domain, int32_t account, const str& search, int32_t length,
                    int32_t page, bool domain_book);
