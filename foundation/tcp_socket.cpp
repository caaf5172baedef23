#include "foundation/tcp_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "foundation/log.h"
#include "foundation/net_info.h"
#include "foundation/udp_socket.h"

namespace {

constexpr int receive_size = 32768;
constexpr int32_t send_size = 65536;

#ifdef MSG_NOSIGNAL
// A send to a peer that has gone must fail with EPIPE, not end the process,
// even where SIGPIPE is not ignored.
constexpr int send_flags = MSG_DONTWAIT | MSG_NOSIGNAL;
#else
constexpr int send_flags = MSG_DONTWAIT;
#endif

void log_line(int level, const str& text) {
  log_add_message_global(log_cat_general, level, 0, text, empty_str);
}

void release_listen_record(tcp_listen_record* record) {
  if (!record) return;
  if (--record->refs > 0) return;
  if (is_valid_fd(record->fd)) ::close(record->fd);
  delete record;
}

// Puts the descriptor into the listening state when the clamped backlog
// differs from the last one given; false when the platform refuses.
bool apply_backlog(tcp_listen_record* record, int backlog) {
  if (!record || !is_valid_fd(record->fd)) return true;
  if (backlog < 0) backlog = 0;
  if (backlog > 128) backlog = 128;
  if (backlog == record->backlog) return true;
  record->backlog = backlog;
  return ::listen(record->fd, backlog) == 0;
}

void endpoint_from_sockaddr(const sockaddr_storage& ss, ip_endpoint& out) {
  if (ss.ss_family == AF_INET6) {
    const sockaddr_in6* sa = reinterpret_cast<const sockaddr_in6*>(&ss);
    out.address = str(&sa->sin6_addr, 16);
    out.port = ntohs(sa->sin6_port);
  } else {
    const sockaddr_in* sa = reinterpret_cast<const sockaddr_in*>(&ss);
    out.address = str(&sa->sin_addr, 4);
    out.port = ntohs(sa->sin_port);
  }
}

void no_tunnel_server(int, const ip_endpoint&, const str&) {}
void no_tunnel_client(const str&, const ip_endpoint&, const str&) {}

}  // namespace

void (*send_via_tunnel_server)(int tunnel_id, const ip_endpoint& remote,
                               const str& data) = no_tunnel_server;
void (*send_via_tunnel_client)(const str& name, const ip_endpoint& remote,
                               const str& data) = no_tunnel_client;

// ---- tcp_listener ----

tcp_listener::tcp_listener() : record(new tcp_listen_record) {}

tcp_listener::tcp_listener(std::nullptr_t) : record(nullptr) {}

tcp_listener::tcp_listener(const tcp_listener& other) : record(other.record) {
  if (record) ++record->refs;
}

tcp_listener& tcp_listener::operator=(const tcp_listener& other) {
  if (other.record) ++other.record->refs;
  release_listen_record(record);
  record = other.record;
  return *this;
}

tcp_listener::~tcp_listener() { release_listen_record(record); }

bool tcp_listener::listen(int port, const str& address) {
  tcp_listen_record* r = record;
  if (!r) return false;
  if (is_valid_fd(r->fd)) {
    ::close(r->fd);
    r->fd = -1;
  }
  // A new descriptor must be put into the listening state again.
  r->backlog = 0;
  str text = address.empty() ? str() : ip_adr_to_string(address, true);
  const bool v6 = address.length() == 16;
  const char* family = v6 ? "TCP(IPv6):" : "TCP(IPv4):";
  int fd;
  bool bound;
  if (!v6) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    if (!is_valid_fd(fd)) {
      if (should_log(log_cat_general, 0)) log_line(0, str("TCP(IPv4):Could not open socket"));
      return false;
    }
    set_nonblocking(fd);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (address.length() == 4 && !is_ipv4_broadcast(address)) memcpy(&sa.sin_addr, address.data(), 4);
    bound = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    if (bound && port == 0) {
      sockaddr_in got;
      socklen_t len = sizeof got;
      if (getsockname(fd, reinterpret_cast<sockaddr*>(&got), &len) == 0) port = ntohs(got.sin_port);
    }
  } else {
    fd = socket(AF_INET6, SOCK_STREAM, 0);
    if (!is_valid_fd(fd)) {
      if (should_log(log_cat_general, 0)) log_line(0, str("(IPv6)Could not open socket"));
      return false;
    }
    set_nonblocking(fd);
    int on = 1;
    if (is_any_address(address)) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in6 sa;
    memset(&sa, 0, sizeof sa);
    sa.sin6_family = AF_INET6;
    sa.sin6_port = htons(static_cast<uint16_t>(port));
    memcpy(&sa.sin6_addr, address.data(), 16);
    bound = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  }
  if (!bound) {
    int err = errno;
    ::close(fd);
    r->fd = -1;
    if (should_log(log_cat_general, 0)) {
      const char* name = err == EACCES ? "EACCES" : err == EADDRINUSE ? "EADDRINUSE" : err == EINVAL ? "EINVAL" : "";
      str suffix = *name ? str::format(" (%s)", fmt_cstring(name)) : str();
      str line = text.empty()
                     ? str::format("%s Could not bind socket to port %d%s", fmt_cstring(family),
                                   fmt_int(port), fmt_str(suffix))
                     : str::format("%s Could not bind socket to port %d on IP %s%s",
                                   fmt_cstring(family), fmt_int(port), fmt_str(text), fmt_str(suffix));
      log_line(0, line);
    }
    return false;
  }
  if (should_log(log_cat_general, 7))
    log_line(7, str::format("%s Opening socket on %s:%d", fmt_cstring(family), fmt_str(text),
                            fmt_int(port)));
  r->fd = fd;
  if (!apply_backlog(r, 10)) {
    ::close(fd);
    r->fd = -1;
    r->backlog = 0;
    if (should_log(log_cat_general, 0)) log_line(0, str("Could not listen"));
    return false;
  }
  r->port = port;
  r->address = address;
  return true;
}

