// The fixed catalogue of the system settings: name, default and kind of each
// setting, in index order. Read-only constants, shared by both halves of the
// process without a lock.
#pragma once

#include <cstdint>

// Stored encrypted in the settings file and withheld from listings.
constexpr uint8_t setting_secret = 1;
// Not written by the initialisation: keeps its current value across a new
// load of the database.
constexpr uint8_t setting_kept = 2;

struct setting_entry {
  const char* name;           // lower snake_case, unique
  const char* default_value;  // "" for the empty text
  uint8_t flags;              // setting_secret, setting_kept
};

// registry_size entries, index = setting number.
extern const setting_entry settings_catalogue[];
