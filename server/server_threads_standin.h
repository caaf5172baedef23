// Server-side services that start-up needs before their subsystems exist:
// the codec registry and the file-writer thread.
//
// Stand-in: nothing to register yet, and the file writer only idles. Both
// run on the initial thread during start-up or on their own thread.
#pragma once

// Registers the known codec names and the default payload types; once.
void init_codecs();

// Entry of the file-writer thread (audio playback and recording files); the
// argument is ignored and the function never returns.
void* file_writer_thread(void* unused);
