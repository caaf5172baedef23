#include "server/media/packet_capture.h"

#include <cstdio>

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_log.h"

std::map<int32_t, pcap_recording> pcap_recordings;

namespace {

bool climbs_out(const str& prefix) {
  if (prefix.empty() || prefix.at(0) == '/' || prefix.at(0) == '\\') return !prefix.empty();
  int32_t from = 0;
  const int32_t n = prefix.length();
  for (int32_t i = 0; i <= n; i++) {
    if (i < n && prefix.at(i) != '/' && prefix.at(i) != '\\') continue;
    if (i - from == 2 && prefix.at(from) == '.' && prefix.at(from + 1) == '.') return true;
    from = i + 1;
  }
  return false;
}

void capture_log(int32_t domain_id, const str& text) {
  if (port_should_log(log_cat_sip, 8, domain_id)) port_log(log_cat_sip, 8, domain_id, text);
}

}  // namespace

str pcap_file_name(const str& prefix, int32_t id) {
  if (climbs_out(prefix)) return str();
  // Lower-case hexadecimal, at least four digits (the formatter's %x writes
  // whole upper-case bytes).
  char digits[16];
  const int n = snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(id));
  return prefix + str("-") + str(digits, n) + str(".pcap");
}

void pcap_pending_list::push(const str& packet, const ip_endpoint& source, const ip_endpoint& destination,
                             uint64_t time_ns) {
  // A private copy: the text may be a slice of a much larger buffer (a bus
  // message), which would otherwise stay alive with it.
  packets.push_back(pcap_packet{str(packet.data(), packet.length()), source, destination, time_ns});
  bytes += packet.length() + pcap_pending_entry_bytes;
  while (bytes > pcap_pending_limit_bytes && packets.size() > 1) {
    bytes -= packets.front().packet.length() + pcap_pending_entry_bytes;
    packets.pop_front();
  }
}

void call_port::set_pcap(int32_t id, const str& prefix) {
  if (id == pcap_id) return;
  if (capturing()) pcap_close();
  pcap_id = id;
  if (id <= 0) return;
  auto found = pcap_recordings.find(id);
  if (found == pcap_recordings.end()) {
    const str name = pcap_file_name(prefix, id);
    if (name.empty()) {
      if (port_should_log(log_cat_sip, 2, domain_id))
        port_log(log_cat_sip, 2, domain_id,
                 str::format("Port %d: PCAP prefix %s refused", fmt_int(port_index), fmt_str(prefix)));
      pcap_id = 0;
      return;
    }
    found = pcap_recordings.emplace(id, pcap_recording()).first;
    found->second.file.open(domain_id, name);
  }
  pcap_recording& recording = found->second;
  if (recording.members.empty())
    capture_log(domain_id, str::format("Port %d: Start PCAP for %d", fmt_int(port_index), fmt_int(id)));
  else
    capture_log(domain_id, str::format("Port %d: Join PCAP for %d", fmt_int(port_index), fmt_int(id)));
  recording.members.insert(port_index);
  for (const pcap_packet& p : pcap_pending.packets) recording.file.add(p.packet, p.source, p.destination, p.time_ns);
  pcap_pending.clear();
}

void call_port::pcap_add_sip(const str& packet, const ip_endpoint& source, const ip_endpoint& destination) {
  static const str scope_name("pcap_add_sip");
  profiling_scope scope(scope_name);
  const uint64_t now = clock_ns();
  if (pcap_id < 1) {
    pcap_pending.push(packet, source, destination, now);
    return;
  }
  auto found = pcap_recordings.find(pcap_id);
  if (found != pcap_recordings.end()) found->second.file.add(packet, source, destination, now);
}

void call_port::pcap_add_rtp(const str& packet, const ip_endpoint& source, const ip_endpoint& destination,
                             uint64_t time_ns) {
  if (pcap_id < 1) return;
  auto found = pcap_recordings.find(pcap_id);
  if (found != pcap_recordings.end()) found->second.file.add(packet, source, destination, time_ns);
}

void call_port::pcap_close() {
  static const str scope_name("pcap_close");
  profiling_scope scope(scope_name);
  if (pcap_id >= 1) {
    auto found = pcap_recordings.find(pcap_id);
    if (found != pcap_recordings.end()) {
      pcap_recording& recording = found->second;
      recording.members.erase(port_index);
      if (recording.members.empty()) {
        for (const pcap_packet& p : pcap_pending.packets)
          recording.file.add(p.packet, p.source, p.destination, p.time_ns);
        recording.file.close();
        pcap_recordings.erase(found);
        if (!pcap_recordings.empty() && should_log(log_cat_sip, 8))
          log_add_message_global(log_cat_sip, 8, 0,
                                 str::format("%d open PCAP recordings",
                                             fmt_int(static_cast<int32_t>(pcap_recordings.size()))),
                                 str());
      }
    }
  }
  pcap_id = 0;
  pcap_pending.clear();
}
