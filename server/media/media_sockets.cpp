#include "server/media/media_sockets.h"

#include <cstdlib>
#include <map>

#include "bus/setting_numbers.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/net_info.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_log.h"
#include "server/call_port/port_table.h"
#include "server/core/server_settings.h"

std::list<rtp_port_pool> rtp_port_pools;
str media_bind4;
str media_bind6;

namespace {

constexpr int32_t default_port_begin = 49152;
constexpr int32_t default_port_end = 57344;
constexpr int32_t socket_tries = 10;

void read_bind_address(int32_t setting, str& bind, int32_t length) {
  const str text = srv_read_registry(setting);
  if (!text.empty()) bind = parse_ip_adr(text);
  if (bind.length() != length) bind = str::str_repeat('\0', length);
}

// Opens the RTP socket on the port and the RTCP socket above it.
bool open_pair(udp_socket& rtp, udp_socket& rtcp, int32_t port, const str& bind) {
  return rtp.open(port, bind, false) && rtcp.open(port + 1, bind, false);
}

}  // namespace

rtp_port_pool::rtp_port_pool(int32_t range_begin, int32_t range_end) : begin(range_begin), end(range_end) {
  std::multimap<int32_t, int32_t> shuffled;
  for (int32_t port = begin; port < end; port += 2) shuffled.emplace(rand(), port);
  for (const auto& entry : shuffled) ports.push_back(entry.second);
}

int32_t rtp_port_pool::next_port() {
  if (ports.empty()) return 0;
  ports.splice(ports.end(), ports, ports.begin());
  return ports.back();
}

int32_t pick_rtp_port(int32_t begin, int32_t end) {
  if (begin == 0) begin = srv_read_registry(reg_port_begin).to_int();
  if (end == 0) end = srv_read_registry(reg_port_end).to_int();
  if (begin == 0) begin = default_port_begin;
  if (end == 0) end = default_port_end;
  if (begin >= end) {
    begin = default_port_begin;
    end = default_port_end;
  }
  begin &= 0xfffe;
  end &= 0xfffe;
  for (rtp_port_pool& pool : rtp_port_pools)
    if (pool.matches(begin, end)) return pool.next_port();
  rtp_port_pools.emplace_back(begin, end);
  return rtp_port_pools.back().next_port();
}

void call_port::allocate_ports() {
  srv_run_mutex.must_own("allocate_ports", 1);
  if (rtp_port != 0) return;
  read_bind_address(reg_port_bind4, media_bind4, 4);
  read_bind_address(reg_port_bind6, media_bind6, 16);
  for (int32_t attempt = 0; attempt < socket_tries; ++attempt) {
    const int32_t port = pick_rtp_port(rtp_port_begin, rtp_port_end);
    if (port == 0) break;  // a range without an even port: no try can succeed
    if (ipv4_enabled && !open_pair(rtp_socket4, rtcp_socket4, port, media_bind4)) continue;
    if (ipv6_enabled && !open_pair(rtp_socket6, rtcp_socket6, port, media_bind6)) continue;
    for (udp_socket* socket : {&rtp_socket4, &rtcp_socket4, &rtp_socket6, &rtcp_socket6})
      if (socket->is_open()) socket->set_tos(tos_rtp);
    if (port_should_log(log_cat_media, 7, domain_id))
      port_log(log_cat_media, 7, domain_id,
               str::format("Port %d: Allocated ports %d and %d", fmt_int(port_index), fmt_int(port),
                           fmt_int(port + 1)));
    rtp_port = port;
    return;
  }
  for (udp_socket* socket : {&rtp_socket4, &rtcp_socket4, &rtp_socket6, &rtcp_socket6}) socket->close();
  if (port_should_log(log_cat_media, 1, domain_id))
    port_log(log_cat_media, 1, domain_id, str::format("Port %d: Could not allocate sockets!", fmt_int(port_index)));
}
