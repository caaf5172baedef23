#include "foundation/net_info.h"

#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/if_packet.h>
#include <net/if_arp.h>
#else
#include <net/if_dl.h>
#include <net/if_types.h>
#endif

#include <cstring>

#include "foundation/encoding.h"
#include "foundation/file_util.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"
#include "foundation/text_constants.h"

// Made in this order at start-up.
std::vector<ip_route> routing_list;
str public_ip;
mutex net_info_mutex;
std::map<str, str> interface_addresses;
std::map<str, str> interface_netmasks;
std::set<str> mac_addresses;
std::map<str, str> ip_adr_cache;
str dns_servers_setting;
std::vector<str> dns_servers;
str default_domain;
str resolv_conf_path("/etc/resolv.conf");

bool ipv4_enabled = true;
bool ipv6_enabled = true;

namespace {

str no_routing_list() { return str(); }

}  // namespace

str (*read_ip_routing_list)() = no_routing_list;

namespace {

const char public_ip_file[] = "publicip.txt";

// resolv.conf as last read; "known" is false before the first reading and
// after set_dns_servers forgets it, so that even an empty or missing file
// then rebuilds the list.
str resolv_conf_contents;
bool resolv_conf_known = false;

// (destination AND mask) == network, with the AND as long as the longer
// operand and zero past the shorter one; no allocation.
bool route_matches(const ip_route& route, const str& destination) {
  int n = destination.length();
  if (route.network.length() != n) return false;
  int m = route.mask.length();
  if (m > n) return false;
  const unsigned char* d = reinterpret_cast<const unsigned char*>(destination.data());
  const unsigned char* k = reinterpret_cast<const unsigned char*>(route.mask.data());
  const unsigned char* w = reinterpret_cast<const unsigned char*>(route.network.data());
  for (int i = 0; i < n; ++i) {
    unsigned char v = i < m ? static_cast<unsigned char>(d[i] & k[i]) : 0;
    if (v != w[i]) return false;
  }
  return true;
}

// The caller holds net_info_mutex.
str route_for(const str& destination) {
  for (const ip_route& route : routing_list)
    if (route_matches(route, destination)) return route.local;
  return str();
}

void add_route(const str& network, const str& mask, const str& local) {
  if (local.empty() || is_any_address(local)) return;
  routing_list.push_back(ip_route{network, mask, local});
}

// The public address, loaded from publicip.txt on first use. The caller
// holds net_info_mutex.
const str& known_public_ip() {
  if (public_ip.empty()) {
    str text = read_file(str(public_ip_file), true).trim_set(white_space);
    public_ip = parse_ip_adr(text);
  }
  return public_ip;
}

// Appends the routes of a routing list text. The caller holds net_info_mutex.
void parse_routing_list(const str& text) {
  static const str word_private("private");
  static const str word_public("public");
  for (const str& piece : split_str(text, ' ')) {
    if (piece.empty()) continue;
    str word = piece.to_lower();
    if (word == word_private) {
      for (const auto& entry : interface_addresses) {
        str address = parse_ip_adr(entry.second);
        if (!is_private_ip(address)) continue;
        auto netmask = interface_netmasks.find(entry.first);
        if (netmask == interface_netmasks.end()) continue;
        str mask = parse_ip_adr(netmask->second);
        add_route(address & mask, mask, address);
      }
      continue;
    }
    if (word == word_public) {
      const str& address = known_public_ip();
      if (!address.empty() && !is_any_address(address))
        add_route(ipv4_any, ipv4_any, address);
      continue;
    }
    std::vector<str> parts = split_str(word, '/');
    if (parts.size() >= 3) {
      str network = parse_ip_adr(parts[0]);
      str mask = parse_ip_adr(parts[1]);
      // A network or mask that is no address would widen into a route for
      // every destination of the family.
      if (network.empty() || mask.empty() || network.length() != mask.length()) {
        if (should_log(log_cat_general, 1))
          log_add_message_global(log_cat_general, 1, 0,
                                 str::format("Routing entry %s has no valid network and mask; ignored",
                                             fmt_str(piece)),
                                 empty_str);
        continue;
      }
      str local = parts[2] == word_public ? known_public_ip() : parse_ip_adr(parts[2]);
      add_route(network & mask, mask, local);
    } else {
      add_route(ipv4_any, ipv4_any, parse_ip_adr(parts[0]));
    }
  }
}

// The local address of a datagram socket connected to the destination (no
// packet is sent); empty when the kernel has no route.
str probe_local_address(const str& destination) {
  str answer;
  bool v6 = destination.length() == 16;
  int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return answer;
  int rc;
  if (v6) {
    sockaddr_in6 sa;
    memset(&sa, 0, sizeof sa);
    sa.sin6_family = AF_INET6;
    sa.sin6_port = htons(5060);
    memcpy(&sa.sin6_addr, destination.data(), 16);
    rc = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  } else {
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(5060);
    if (destination.length() >= 4) memcpy(&sa.sin_addr, destination.data(), 4);
    rc = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  }
  if (rc == 0) {
    sockaddr_storage ss;
    socklen_t len = sizeof ss;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) == 0) {
      if (ss.ss_family == AF_INET6)
        answer = str(&reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr, 16);
      else if (ss.ss_family == AF_INET)
        answer = str(&reinterpret_cast<sockaddr_in*>(&ss)->sin_addr, 4);
    }
  }
  ::close(fd);
  return answer;
}

