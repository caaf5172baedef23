// The default music-on-hold sources: a database without any row in table
// mohs gets one source for each of the three music files of the prompts.
//
// Called by the data checks of the database load (start-up, or the control
// side with ctrl_run_mutex held).
#pragma once

// Creates "moh.wav", "moh2.wav" and "moh3.wav" as file sources when mohs is
// empty; a table with any row is left as it is.
void create_default_mohs();
