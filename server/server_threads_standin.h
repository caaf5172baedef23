// Server-side services that start-up needs before the SIP and RTP server
// core has them: the loops of the SIP DNS and media threads, the SIP DNS
// thread's resolver sockets, the codec registry and the file-writer thread.
//
// Stand-in: the loops serve the media timer queue or the resolver sockets
// (SIP DNS) under srv_run_mutex and otherwise idle. The thread loops run on
// their own threads and never return; the rest runs on the initial thread
// during start-up.
#pragma once

#include "foundation/udp_socket.h"

// The SIP DNS thread's resolver sockets (IPv4 on 0.0.0.0, IPv6 on ::),
// opened by its entry function; closed ones are not polled.
extern udp_socket resolver_socket4;
extern udp_socket resolver_socket6;

// Thread loops; none returns.
void run_kadmel_sip();
void run_kadmel_rtp();

// Registers the known codec names and the default payload types; once.
void init_codecs();

// Entry of the file-writer thread (audio playback and recording files); the
// argument is ignored and the function never returns.
void* file_writer_thread(void* unused);
