// The server's ordered list of offered codecs, rebuilt from the setting
// codec_preference.
//
// Stand-in until the codec list exists: the rebuild keeps no list. A test
// sees each rebuild through codec_preference_rebuild_observer, which the
// program leaves null. Server side, srv_run_mutex held.
#pragma once

extern void (*codec_preference_rebuild_observer)();

void build_codec_preference();
