// Handing trunks over to the server side: every trunk row becomes one
// set-up message (kind 61) with the cells the server's trunk object needs
// and the names of its domain; a deleted row becomes one delete message
// (kind 13). The server never reads table trunks, so every hand-over sends
// the whole configuration.
//
// Control side only: ctrl_run_mutex held by the caller, except init_trunks,
// which takes it itself.
#pragma once

#include <cstdint>

#include "bus/post_trunk.h"
#include "foundation/str.h"

// The trunk's configuration from its row, its domain's names and codes and
// the account names it serves. False when the row is gone. A row without a
// line secret gets one here, saved without handing the row over again.
bool read_trunk_setup(int32_t trunk_id, trunk_setup& out);

// Posts the trunk's set-up message; a missing row posts nothing.
void setup_trunk(int32_t trunk_id);
// setup_trunk for every trunk of the domain, by ascending row id.
void refresh_domain_trunks(int32_t domain_id);
// At start: empties every trunk's reported status, hands every trunk over
// and from then on hands over each saved or deleted row.
void init_trunks();
// The change hook of table trunks.
void trunk_table_changed(const str& table_name, int32_t id);

// The domain's names (table domain_alias), joined by single blanks.
str domain_names_list(int32_t domain_id);
// The account names the trunk serves: every alias of the domain bound to
// this trunk, and every other alias of the domain that is not a "+" number;
// sorted bytewise, each once, joined by single blanks.
str trunk_alias_names_list(int32_t domain_id, int32_t trunk_id);
