#include "db/upgrades_standin.h"

void check_recording_timestamps() {}

void load_button_profiles() {}

void migrate_permissions_to_groups() {}
