// Server-side services that start-up needs before the SIP and RTP server
// core exists: the call-leg table sizing, the down-queue flush, the loops of
// the SIP DNS and SIP timer threads (the media thread's is
// server/core/media_loop.h), the SIP DNS thread's resolver sockets, the codec
// registry and the file-writer thread.
//
// Stand-in: the loops serve the SIP timer queue or the
// resolver sockets (SIP DNS) under srv_run_mutex and otherwise idle; the
// down queue is handed over as it should be, but nothing on the server side
// reads the messages yet, so they are dropped there. The thread loops run on
// their own threads and never return; the rest runs on the initial thread
// during start-up or on the control side.
#pragma once

#include "foundation/udp_socket.h"

// The SIP DNS thread's resolver sockets (IPv4 on 0.0.0.0, IPv6 on ::),
// opened by its entry function; closed ones are not polled.
extern udp_socket resolver_socket4;
extern udp_socket resolver_socket6;

// Sizes the call-leg table to its 1024 slots; once, before any thread.
void reserve_call_ports();

// When messages wait in the down queue, schedules their delivery to the
// server side on the SIP timer queue. The caller holds ctrl_run_mutex.
void kadmel_flush();

// Thread loops; none returns.
void run_kadmel_sip();
void run_kadmel_sip_timer();

// Registers the known codec names and the default payload types; once.
void init_codecs();

// Entry of the file-writer thread (audio playback and recording files); the
// argument is ignored and the function never returns.
void* file_writer_thread(void* unused);
