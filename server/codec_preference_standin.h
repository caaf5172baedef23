// The server's ordered list of offered codecs, rebuilt from the setting
// codec_preference.
//
// Stand-in under the server settings' name for load_codec_preference, which
// does the rebuild. A test sees each rebuild through
// codec_preference_rebuild_observer, which the program leaves null. Server
// side, srv_run_mutex held.
#pragma once

extern void (*codec_preference_rebuild_observer)();

void build_codec_preference();
