#include "server/core/down_handlers.h"

#include "server/core/kadmel_dispatch_standin.h"
#include "server/core/registration.h"
#include "server/core/trunks.h"
#include "server/trunks/trunk_standin.h"

// One line per kind.
void install_down_handlers() {
  down_handlers[13] = soap_delete_trunk;
  down_handlers[41] = [](const str&) { refresh_trunk_registration(); };  // reads no fields
  down_handlers[45] = soap_register_response;
  down_handlers[48] = soap_reregister_trunk;
  down_handlers[61] = soap_setup_trunk;
  down_handlers[76] = soap_register_policy_set;
}
