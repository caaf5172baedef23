// Server-side services that start-up needs before their subsystems exist:
// the file-writer thread.
//
// Stand-in: the file writer only idles, on its own thread.
#pragma once

// Entry of the file-writer thread (audio playback and recording files); the
// argument is ignored and the function never returns.
void* file_writer_thread(void* unused);