bool usable_mac(const unsigned char* a) {
  bool zero = true;
  for (int i = 0; i < 6; ++i)
    if (a[i]) zero = false;
  if (zero) return false;
  if (a[0] != 0) return true;
  if (a[1] == 0 && a[2] == 0) return false;
  if (a[1] == 0x1a && a[2] == 0x1b) return false;
  if (a[1] == 0x2a && a[2] == 0x2b) return false;
  return true;
}

// The IPv4 address and netmask of an interface as dotted text, by name.
bool interface_ipv4(int fd, const char* name, str& address, str& netmask) {
  if (strlen(name) >= IFNAMSIZ) return false;
  ifreq request;
  memset(&request, 0, sizeof request);
  strncpy(request.ifr_name, name, IFNAMSIZ - 1);
  if (ioctl(fd, SIOCGIFADDR, &request) != 0) return false;
  char text[INET_ADDRSTRLEN];
  const sockaddr_in* sa = reinterpret_cast<const sockaddr_in*>(&request.ifr_addr);
  if (!inet_ntop(AF_INET, &sa->sin_addr, text, sizeof text)) return false;
  address = str(text);
  memset(&request, 0, sizeof request);
  strncpy(request.ifr_name, name, IFNAMSIZ - 1);
  if (ioctl(fd, SIOCGIFNETMASK, &request) != 0) return false;
  sa = reinterpret_cast<const sockaddr_in*>(&request.ifr_netmask);
  if (!inet_ntop(AF_INET, &sa->sin_addr, text, sizeof text)) return false;
  netmask = str(text);
  return true;
}

// Reads the interfaces; the caller holds net_info_mutex.
void scan_interfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || !entry->ifa_name) continue;
#if defined(__linux__)
    if (entry->ifa_addr->sa_family != AF_PACKET) continue;
    const sockaddr_ll* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    if (link->sll_hatype == ARPHRD_ETHER && link->sll_halen == 6 && usable_mac(link->sll_addr))
      mac_addresses.insert(str(link->sll_addr, 6));
#else
    if (entry->ifa_addr->sa_family != AF_LINK) continue;
    const sockaddr_dl* link = reinterpret_cast<const sockaddr_dl*>(entry->ifa_addr);
    const unsigned char* mac = reinterpret_cast<const unsigned char*>(LLADDR(link));
    if (link->sdl_type == IFT_ETHER && link->sdl_alen == 6 && usable_mac(mac))
      mac_addresses.insert(str(mac, 6));
#endif
    if (fd < 0) continue;
    str address, netmask;
    if (!interface_ipv4(fd, entry->ifa_name, address, netmask)) continue;
    str name(entry->ifa_name);
    interface_addresses[name] = address;
    interface_netmasks[name] = netmask;
    if (should_log(log_cat_general, 7))
      log_add_message_global(log_cat_general, 7, 0,
                             str::format("Found Interface %s with IP %s/%s", fmt_str(name),
                                         fmt_str(address), fmt_str(netmask)),
                             empty_str);
  }
  if (fd >= 0) ::close(fd);
  freeifaddrs(list);
}

}  // namespace

str get_ip_adr(const str& destination) {
  net_info_mutex.lock("get_ip_adr", 1);
  auto cached = ip_adr_cache.find(destination);
  if (cached != ip_adr_cache.end()) {
    str answer = cached->second;
    net_info_mutex.unlock("get_ip_adr", 2);
    return answer;
  }
  for (const ip_route& route : routing_list) {
    if (!route_matches(route, destination)) continue;
    str answer = route.local;
    if (!answer.empty()) ip_adr_cache[destination] = answer;
    net_info_mutex.unlock("get_ip_adr", 3);
    return answer;
  }
  net_info_mutex.unlock("get_ip_adr", 4);
  // The probe is a few system calls: other threads may use the lists meanwhile.
  str answer = probe_local_address(destination);
  if (!answer.empty()) {
    net_info_mutex.lock("get_ip_adr", 5);
    ip_adr_cache[destination] = answer;
    net_info_mutex.unlock("get_ip_adr", 6);
  }
  return answer;
}

str get_ip_replacement(const str& destination, const str& default_address) {
  if (destination.empty() || is_any_address(destination)) return default_address;
  mutex_guard guard(net_info_mutex, "get_ip_replacement");
  auto cached = ip_adr_cache.find(destination);
  if (cached != ip_adr_cache.end()) return cached->second;
  str answer = route_for(destination);
  if (answer.empty()) return default_address;
  ip_adr_cache[destination] = answer;
  return answer;
}

