// Where the packet log finds the server's domain tables: the domain names
// and the per-domain SIP log filters that the configuration messages fill.
#pragma once

#include "server/core/configuration_handlers.h"
#include "server/sip/sip_log_filter.h"
