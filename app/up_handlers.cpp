#include "app/up_handlers.h"

#include "bus/soap_dispatch.h"
#include "bus/soap_tags.h"

void install_up_handlers() {
  // One line per up kind, in kind order:
  //   up_handlers[soap_kind_xxx] = process_xxx;
  // with the handler's header (pbx/soap/<area>.h) included above. Kinds
  // without a line are dropped by process_soap.
}
