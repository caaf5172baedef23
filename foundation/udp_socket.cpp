#include "foundation/udp_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "foundation/log.h"
#include "foundation/net_info.h"
#include "foundation/text_constants.h"

namespace {

void log_line(int level, const str& text) {
  log_add_message_global(log_cat_general, level, 0, text, empty_str);
}

// The address text for log lines: empty for no address, IPv6 in brackets.
str address_text(const str& address) {
  return address.empty() ? str() : ip_adr_to_string(address, true);
}

}  // namespace

void set_nonblocking(int fd) {
  int on = 1;
  ioctl(fd, FIONBIO, &on);
}

int tos_from_name(const str& word) {
  int value = 0;
  int n = word.length();
  if (word.is_number()) {
    value = word.to_int();
  } else if (n == 3 && (word.at(0) | 0x20) == 'c' && (word.at(1) | 0x20) == 's') {
    value = (word.at(2) - '0') * 32;
  } else if (n == 4 && (word.at(0) | 0x20) == 'a' && (word.at(1) | 0x20) == 'f') {
    value = (word.at(2) - '0') * 32 + (word.at(3) - '0') * 8;
  } else if (n == 2 && (word.at(0) | 0x20) == 'e' && (word.at(1) | 0x20) == 'f') {
    value = 184;
  }
  if (value < 0) value = 0;
  if (value > 224) value = 224;
  return value;
}

udp_socket::udp_socket() : is_ipv6(false), fd_(-1) {}

udp_socket::udp_socket(const udp_socket& other)
    : is_ipv6(other.is_ipv6), fd_(other.fd_), destination(other.destination), local(other.local) {}

udp_socket::~udp_socket() { close(); }

void udp_socket::take(udp_socket& other) {
  if (&other == this) return;
  close();
  is_ipv6 = other.is_ipv6;
  fd_ = other.fd_;
  destination = other.destination;
  local = other.local;
  local_cache = other.local_cache;
  other.fd_ = -1;
  other.destination.clear();
  other.local.clear();
  other.is_ipv6 = false;
  other.local_cache.clear();
}

void udp_socket::close() {
  if (is_valid_fd(fd_)) {
    ::close(fd_);
    fd_ = -1;
  }
  local.clear();
  destination.clear();
  is_ipv6 = false;
  local_cache.clear();
}

bool udp_socket::open(int port, const str& address, bool report) {
  if (port < 0 || port > 65535) {
    if (should_log(log_cat_general, 0)) log_line(0, str("UDP: Illegal port number"));
    return false;
  }
  close();
  str text = address_text(address);
  is_ipv6 = address.length() == 16;
  const int level = report ? 7 : 9;
  int err = 0;
  bool bound;
  if (is_ipv6) {
    fd_ = socket(AF_INET6, SOCK_DGRAM, 0);
    if (!is_valid_fd(fd_)) {
      if (should_log(log_cat_general, 0)) log_line(0, str("UDP (IPv6): Could not open socket"));
      fd_ = -1;
      is_ipv6 = false;
      return false;
    }
    set_nonblocking(fd_);
    sockaddr_in6 sa;
    memset(&sa, 0, sizeof sa);
    sa.sin6_family = AF_INET6;
    sa.sin6_port = htons(static_cast<uint16_t>(port));
    memcpy(&sa.sin6_addr, address.data(), 16);
    if (is_any_address(address)) {
      int on = 1;
      setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    }
    bound = bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  } else {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (!is_valid_fd(fd_)) {
      err = errno;
      fd_ = -1;
      if (should_log(log_cat_general, 0)) {
        const char* t = err == ENFILE   ? "UDP (IPv4): Could not open socket (ENFILE)"
                        : err == EMFILE ? "UDP (IPv4): Could not open socket (EMFILE)"
                        : err == ENOMEM ? "UDP (IPv4): Could not open socket (ENOMEM)"
                                        : "UDP (IPv4): Could not open socket";
        log_line(0, str(t));
      }
      return false;
    }
    set_nonblocking(fd_);
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (address.length() == 4 && !is_ipv4_broadcast(address)) memcpy(&sa.sin_addr, address.data(), 4);
    bound = bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  }
  if (!bound) {
    err = errno;
    if (report && should_log(log_cat_general, 0)) {
      str line;
      if (text.empty())
        line = is_ipv6 ? str::format("UDP (IPv6): bind() to port %d failed (errno=%d)", fmt_int(port),
                                     fmt_int(err))
                       : str::format("UDP (IPv4): bind() to port %d failed", fmt_int(port));
      else
        line = is_ipv6 ? str::format("UDP (IPv6): bind() to port %s:%d failed (errno=%d)",
                                     fmt_str(text), fmt_int(port), fmt_int(err))
                       : str::format("UDP (IPv4): bind() to port %s:%d failed", fmt_str(text),
                                     fmt_int(port));
      log_line(0, line);
    }
    ::close(fd_);
    fd_ = -1;
    is_ipv6 = false;
    return false;
  }
  local.address = address;
  if (port > 0) {
    local.port = port;
    if (should_log(log_cat_general, level))
      log_line(level, str::format(is_ipv6 ? "UDP (IPv6): Opening socket on %s:%d"
                                          : "UDP (IPv4): Opening socket on %s:%d",
                                  fmt_str(text), fmt_int(port)));
    return true;
  }
  if (should_log(log_cat_general, level))
    log_line(level, str::format(is_ipv6 ? "UDP (IPv6): Opening socket on %s"
                                        : "UDP (IPv4): Opening socket on %s",
                                fmt_str(text)));
  sockaddr_storage ss;
  socklen_t len = sizeof ss;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
    // Without its port the socket cannot be told to anybody: give it up.
    close();
    return false;
  }
  local.port = ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  return true;
}

