// The server side's handler of each down kind, one line per kind, in kind
// order.
#include "bus/soap_tags.h"
#include "server/core/configuration_handlers.h"
#include "server/core/kadmel_dispatch.h"
#include "server/core/registration.h"
#include "server/core/server_settings.h"
#include "server/core/trunks.h"
#include "server/trunks/trunk_standin.h"

void install_down_handlers() {
  down_handlers[soap_kind_delete_trunk] = soap_delete_trunk;
  down_handlers[soap_kind_refresh_trunk_registration] = [](const str&) { refresh_trunk_registration(); };
  down_handlers[soap_kind_register_response] = soap_register_response;
  down_handlers[soap_kind_replicate_domains] = soap_replicate_domains;
  down_handlers[soap_kind_reregister_trunk] = soap_reregister_trunk;
  down_handlers[soap_kind_setting] = soap_setting;
  down_handlers[soap_kind_setup_trunk] = soap_setup_trunk;
  down_handlers[soap_kind_set_listener] = soap_set_listener;
  down_handlers[soap_kind_register_policy_set] = soap_register_policy_set;
  down_handlers[soap_kind_sip_filter] = soap_sip_filter;
  down_handlers[soap_kind_update_socket] = soap_update_socket;
}
