// The process start and the start-up sequence of tellmar: detaching from the
// terminal, the respawn supervisor, seeding the C library generator, the
// preparation of the process (system log, signals, IP families), and the
// fixed order in which the data and configuration are loaded before the
// control thread starts serving.
//
// Everything here runs once, on the initial thread, before any other thread
// exists; start_time_ns and key_log_socket (crypto/key_log.h) are set here
// and only read afterwards (the key-log socket by the TLS handshake on the
// control side).
#pragma once

#include <cstdint>
#include <vector>

#include "crypto/key_log.h"
#include "foundation/ip_address.h"
#include "foundation/str.h"

struct start_options;

extern uint64_t start_time_ns;  // monotonic ns when loading ended; 0 before

// Ends the process with logging switched off: after exit handlers, or at
// once without them.
[[noreturn]] void end_process(int status);
[[noreturn]] void end_process_now(int status);

// Closes the standard streams (reopened on /dev/null) and forks. The parent
// writes the child's process id to pid_file (when not empty) and ends with
// status 0; only the child returns. A failed fork ends with status 2.
void daemonise(const str& pid_file);

// The server's words: the first word, every further word except
// "--respawn" and "--no-daemon", then "--no-daemon".
std::vector<str> respawn_arguments(int argc, char** argv);
// The first word when it is an absolute path, else the running program
// file when the system tells it, else the first word.
str respawn_program_file(const str& first_word);
// Starts the server again and again, 5 seconds after each one ended. Returns
// only in a child whose program file could not be executed, which then runs
// the server itself. A failed fork ends with status 2.
void respawn_supervisor(int argc, char** argv);

// Seeds the C library generator with four bytes of /dev/urandom; keeps the
// initial seed when the device cannot be opened.
void seed_random();
void core_dump_hook();

// Whether a UDP socket can be opened on the IPv6 any address.
bool ipv6_available();

// Installs the hooks of the lower layers (hooks.h), detaches or announces
// itself, becomes the respawn supervisor when asked, and prepares the
// process; logging is on afterwards. Returns the wall-clock ms taken before
// detaching, which the start-up compares against.
uint64_t process_start(const start_options& options, int argc, char** argv);

// Loads everything in its fixed order, up to but not including run_server.
void run_startup_sequence(const start_options& options, uint64_t start_ms);

// Start-up steps with their own rules.
void apply_log_level_override(int32_t level);          // negative: nothing
void apply_port_overrides(const start_options& options);  // 0: that port is kept
void log_startup_duration(uint64_t start_ms, uint64_t now_ms);
void warn_if_key_log_file();

// "address:port" with an IP address (not 0.0.0.0) and a port of 1 to 65535.
bool parse_key_log_destination(const str& text, ip_endpoint& destination);
// Opens key_log_socket towards the destination, or logs why it cannot.
void open_key_log_destination(const str& text);
