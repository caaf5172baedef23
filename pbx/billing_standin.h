// Money values and the prepaid credit of accounts and domains, and the
// advice-of-charge document, as call charging uses them.
//
// Stand-in until billing exists: the credit cells are read and written as
// they stand; no refill script runs when a domain's credit drops below its
// recharge mark. Control side, ctrl_run_mutex held (decimal: any thread).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// A money value: value / 10^places.
struct decimal {
  int64_t value = 0;
  uint32_t places = 0;

  // An optional "-", digits, optionally "." and digits; empty text is 0.
  // Anything else, and values beyond 18 digits, read as 0.
  static decimal parse(const str& text);
  // Exactly its decimal places: "0.05", "1.50", "-0.10", "3".
  str format() const;
  // The sum at the larger scale, trailing zero decimals dropped.
  decimal add(const decimal& other) const;
  // -1, 0 or 1 after aligning the scales.
  int compare(const decimal& other) const;
};

// The account's credit cell, else its domain's; true when both are empty,
// else whether the credit covers the amount.
bool account_has_credit(int32_t account, const decimal& amount);
// Takes the amount from the account's credit when it has one, else from the
// domain's when it has one; the cell is written back and saved.
void debit_account_credit(int32_t account, const decimal& amount);
// The AOC-D subtotal document: XML on one line after the declaration.
str aoc_d_body(const str& amount, const str& currency);
// The member "currency" of the data of the domain's billing plan.
str domain_currency(int32_t domain);
// The music on hold the other party of an external call hears when leg
// holds: the domain's source until the owning account's choice is read.
void owner_moh_source(int32_t leg, int32_t domain, str& source, str& seek, int32_t& volume, int32_t& row_id);
