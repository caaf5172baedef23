// regex: the small regular-expression engine of dial plans, rewrite rules and
// provisioning matches.
//
// Byte-oriented, leftmost match only, and no backtracking into a choice once
// made: a quantified atom stops at the smallest count at which the rest of
// its sequence matches (or repeats as far as it can when nothing follows it),
// the first alternative that consumes something wins, and groups are numbered
// in the order their matches succeed. There are no class escapes; a backslash
// makes the next byte literal. The anchors "^" and "$" match the start and
// end of the text (and the literal bytes "^" and "$").
//
// Every failure gives the empty text: no match, an empty pattern or subject,
// a malformed pattern (a "[" without "]", a "(" without its ")"), and a
// pattern that is too costly. Each call is bounded, since the trial of the
// rest before every repetition makes nested or repeated quantifiers
// exponential: at most regex_step_limit units of work (one unit per atom
// tried, per sub-match started and per 16 pattern bytes scanned again; a few
// milliseconds of CPU) and at most regex_depth_limit nested sub-matches
// (groups inside groups, quantified atoms in one sequence). Beyond either the
// call gives up, logs one line and returns the empty text. Dial-plan
// patterns on dialled numbers use a few hundred units.
//
// Reentrant: every call builds its own state and only reads its arguments,
// so any thread may call these functions.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

constexpr int64_t regex_step_limit = 1000000;
constexpr int32_t regex_depth_limit = 256;

// Single-byte variables that a replacement names with a backslash ("\r").
class regex_variables {
 public:
  void set(unsigned char key, const str& value);
  const str* find(unsigned char key) const;
  bool empty() const { return entries_.empty(); }

 private:
  struct entry {
    unsigned char key;
    str value;
  };
  std::vector<entry> entries_;
};

// The text of the first match of pattern in text, empty when none.
str regex_find(const str& text, const str& pattern, bool ignore_case);

// Applies "<d>pattern<d>replacement<d>flags" (d any byte; flag "i" ignores
// case): the result is the expanded replacement of the first match alone,
// empty without a match. "\1" to "\9" insert groups, "\x" the variable x or
// else the byte x; an empty replacement gives the matched text.
str regex_replace(const str& text, const str& expression);
str regex_substitute(const str& text, const str& expression, const regex_variables& variables);

// The same under a tighter budget, for expressions that come from outside
// (DNS answers): at most step_limit units of work (never more than
// regex_step_limit). too_costly tells a call that gave up on its budget or
// depth apart from one that found no match; both give the empty text.
str regex_replace_within(const str& text, const str& expression, int64_t step_limit,
                         bool& too_costly);
str regex_substitute_within(const str& text, const str& expression, const regex_variables& variables,
                            int64_t step_limit, bool& too_costly);
