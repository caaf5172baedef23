#include "server/call_port/call_port.h"
#include "server/media/media_standin.h"

void (*on_media_datagram)(int32_t port, int kind, const str& data, const ip_endpoint& source) = nullptr;

namespace {

void report_datagram(const call_port& leg, int kind, const str& data, const ip_endpoint& source) {
  if (data.empty()) return;
  if (on_media_datagram) on_media_datagram(leg.port_index, kind, data, source);
}

}  // namespace

void call_port::on_t38(const str& data, const ip_endpoint& source, uint64_t) {
  report_datagram(*this, media_t38, data, source);
}
