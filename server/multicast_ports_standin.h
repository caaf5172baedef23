// The media sockets of multicast paging, rebuilt from the settings
// mcast_addresses and mcast_ttl.
//
// Stand-in until the media ports exist: the rebuild opens nothing. A test
// sees each rebuild through multicast_ports_setup_observer, which the
// program leaves null. Server side, srv_run_mutex held.
#pragma once

extern void (*multicast_ports_setup_observer)();

void setup_multicast_ports();
