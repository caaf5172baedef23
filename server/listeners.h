// The control side's listening sockets: the TCP listeners of the web
// server, LDAP, SIP over TCP and TLS and FTP (bound_ports, reconciled with
// their seven port settings at start, after an in-process restart and every
// 120 seconds), and the UDP sockets of SNMP, syslog intake, TFTP and SIP
// (opened at start and, for TFTP and SIP, after an in-process restart, when
// their setting changed; a socket that failed to open is tried again with
// every 120-second run until it opens).
//
// Port settings are lists of entries separated by blanks, each a bare port
// (one socket on 0.0.0.0 and one on [::], as IPv4 and IPv6 are enabled) or
// host:port with an IPv4 address or an IPv6 address in brackets. A port
// outside 1 to 65535 is replaced by the default port of its own service.
//
// Threads: control side only (control thread, callback thread), with
// ctrl_run_mutex held; the socket tables are polled by the control loop
// under the same mutex. Settings come through read_listener_setting.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/str.h"
#include "foundation/udp_socket.h"
#include "server/bound_ports.h"
#include "server/control_settings.h"

// ---- TCP listeners ----

// Re-reads the seven port settings, reconciles every listener group, tries
// the UDP sockets that failed again and re-arms itself 120 seconds later.
void http_set_port();
// Reconciles one group (the listeners of that TLS flag and kind) with its
// setting; default_port replaces a bad port.
void http_set_port2(const str& setting, bool tls, int32_t kind, int32_t default_port);
// Appends the bind entries ("0.0.0.0/80", "[::]/80", "192.0.2.1/8080",
// "2001:db8::5/8080") of a port setting, in order.
void parse_bind_list(const str& setting, std::vector<str>& binds);
// The address and port of a bind entry; a port outside 1 to 65535 becomes
// default_port, logged with the prefix ("HTTP", "SIP", ...).
ip_endpoint bind_endpoint(const str& bind_text, int32_t default_port, const char* prefix);
// The configured web ports (not the bound ones): the first port of
// ip_http_port / ip_https_port, 80 / 443 when none or a bad one is given.
int32_t http_port_number();
int32_t https_port_number();
// host[:port] under which the web server is reached from the network
// towards the destination address: the local address the host would use
// (IPv6 in brackets), or localhost, with the configured port unless it is
// the scheme's default.
str http_identity(const str& destination, bool https);

// ---- UDP service sockets ----

extern std::list<udp_socket> snmp_sockets;
extern std::list<udp_socket> syslog_sockets;
extern std::list<udp_socket> tftp_sockets;
// By number: the position of the socket's bind entry in the setting, so a
// socket that failed leaves a gap until it opens.
extern std::map<int, udp_socket> sip_udp_sockets;

// (Re)open one service's sockets when its setting text differs from the
// text they were last opened from.
void open_snmp_sockets();
void open_syslog_sockets();
void open_tftp_sockets();
void open_sip_udp_sockets();
// Opens the sockets of the current settings that failed before; each that
// fails again is logged again.
void retry_udp_sockets();
// Closes every UDP service socket and forgets the texts they were opened
// from (tests).
void close_udp_sockets();

// Whether a packet's text carries a digest answer ("response=", exact case).
bool has_digest_response(const str& text);
