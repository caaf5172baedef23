// The host's network information: interfaces with their IPv4 addresses and
// netmasks, Ethernet MAC addresses, the system's public address, the routing
// list, the DNS servers and the default search domain; and the answer to the
// question which local address a destination sees (get_ip_adr,
// get_ip_replacement), cached per destination.
//
// All state here is global and guarded by net_info_mutex (check-level word
// "ip"); every thread may call the operations, each of which takes the mutex
// itself unless noted. Lock order: ctrl_run_mutex before net_info_mutex; while
// holding it this module takes only the log mutex and the str pool lock.
// Addresses are binary str values (4 or 16 bytes, see ip_address.h).
#pragma once

#include <map>
#include <set>
#include <vector>

#include "foundation/str.h"

class mutex;

struct ip_route {
  str network;  // already masked
  str mask;     // same length as network
  str local;    // local address for destinations in the network; never an any address
};

extern std::vector<ip_route> routing_list;
extern str public_ip;  // empty until known
extern mutex net_info_mutex;
extern std::map<str, str> interface_addresses;  // name -> dotted IPv4 text
extern std::map<str, str> interface_netmasks;   // name -> dotted IPv4 netmask
extern std::set<str> mac_addresses;             // 6-byte addresses of usable Ethernet interfaces
extern std::map<str, str> ip_adr_cache;         // destination -> local address, never empty
extern str dns_servers_setting;                 // value of the setting dns_server last applied
extern std::vector<str> dns_servers;            // in order, no address twice
extern str default_domain;
extern str resolv_conf_path;  // "/etc/resolv.conf"

// Whether IPv4 and IPv6 are in use (command-line switches; IPv6 is switched
// off at start when no IPv6 socket can be opened). Written only at start-up.
extern bool ipv4_enabled;
extern bool ipv6_enabled;

// The local address the destination sees: the first matching route, else the
// kernel's choice for a datagram socket connected to it; empty when neither
// gives one. Answers are cached.
str get_ip_adr(const str& destination);
// For sockets bound to a specific address: a matching route's local address,
// else the default.
str get_ip_replacement(const str& destination, const str& default_address);
int ip_adr_cache_size();  // read without the mutex, for statistics

// Scans the interfaces, rebuilds the routing list from the setting and reads
// the DNS servers. Falls back to the LLMNR multicast addresses when no DNS
// server is known.
void init_ip();
std::map<str, str> get_system_ip_addresses();
// The MAC addresses as 12 upper-case hex digits each, joined by one blank.
str get_mac_info();
// Stores a new public address in publicip.txt and rebuilds the routes; true
// when it changed. The caller holds ctrl_run_mutex.
bool set_public_ip(const str& address);
// Rebuilds the routing list from its setting text and empties the cache.
bool update_ip_routing_list(const str& text);
// Rebuilds the routing list from the setting ip_routing_list, keeping the
// cache. Only inside init_ip (the caller holds ctrl_run_mutex and
// net_info_mutex).
void init_explicit_routing();
// The text of the setting ip_routing_list, read by set_public_ip and
// init_explicit_routing. Set once at start-up by the settings store's owner;
// the default gives no explicit routes (empty text).
extern str (*read_ip_routing_list)();

// Applies the setting dns_server: blank-separated IP literals (host names are
// ignored); empty means the servers of resolv.conf.
void set_dns_servers(const str& text);
std::vector<str> get_dns_servers();
str get_default_domain();
// Rereads resolv.conf when no DNS server is configured and its contents
// changed. The caller holds net_info_mutex.
void update_resolv_conf();
// Appends a server unless present. The caller holds net_info_mutex.
void add_dns_server(const str& address);

// Reads resolv.conf text: the addresses of the "nameserver" lines that are IP
// literals, in order, and the first domain of the last "search" line. Pure;
// any bytes are accepted.
void parse_resolv_conf(const str& text, std::vector<str>& servers, str& domain);
