#include "server/transport/destination_standin.h"

void (*route_pending_packet_observer)(const pending_packet_ref& packet) = nullptr;

void route_pending_packet(pending_packet_ref packet) {
  if (route_pending_packet_observer) route_pending_packet_observer(packet);
}