void tcp_listener::set_backlog(int backlog) { apply_backlog(record, backlog); }

str tcp_listener::address() const { return record ? record->address : str(); }

int tcp_listener::fd() const { return record ? record->fd : -1; }

int listener_port(const tcp_listener& listener) {
  return listener.record ? listener.record->port : 0;
}

// ---- tcp_socket ----

tcp_socket::tcp_socket() : conn(nullptr) {}

tcp_socket::tcp_socket(const tcp_socket& other) : conn(other.conn) {
  if (conn) ++conn->refs;
}

tcp_socket& tcp_socket::operator=(const tcp_socket& other) {
  if (other.conn == conn) return *this;
  if (other.conn) ++other.conn->refs;
  close();
  conn = other.conn;
  return *this;
}

tcp_socket::tcp_socket(const tcp_listener& listener) : conn(new tcp_connection) {
  conn->refs = 1;
  conn->listener = listener;
  const bool v6 = listener.record && listener.record->address.length() == 16;
  sockaddr_storage ss;
  socklen_t len = sizeof ss;
  int listen_fd = listener.record ? listener.record->fd : -1;
#if defined(__linux__)
  int fd = accept4(listen_fd, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_NONBLOCK);
#else
  int fd = ::accept(listen_fd, reinterpret_cast<sockaddr*>(&ss), &len);
#endif
  if (!is_valid_fd(fd)) {
    int err = errno;
    if (should_log(log_cat_general, 8)) {
      const char* text;
      if (err == EAGAIN || err == EWOULDBLOCK)
        text = v6 ? "Accept6 would block" : "Accept would block";
      else if (err == ECONNABORTED)
        text = v6 ? "Accept6 connection already aborted" : "Accept connection already aborted";
      else if (err == EMFILE)
        text = "Too many open file descriptors";
      else if (err == ENFILE)
        text = "Too many open files";
      else
        text = v6 ? "Accept6 failed" : "Accept failed";
      log_line(8, str(text));
    }
    return;
  }
  conn->fd = fd;
  endpoint_from_sockaddr(ss, conn->remote);
  local_endpoint();
#if !defined(__linux__)
  set_nonblocking(fd);
#endif
}

tcp_socket::~tcp_socket() { close(); }

void tcp_socket::connect(const ip_endpoint& destination) {
  close();
  conn = new tcp_connection;
  conn->refs = 1;
  conn->remote = destination;
  const bool v6 = destination.address.length() == 16;
  int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  if (!is_valid_fd(fd)) {
    if (should_log(log_cat_general, 0))
      log_line(0, str::format("Could not open a socket for %s", fmt_str(destination.to_string())));
    return;
  }
  set_nonblocking(fd);
  int rc;
  if (v6) {
    sockaddr_in6 sa = destination.to_sockaddr_in6();
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  } else {
    sockaddr_in sa = destination.to_sockaddr_in();
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  }
  if (rc != 0 && errno != EINPROGRESS) {
    if (should_log(log_cat_general, 3))
      log_line(3, str::format("Could not connect to %s", fmt_str(destination.to_string())));
    ::close(fd);
    return;
  }
  conn->fd = fd;
}

void tcp_socket::attach_tunnel(int tunnel_id, const ip_endpoint& remote, const ip_endpoint& local) {
  if (!conn) {
    conn = new tcp_connection;
    conn->refs = 1;
  }
  conn->tunnel_id = tunnel_id;
  conn->remote = remote;
  conn->local = local;
}

