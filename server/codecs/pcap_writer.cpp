#include "server/codecs/pcap_writer.h"

#include <cstring>

#include "foundation/clock.h"
#include "server/media_files.h"

namespace {

constexpr int32_t record_header_bytes = 16;
constexpr int32_t ethernet_bytes = 14;
constexpr int32_t ipv4_bytes = 20;
constexpr int32_t ipv6_bytes = 40;
constexpr int32_t udp_bytes = 8;
constexpr uint32_t snap_length = 0xffff;  // as the global header announces

void put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}

// A 16-bit length field of a packet longer than it can tell holds its largest value.
uint32_t length16(uint32_t v) { return v > 0xffff ? 0xffff : v; }

void put32_le(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// The first n bytes of the address, zero-filled when it is shorter.
void put_address(unsigned char* p, const str& address, int32_t n) {
  std::memset(p, 0, static_cast<size_t>(n));
  const int32_t have = address.length() < n ? address.length() : n;
  if (have > 0) std::memcpy(p, address.data(), static_cast<size_t>(have));
}

}  // namespace

uint32_t internet_sum(const char* data, int32_t length, uint32_t start) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
  uint64_t sum = start;
  int32_t i = 0;
  for (; i + 1 < length; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
  if (i < length) sum += static_cast<uint32_t>(p[i] << 8);
  while (sum >> 32) sum = (sum & 0xffffffffu) + (sum >> 32);
  return static_cast<uint32_t>(sum);
}

uint16_t internet_checksum(uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  const uint16_t result = static_cast<uint16_t>(~sum & 0xffff);
  return result == 0 ? 0xffff : result;
}

str pcap_global_header() {
  static const unsigned char header[24] = {0xd4, 0xc3, 0xb2, 0xa1, 0x02, 0x00, 0x04, 0x00, 0, 0, 0, 0,
                                           0,    0,    0,    0,    0xff, 0xff, 0x00, 0x00, 1, 0, 0, 0};
  return str(header, 24);
}

void pcap_append_record(str& out, uint64_t stamp_us, const ip_endpoint& source, const ip_endpoint& destination,
                        const str& payload) {
  const bool v6 = source.address.length() == 16;
  const int32_t ip_bytes = v6 ? ipv6_bytes : ipv4_bytes;
  const int32_t n = payload.length();
  // A packet longer than the snap length is cut to it; the record keeps its
  // true length, as a capture tool does.
  const uint32_t original = static_cast<uint32_t>(n + ethernet_bytes + ip_bytes + udp_bytes);
  const uint32_t captured = original > snap_length ? snap_length : original;
  unsigned char h[record_header_bytes + ethernet_bytes + ipv6_bytes + udp_bytes] = {};
  put32_le(h, static_cast<uint32_t>(stamp_us / 1000000));
  put32_le(h + 4, static_cast<uint32_t>(stamp_us % 1000000));
  put32_le(h + 8, captured);
  put32_le(h + 12, original);
  unsigned char* e = h + record_header_bytes;  // Ethernet: both addresses zero
  put16(e + 12, v6 ? 0x86dd : 0x0800);
  unsigned char* ip = e + ethernet_bytes;
  unsigned char* udp = ip + ip_bytes;
  const uint32_t udp_length = length16(static_cast<uint32_t>(n + udp_bytes));
  put16(udp, static_cast<uint32_t>(source.port));
  put16(udp + 2, static_cast<uint32_t>(destination.port));
  put16(udp + 4, udp_length);
  if (v6) {
    ip[0] = 0x60;
    put16(ip + 4, udp_length);
    ip[6] = 17;
    ip[7] = 1;
    put_address(ip + 8, source.address, 16);
    put_address(ip + 24, destination.address, 16);
    // Pseudo-header (both addresses, length, next header) plus the UDP
    // header with its checksum field zero, plus the payload.
    uint32_t sum = internet_sum(reinterpret_cast<const char*>(ip + 8), 32, 0);
    sum = internet_sum(reinterpret_cast<const char*>(udp), udp_bytes, sum + udp_length + 17);
    sum = internet_sum(payload.data(), n, sum);
    put16(udp + 6, internet_checksum(sum));
  } else {
    ip[0] = 0x45;
    put16(ip + 2, length16(static_cast<uint32_t>(n + ipv4_bytes + udp_bytes)));
    put16(ip + 6, 0x4000);
    ip[8] = 64;
    ip[9] = 17;
    put_address(ip + 12, source.address, 4);
    put_address(ip + 16, destination.address, 4);
    put16(ip + 10, internet_checksum(internet_sum(reinterpret_cast<const char*>(ip), ipv4_bytes, 0)));
  }
  const int32_t headers = ethernet_bytes + ip_bytes + udp_bytes;
  out.append_bytes(h, record_header_bytes + headers);
  if (captured == original)
    out += payload;
  else
    out.append_bytes(payload.data(), static_cast<int32_t>(captured) - headers);
}

void pcap_writer::open(int32_t id, const str& name) {
  if (name == file_name) return;
  if (!file_name.empty()) close();
  log_id = id;
  file_name = name;
  new_file = true;
}

void pcap_writer::add(const str& payload, const ip_endpoint& source, const ip_endpoint& destination,
                      uint64_t time_ns) {
  if (start_ms == 0) {
    start_ms = now_ms();
    start_ns = time_ns;
  }
  if (source.address.empty() || destination.address.empty()) return;
  // Signed: a packet kept from before the first one added lies before it.
  const int64_t offset_us = (static_cast<int64_t>(time_ns - start_ns) + 500) / 1000;
  uint64_t stamp = static_cast<uint64_t>(static_cast<int64_t>(start_ms * 1000) + offset_us);
  auto hint = queue.lower_bound(stamp);
  while (hint != queue.end() && hint->first == stamp) {
    ++stamp;
    ++hint;
  }
  queue.emplace_hint(hint, stamp, packet{source, destination, payload});
  queued_bytes += payload.length() + per_packet_bytes;
  if (queued_bytes > batch_bytes) flush(false);
}

void pcap_writer::add_now(const str& payload, const ip_endpoint& source, const ip_endpoint& destination) {
  add(payload, source, destination, clock_ns());
}

void pcap_writer::flush(bool final) {
  if (file_name.empty()) return;
  str out;
  if (!queue.empty()) {
    out.reserve(queued_bytes + static_cast<int32_t>(queue.size()) * 40 + 24);
    if (new_file) out += pcap_global_header();
    for (const auto& [stamp, p] : queue) pcap_append_record(out, stamp, p.source, p.destination, p.payload);
  }
  queue.clear();
  queued_bytes = 0;
  if (out.empty()) return;
  append_something(static_cast<uint32_t>(log_id), str(), file_name, out, 0, new_file, final, 0);
  new_file = false;
}

void pcap_writer::close() {
  flush(true);
  start_ms = 0;
  start_ns = 0;
  file_name.clear();
  new_file = true;
}
