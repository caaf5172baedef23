#include "server/core/call_port_table.h"

#include "server/call_port_standin.h"

// The table is made on its first use; this use is the first, on the initial
// thread, so no server thread races to make it.
void reserve_call_ports() { call_port_at(0); }
