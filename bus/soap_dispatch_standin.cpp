#include "bus/soap_dispatch_standin.h"

void (*up_handlers[soap_kind_count])(const str& payload) = {};
