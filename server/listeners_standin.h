// The control side's listening sockets as start-up opens them: the TCP
// listeners (re-checked every 120 seconds), the UDP service sockets of SNMP,
// syslog intake, TFTP and SIP, and the tunnel client.
//
// Stand-in until the listener subsystem exists: the UDP openers open one IPv4
// socket on the port of their setting when it holds a port number and none
// otherwise; the TCP listener routine opens no listener yet and only keeps
// its 120-second re-check armed; the tunnel client is not started.
//
// The socket tables belong to this module; they are opened on the control
// side (start-up, or ctrl_run_mutex held) and polled by the control loop.
#pragma once

#include <list>
#include <map>

#include "foundation/udp_socket.h"

// The control side's reader of the port settings. The listeners run on the
// control side and open their sockets before the server side has handled
// the setting messages, so they cannot use the server's copy; the program
// sets this at start-up, and the default knows no setting (empty text).
extern str (*read_listener_setting)(int index);

extern std::list<udp_socket> snmp_sockets;
extern std::list<udp_socket> syslog_sockets;
extern std::list<udp_socket> tftp_sockets;
extern std::map<int, udp_socket> sip_udp_sockets;  // by number, in address order

// Opens, keeps or closes the TCP listeners by their port settings and re-arms
// itself 120 seconds later. The caller holds ctrl_run_mutex.
void http_set_port();

void open_snmp_sockets();
void open_syslog_sockets();
void open_tftp_sockets();
void open_sip_udp_sockets();

// Starts the tunnel client for the setting tunnel_server; nothing when empty.
void setup_tunnel();
