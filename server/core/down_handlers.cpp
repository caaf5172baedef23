// The server side's handler of each down kind, one line per kind.
#include "bus/soap_tags.h"
#include "server/core/configuration_handlers.h"
#include "server/core/kadmel_dispatch.h"
#include "server/core/server_settings.h"
#include "server/core/sip_packet_messages.h"

void install_down_handlers() {
  down_handlers[soap_kind_sip_packet] = soap_sip_packet;
  down_handlers[soap_kind_replicate_domains] = soap_replicate_domains;
  down_handlers[soap_kind_setting] = soap_setting;
  down_handlers[soap_kind_set_listener] = soap_set_listener;
  down_handlers[soap_kind_sip_filter] = soap_sip_filter;
  down_handlers[soap_kind_update_socket] = soap_update_socket;
}
