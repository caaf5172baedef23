#include "server/server_tables_standin.h"

void clear_registrar_tables() {}
void clear_pending_sip_packets() {}
void clear_server_trunks() {}
