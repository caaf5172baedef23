#include "app/up_handlers.h"

#include "bus/soap_dispatch.h"
#include "bus/soap_tags.h"
#include "pbx/soap/sip_packet_handlers.h"
#include "pbx/soap/sip_transmit_standin.h"

void install_up_handlers() {
  // One line per up kind, in kind order:
  //   up_handlers[soap_kind_xxx] = process_xxx;
  // with the handler's header (pbx/soap/<area>.h) included above. Kinds
  // without a line are dropped by process_soap.
  up_handlers[soap_kind_incoming_im] = process_incoming_im;
  up_handlers[soap_kind_im_response] = process_im_response;
  up_handlers[soap_kind_sip_transmit] = process_sip_transmit;
  up_handlers[soap_kind_extend_connection] = process_extend_connection;
}
