// The TLS side of a TCP connection: the mark an acceptor puts on the TLS
// state it keeps for a connection. The plain connection (foundation) only
// declares it, as it knows nothing of TLS.
#include "crypto/tls.h"
#include "foundation/tcp_socket.h"

void tcp_connection::set_incoming(tls& state, bool incoming) { state.incoming = incoming; }
