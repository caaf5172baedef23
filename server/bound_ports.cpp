// The listener list.
#include "server/bound_ports.h"

std::list<bound_port> bound_ports;