void tcp_socket::attach_tunnel_client(const str& name, const ip_endpoint& remote,
                                      const ip_endpoint& local) {
  if (!conn) {
    conn = new tcp_connection;
    conn->refs = 1;
  }
  conn->tunnel_name = name;
  conn->remote = remote;
  conn->local = local;
}

bool tcp_socket::is_tunnelled() const {
  return conn && (conn->tunnel_id != 0 || !conn->tunnel_name.empty());
}

bool tcp_socket::is_open() const { return conn && is_valid_fd(conn->fd); }

int tcp_socket::fd() const { return conn ? conn->fd : -1; }

bool tcp_socket::has_output() const {
  return conn && (!conn->output.empty() || !conn->queue.empty());
}

str tcp_socket::receive() {
  if (!conn || !is_valid_fd(conn->fd)) return str();
  char buffer[receive_size];
  ssize_t n = recv(conn->fd, buffer, sizeof buffer, 0);
  if (n <= 0) return str();
  return str(buffer, static_cast<int32_t>(n));
}

void tcp_socket::append_output(const str& data) {
  if (conn && !data.empty()) conn->queue.push_back(data);
}

namespace {

// Moves queued pieces into output until it holds 65536 bytes or more.
void gather(tcp_connection& c) {
  while (!c.queue.empty() && c.output.length() < send_size) {
    if (c.output.empty())
      c.output = c.queue.front();  // shares the piece's buffer
    else
      c.output += c.queue.front();
    c.queue.pop_front();
  }
}

}  // namespace

bool tcp_socket::send(const str& data) {
  if (!conn) return false;
  tcp_connection& c = *conn;
  if (c.tunnel_id != 0 || !c.tunnel_name.empty()) {
    gather(c);
    c.output += data;
    if (c.output.empty()) return true;
    if (c.tunnel_id != 0)
      send_via_tunnel_server(c.tunnel_id, c.remote, c.output);
    else
      send_via_tunnel_client(c.tunnel_name, c.remote, c.output);
    c.output.clear();
    return true;
  }
  if (!is_valid_fd(c.fd)) {
    if (should_log(log_cat_general, 1))
      log_line(1, str::format("Could not send via TCP: %d bytes to %s, invalid socket",
                              fmt_int(data.length()),
                              fmt_str(ip_adr_to_string(c.remote.address, true))));
    c.queue.clear();
    c.output.clear();
    return false;
  }
  if (!data.empty()) c.queue.push_back(data);
  gather(c);
  if (c.output.empty()) return true;
  int32_t length = c.output.length();
  size_t chunk = static_cast<size_t>(length < send_size ? length : send_size);
  ssize_t n = ::send(c.fd, c.output.data(), chunk, send_flags);
  if (n < 0) {
    int err = errno;
    if (err == EAGAIN || err == EWOULDBLOCK) return true;
    if (should_log(log_cat_general, 5))
      log_line(5, str::format("Could not send %d bytes to %s, error code %d", fmt_int(length),
                              fmt_str(ip_adr_to_string(c.remote.address, true)), fmt_int(err)));
    c.output.clear();
    return false;
  }
  if (n >= length)
    c.output.clear();
  else
    c.output = c.output.substr_from(static_cast<int32_t>(n));
  return true;
}

void tcp_socket::discard_output() {
  if (!conn) return;
  conn->queue.clear();
  conn->output.clear();
}

ip_endpoint tcp_socket::local_endpoint() {
  if (!conn) return ip_endpoint();
  tcp_connection& c = *conn;
  if (c.local.port != 0) return c.local;
  sockaddr_storage ss;
  socklen_t len = sizeof ss;
  if (!is_valid_fd(c.fd) || getsockname(c.fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0)
    return c.local;
  endpoint_from_sockaddr(ss, c.local);
  if (c.local.address.length() == 4 && is_any_address(c.local.address) &&
      !c.remote.address.empty() &&
      !(c.remote.address.length() == 4 && is_any_address(c.remote.address)))
    c.local.address = get_ip_adr(c.remote.address);
  return c.local;
}

ip_endpoint tcp_socket::peer_address() const { return conn ? conn->remote : ip_endpoint(); }

void tcp_socket::set_keepalive() {
  if (!conn || !is_valid_fd(conn->fd)) return;
  int on = 1;
  setsockopt(conn->fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
}

void tcp_socket::close() {
  tcp_connection* c = conn;
  if (!c) return;
  conn = nullptr;
  if (--c->refs > 0) return;
  if (is_valid_fd(c->fd)) {
    ::close(c->fd);
    c->fd = -1;
  }
  if (c->tunnel_id != 0)
    send_via_tunnel_server(c->tunnel_id, c->remote, str());
  else if (!c->tunnel_name.empty())
    send_via_tunnel_client(c->tunnel_name, c->remote, str());
  delete c;
}
