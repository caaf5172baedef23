// The start of the control thread: run_server turns the main thread into
// the control thread once start-up has loaded the data. It opens the first
// service sockets, starts the other threads, takes ctrl_run_mutex for good,
// reports the start (with the reason the previous run left in reboot.txt),
// arms the periodic jobs, opens the remaining service sockets and enters
// the poll loop.
//
// Runs once on the main thread. start_reason and start_location are
// control-side values: read with ctrl_run_mutex held once the threads run.
#pragma once

#include <map>

#include "foundation/str.h"

extern str start_reason;    // why the previous run ended; "unknown" without reboot.txt
extern str start_location;  // last profiling location of a crashed run, else empty

// Never returns.
[[noreturn]] void run_server();

// Everything run_server does before it enters the poll loop; afterwards the
// calling thread holds ctrl_run_mutex.
void control_start();

// Opens the DHCP server's socket on the port of ip_dhcp_monitor, unless
// that is 0.
void open_dhcp_socket();

// The distinct address texts of the interfaces in byte order, one blank
// between them.
str host_address_list(const std::map<str, str>& interfaces);

// The reason and location recorded in reboot.txt: "unknown" and empty for
// empty content; otherwise the string members "reason" and "location", each
// empty when missing, not a string, or the content is no JSON object.
void read_start_reason(const str& content, str& reason, str& location);

// The text of the "PBX Start" notification.
str start_notification_text(const str& addresses, const str& reason, const str& location);
