// The feature codes that a new domain starts with: one dialled code per
// code column of the domain's `domains` row. The star-code handler matches
// dialled digits against these columns; this file only fills them in.
//
// Writes the global table `domains`; control side only (ctrl_run_mutex
// held, or start-up before the threads run).
#pragma once

#include <cstdint>

// One default code and the `domains` column that receives it.
struct default_star_code {
  const char* code;
  const char* column;
};

// The defaults in the order in which they are written.
extern const default_star_code default_star_codes[];
extern const int default_star_code_count;

// Writes every default code into the domain's row, whatever the row held,
// and saves the row once.
void set_default_star_codes(int32_t domain_id);