bool udp_socket::open_broadcast(int port) {
  if (port < 0 || port > 65535) {
    if (should_log(log_cat_general, 0)) log_line(0, str("UDP: Illegal port number"));
    return false;
  }
  close();
  fd_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (!is_valid_fd(fd_)) {
    fd_ = -1;
    if (should_log(log_cat_general, 0)) log_line(0, str("UDP (IPv4): Could not open broadcast socket"));
    return false;
  }
  int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  set_nonblocking(fd_);
  sockaddr_in sa;
  memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    if (should_log(log_cat_general, 0))
      log_line(0, str::format("UDP (IPv4): bind() to broadcast port %d failed", fmt_int(port)));
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  local.address = ipv4_any;
  local.port = port;
  if (should_log(log_cat_general, 7))
    log_line(7, str::format("UDP (IPv4): Opening broadcast socket on %d", fmt_int(port)));
  return true;
}

bool udp_socket::receive(str& data, ip_endpoint& source) {
  char buffer[65536];
  return receive(data, source, buffer, sizeof buffer);
}

bool udp_socket::receive(str& data, ip_endpoint& source, char* buffer, int size) {
  sockaddr_storage ss;
  socklen_t len = is_ipv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  ssize_t n = recvfrom(fd_, buffer, size > 0 ? static_cast<size_t>(size) : 0, MSG_DONTWAIT,
                       reinterpret_cast<sockaddr*>(&ss), &len);
  if (n >= 0) {
    if (!is_ipv6 && len == sizeof(sockaddr_in) && ss.ss_family == AF_INET) {
      const sockaddr_in* sa = reinterpret_cast<const sockaddr_in*>(&ss);
      source.address = str(&sa->sin_addr, 4);
      source.port = ntohs(sa->sin_port);
    } else if (is_ipv6 && len == sizeof(sockaddr_in6) && ss.ss_family == AF_INET6) {
      const sockaddr_in6* sa = reinterpret_cast<const sockaddr_in6*>(&ss);
      source.address = str(&sa->sin6_addr, 16);
      source.port = ntohs(sa->sin6_port);
    } else {
      if (should_log(log_cat_general, 0))
        log_line(0, str::format("UDP: from size = %d", fmt_int(static_cast<int>(len))));
      source.clear();
    }
    if (n > 0)
      data = str(buffer, static_cast<int32_t>(n));
    else
      data.clear();
    return true;
  }
  int err = errno;
  data.clear();
  source.clear();
  if (err == EAGAIN || err == EWOULDBLOCK) return false;
  if (should_log(log_cat_general, 5)) {
    str from = source.to_string();
    str line;
    switch (err) {
      case EBADF: line = str::format("UDP: recvfrom %s returns EBADF", fmt_str(from)); break;
      case ECONNREFUSED:
        line = str::format("UDP: recvfrom returns ECONNREFUSED %s", fmt_str(from));
        break;
      case ENOTCONN: line = str::format("UDP: recvfrom %s returns ENOTCONN", fmt_str(from)); break;
      case ENOTSOCK: line = str::format("UDP: recvfrom %s returns ENOTSOCK", fmt_str(from)); break;
      case EINTR: line = str::format("UDP: recvfrom %s returns EINTR", fmt_str(from)); break;
      case EFAULT: line = str::format("UDP: recvfrom %s returns EFAULT", fmt_str(from)); break;
      case EINVAL: line = str::format("UDP: recvfrom %s returns EINVAL", fmt_str(from)); break;
      case ENOENT: line = str::format("UDP: recvfrom %s returns ENOENT", fmt_str(from)); break;
      default:
        line = str::format("UDP: recvfrom %s returns error %d", fmt_str(from), fmt_int(err));
        break;
    }
    log_line(5, line);
  }
  // Errors the kernel reports once (an ICMP answer to an earlier send, a
  // signal, a momentary shortage) let the loop go on to the next datagram.
  // Anything else would come back on every call and make the loop spin.
  switch (err) {
    case ECONNREFUSED:
    case ECONNRESET:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
    case ETIMEDOUT:
    case EPROTO:
    case EINTR:
    case ENOMEM:
    case ENOBUFS:
      return true;
    default:
      return false;
  }
}

