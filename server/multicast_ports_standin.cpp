#include "server/multicast_ports_standin.h"

void (*multicast_ports_setup_observer)() = nullptr;

void setup_multicast_ports() {
  if (multicast_ports_setup_observer) multicast_ports_setup_observer();
}
