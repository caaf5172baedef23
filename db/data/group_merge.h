// Merging of equal permission groups of one domain: two groups with the same
// scope and the same words become one with the members of both, and two
// with the same scope and the same members become one with the words of
// both. The absorbing group keeps its id and loses its name; the other is
// deleted.
//
// Used by the permission migration at start-up; main thread, no lock of its
// own (the group tables belong to the table database).
#pragma once

#include <cstdint>

// Tries every ordered pair of the domain's groups, taken once in ascending
// id order, skipping groups deleted earlier in the pass.
void merge_equal_groups(int32_t domain);
// Merges b into a when one of the two rules holds; true when b was deleted.
bool merge_groups(int32_t a, int32_t b);
// Same scope word; for "specific" and "except" also the same access accounts.
bool groups_same_scope(int32_t a, int32_t b);
// Same number of permission rows and the same set of words.
bool groups_same_permissions(int32_t a, int32_t b);
// Same number of member rows and the same set of member accounts.
bool groups_same_members(int32_t a, int32_t b);
