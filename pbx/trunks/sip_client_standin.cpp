// Until the outgoing connections know their trunks there is nothing to drop.
#include "pbx/trunks/sip_client.h"

void disconnect_sip_clients(const str& trunk_id) { (void)trunk_id; }