bool udp_socket::set_destination(const ip_endpoint& to) {
  destination = to;
  return true;
}

bool udp_socket::send(const str& data) {
  if (data.empty()) return false;
  return send_bytes(data.data(), data.length());
}

bool udp_socket::send(const str& data, int length) {
  if (data.empty()) return false;
  // Never read past the text, whatever length the caller passes.
  if (length > data.length()) length = data.length();
  if (length < 0) length = 0;
  return send_bytes(data.data(), length);
}

bool udp_socket::send_bytes(const void* bytes, int length) {
  if (destination.port == 0 || length < 0) return false;
  ssize_t n;
  if (destination.address.length() == 16) {
    sockaddr_in6 sa = destination.to_sockaddr_in6();
    n = sendto(fd_, bytes, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  } else {
    sockaddr_in sa = destination.to_sockaddr_in();
    n = sendto(fd_, bytes, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  }
  return n == length;
}

void udp_socket::set_tos(const str& word) {
  int tos = tos_from_name(word);
  if (setsockopt(fd_, IPPROTO_IP, IP_TOS, &tos, sizeof tos) != 0) {
    if (should_log(log_cat_general, 1)) log_line(1, str("UDP: TOS could not be set"));
  }
}

void udp_socket::set_multicast_ttl(uint8_t ttl) {
  if (is_ipv6) {
    int hops = ttl;
    setsockopt(fd_, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof hops);
  } else {
    unsigned char value = ttl;
    setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof value);
  }
}

void udp_socket::join_multicast(const str& group, const str& interface_address) {
  ip_mreq request;
  memset(&request, 0, sizeof request);
  if (group.length() >= 4) memcpy(&request.imr_multiaddr, group.data(), 4);
  if (!interface_address.empty()) {
    if (should_log(log_cat_general, 4))
      log_line(4, str::format("Join multicast group on address %s",
                              fmt_str(ip_adr_to_string(interface_address, false))));
    if (interface_address.length() >= 4) memcpy(&request.imr_interface, interface_address.data(), 4);
  }
  str group_text = ip_adr_to_string(group, false);
  if (setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0) {
    if (should_log(log_cat_general, 0))
      log_line(0, str::format("Could not join multicast group %s", fmt_str(group_text)));
  } else if (should_log(log_cat_general, 8)) {
    log_line(8, str::format("Joined multicast group %s", fmt_str(group_text)));
  }
}

const ip_endpoint& udp_socket::local_endpoint_for(const ip_endpoint& to) {
  if (!is_any_address(local.address)) return local;
  auto found = local_cache.find(to.address);
  if (found != local_cache.end()) return found->second;
  ip_endpoint entry(get_ip_adr(to.address), local.port);
  return local_cache.emplace(to.address, entry).first->second;
}
