// The script engine as start-up needs it: created once after the database
// load, and the start-up script run once before the settings are posted.
//
// Stand-in until the scripting subsystem exists: there is no engine and no
// script runs. Control side only.
#pragma once

void init_scripting();
void js_pbx_init();
