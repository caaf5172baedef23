// The CSTA server's in-memory table as start-up registers it.
//
// Stand-in until the CSTA server exists: there is no table. Control side.
#pragma once

// Registers the columns "i", "u", "d" and "m" of the CSTA table.
void register_csta_columns();
