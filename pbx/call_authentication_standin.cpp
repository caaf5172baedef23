// Until call authentication exists: no connection counts as a WebSocket one.
#include "pbx/call_authentication.h"

bool is_websocket_connection(const str&) { return false; }
