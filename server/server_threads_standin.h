// Server-side services that start-up needs before the SIP and RTP server
// core has them: the loop of the media thread, the codec registry and the
// file-writer thread.
//
// Stand-in: the media loop serves the media timer queue under
// srv_run_mutex and otherwise idles. The thread loops run on their own
// threads and never return; the rest runs on the initial thread during
// start-up.
#pragma once

// Thread loop; never returns.
void run_kadmel_rtp();

// Registers the known codec names and the default payload types; once.
void init_codecs();

// Entry of the file-writer thread (audio playback and recording files); the
// argument is ignored and the function never returns.
void* file_writer_thread(void* unused);