int ip_adr_cache_size() { return static_cast<int>(ip_adr_cache.size()); }

void init_ip() {
  mutex_guard guard(net_info_mutex, "init_ip");
  mac_addresses.clear();
  scan_interfaces();
  init_explicit_routing();
  update_resolv_conf();
  if (dns_servers.empty()) {
    if (ipv6_enabled) add_dns_server(parse_ip_adr(str("FF02::1:3")));
    if (ipv4_enabled) add_dns_server(parse_ip_adr(str("224.0.0.252")));
  }
}

std::map<str, str> get_system_ip_addresses() {
  mutex_guard guard(net_info_mutex, "get_system_ip_addresses");
  init_ip();
  return interface_addresses;
}

str get_mac_info() {
  mutex_guard guard(net_info_mutex, "get_mac_info");
  str out;
  for (const str& mac : mac_addresses) {
    if (!out.empty()) out.append_char(' ');
    out += hex_encode(mac, true);
  }
  return out;
}

bool set_public_ip(const str& address) {
  ctrl_run_mutex.must_own("set_public_ip", 1);
  net_info_mutex.lock("set_public_ip", 1);
  bool changed = address != public_ip;
  if (changed) {
    public_ip = address;
    write_file(ip_adr_to_string(address, true), str(public_ip_file));
  }
  net_info_mutex.unlock("set_public_ip", 2);
  if (changed) update_ip_routing_list(read_ip_routing_list());
  return changed;
}

bool update_ip_routing_list(const str& text) {
  mutex_guard guard(net_info_mutex, "update_ip_routing_list");
  routing_list.clear();
  ip_adr_cache.clear();
  if (!text.empty()) parse_routing_list(text);
  return true;
}

void init_explicit_routing() {
  ctrl_run_mutex.must_own("init_explicit_routing", 1);
  net_info_mutex.must_own("init_explicit_routing", 2);
  routing_list.clear();
  parse_routing_list(read_ip_routing_list());
}

void set_dns_servers(const str& text) {
  mutex_guard guard(net_info_mutex, "set_dns_servers");
  if (text == dns_servers_setting) return;
  dns_servers_setting = text;
  if (text.empty()) {
    resolv_conf_contents.clear();
    resolv_conf_known = false;
    update_resolv_conf();
    return;
  }
  default_domain.clear();
  dns_servers.clear();
  for (const str& word : split_str(text, ' ')) {
    if (word.empty() || is_host_name(word)) continue;
    str address = parse_ip_adr(word);
    if (!address.empty()) add_dns_server(address);
  }
  update_resolv_conf();
}

std::vector<str> get_dns_servers() {
  mutex_guard guard(net_info_mutex, "get_dns_servers");
  update_resolv_conf();
  return dns_servers;
}

str get_default_domain() {
  mutex_guard guard(net_info_mutex, "get_default_domain");
  update_resolv_conf();
  return default_domain;
}

void update_resolv_conf() {
  net_info_mutex.must_own("update_resolv_conf", 1);
  if (!dns_servers_setting.empty()) return;
  str contents = read_file(resolv_conf_path, true);
  if (resolv_conf_known && contents == resolv_conf_contents) return;
  resolv_conf_contents = contents;
  resolv_conf_known = true;
  dns_servers.clear();
  default_domain.clear();
  std::vector<str> servers;
  str domain;
  parse_resolv_conf(contents, servers, domain);
  for (const str& server : servers) add_dns_server(server);
  default_domain = domain;
}

void add_dns_server(const str& address) {
  net_info_mutex.must_own("add_dns_server", 1);
  for (const str& known : dns_servers)
    if (known == address) return;
  dns_servers.push_back(address);
  if (should_log(log_cat_general, 1))
    log_add_message_global(log_cat_general, 1, 0,
                           str::format("Adding DNS server %s to the dns server list",
                                       fmt_str(ip_adr_to_string(address, true))),
                           empty_str);
}

void parse_resolv_conf(const str& text, std::vector<str>& servers, str& domain) {
  static const str separators(" \t\r\n");
  static const str word_nameserver("nameserver");
  static const str word_search("search");
  str rest = text;
  while (!rest.empty()) {
    int32_t before = rest.length();
    str line = rest.pop_line();
    if (rest.length() >= before) break;  // no progress: never loop on odd input
    str word0 = line.field_by_set(0, separators);
    if (word0 == word_nameserver) {
      str word1 = line.field_by_set(1, separators);
      str address = word1.empty() || is_host_name(word1) ? str() : parse_ip_adr(word1);
      if (!address.empty()) servers.push_back(address);
    } else if (word0 == word_search) {
      domain = line.field_by_set(1, separators);
    }
  }
}
