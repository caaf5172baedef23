#include "server/tunnel_setup_standin.h"

void setup_tunnel() {}
