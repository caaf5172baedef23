// Server-side tables that a reset of the server empties besides the call
// legs: the registrar's registrations, the pending SIP packets and the
// server's trunk objects.
//
// Stand-in until the registrar, the SIP transport's packet store and the
// server's trunks exist: there is nothing to empty. Server side,
// srv_run_mutex held.
#pragma once

void clear_registrar_tables();
void clear_pending_sip_packets();
void clear_server_trunks();
