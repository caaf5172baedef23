// Syslog: the client that sends every system-log line as one UDP datagram to
// the server of the setting syslog_server_ip, and the host's own system log
// for a few administrative events.
//
// The client is one global object. syslog_set_server runs on the control
// side; syslog_send runs on the logging thread. The socket and host name are
// guarded by the client's own mutex, so a change of destination never lets a
// send use a socket that is being reopened. Neither call holds that mutex
// while it logs.
#pragma once

#include <ctime>

#include "foundation/ip_address.h"
#include "foundation/str.h"

// True once a destination is set; read by the logger under log_mutex.
bool syslog_enabled();

// "host:port" (IPv4 or bracketed IPv6 literal, port 514 when missing); an
// empty text disables sending.
void syslog_set_server(const str& text);
// Send one line (priority 128 + severity of level, local time, host name,
// text, extra), cut to 1024 bytes; does nothing while disabled.
void syslog_send(int level, const str& text, const str& extra, const struct tm& local);
// Where the lines go; empty before a destination was first set.
ip_endpoint syslog_destination();
void syslog_set_hostname();
str syslog_host_name();

// Priority 128 + severity: 0-4 as is, 5 and 6 give 5, 7 gives 6, 8 and above 7.
int syslog_priority(int level);
// The datagram text for a line, before the 1024-byte cut.
str syslog_line(int level, const str& text, const str& extra, const struct tm& local,
                const str& host_name);

// The host's own system log (identity "PBX", process id, daemon facility).
void open_system_log();
void syslog_message(const str& text);
